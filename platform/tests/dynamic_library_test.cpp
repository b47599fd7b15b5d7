/*
 * Loads the C math library by name and calls a function found in it, then checks that a missing
 * symbol or library gives an empty result and leaves a reason in lastError.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DynamicLibraryTest, LoadsByNameAndFindsSymbols) {
    auto library = DynamicLibrary::load("libm.so.6");
    ASSERT_TRUE(library) << DynamicLibrary::lastError();
    auto cosine = library->function<double (*)(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);

    EXPECT_EQ(library->symbol("no_such_symbol_here"), nullptr);
    // Read right after the failed lookup, whose reason must name the symbol.
    EXPECT_NE(DynamicLibrary::lastError().find("no_such_symbol_here"), std::string::npos);
}

TEST(DynamicLibraryTest, MissingLibraryIsAnEmptyResultWithAReason) {
    for (const std::string name : {"libOvantNoSuchLibrary.so", "/nonexistent/libx.so", ""}) {
        EXPECT_FALSE(DynamicLibrary::load(name)) << name;
        EXPECT_FALSE(DynamicLibrary::lastError().empty()) << name;
    }
}

}  // namespace
}  // namespace platform
