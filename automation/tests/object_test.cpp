#include <automation/error.h>
#include <automation/object.h>
#include <automation/variant.h>
#include <gtest/gtest.h>

#include <platform/dynamic_library.h>

#include "test_support.h"

#include <algorithm>
#include <functional>

#include "test_interfaces.h"

namespace automation {
namespace {

using testing::ICounter;
using testing::IGreeter;

using testing::errorOf;

class LocalGreeter : public IGreeter {
  public:
    std::string Greet() const override { return "local"; }
};

AUTOMATION_REGISTER_CLASS("ObjectTest.LocalGreeter", LocalGreeter);

TEST(CreateObject, FindsARegisteredClassWithoutRegardToCase) {
    const ObjectPtr object = createObject("objecttest.LOCALGREETER");
    ASSERT_TRUE(object);
    EXPECT_EQ(queryInterface<IGreeter>(object)->Greet(), "local");
    EXPECT_TRUE(TypeOf<IGreeter>(object));
    EXPECT_FALSE(TypeOf<ICounter>(object));
    EXPECT_FALSE(queryInterface<ICounter>(object));
}

class OtherGreeter : public IGreeter {
  public:
    std::string Greet() const override { return "other"; }
};

TEST(CreateObject, AScopedReplacementPutsBackWhatWasRegisteredOrNothing) {
    const ClassFactory other = []() -> ObjectPtr { return std::make_shared<OtherGreeter>(); };
    {
        ScopedClassReplacement replaced("ObjectTest.LocalGreeter", other);
        EXPECT_EQ(createObjectAs<IGreeter>("ObjectTest.LocalGreeter")->Greet(), "other");
        ScopedClassReplacement added("ObjectTest.NewGreeter", other);
        EXPECT_TRUE(isClassRegistered("objecttest.newgreeter"));
    }
    EXPECT_EQ(createObjectAs<IGreeter>("ObjectTest.LocalGreeter")->Greet(), "local");
    EXPECT_FALSE(isClassRegistered("ObjectTest.NewGreeter"));
}

TEST(CreateObject, LoadsTheLibraryOfAnUnknownClassOnDemand) {
    ASSERT_FALSE(isClassRegistered("AutomationTestClasses.CGreeter"));
    const auto greeter = createObjectAs<IGreeter>("AutomationTestClasses.CGreeter");
    ASSERT_TRUE(greeter);
    EXPECT_EQ(greeter->Greet(), "loaded on demand");
    // Once loaded, its classes are found in any case.
    EXPECT_TRUE(createObject("automationtestclasses.CGREETER"));
    // One object, two interfaces.
    const auto counter = castObject<ICounter>(greeter);
    EXPECT_EQ(counter->Next(), 1);
    EXPECT_EQ(queryInterface<ICounter>(ObjectPtr(greeter))->Next(), 2);
    // A class the library does not have is refused. (Here, not among the bad identifiers
    // below: asking for it loads the library, which this case must find unloaded.)
    try {
        createObject("AutomationTestClasses.CMissing");
        ADD_FAILURE() << "a class the library does not have was made";
    } catch (const Error& error) {
        EXPECT_EQ(error.number(), err::kCannotCreateObject);
        EXPECT_NE(error.description().find("the library libAutomationTestClasses.so has no class "
                                           "\"AutomationTestClasses.CMissing\""),
                  std::string::npos)
            << error.description();
    }
}

// Each says why no object is made: an identifier that is none, a library not found (with the
// folders searched), a class the library does not have.
TEST(CreateObject, UnknownOrUnsafeIdentifiersRaise429) {
    const struct {
        const char* id;
        const char* why;
    } cases[] = {
        {"NoSuchLibrary.CThing", "no library libNoSuchLibrary.so in the folders searched"},
        {"NoDot", "is no class identifier Library.Class"},
        {"", "is no class identifier Library.Class"},
        {"../AutomationTestClasses.CGreeter", "is no class identifier Library.Class"},
        {"a/b.c", "is no class identifier"},
        {"Lib.Class.More", "is no class identifier"},
        {".CGreeter", "is no class identifier"},
        {"AutomationTestClasses.", "is no class identifier"},
        {"Lib .C", "is no class identifier"},
    };
    for (const auto& c : cases) {
        try {
            createObject(c.id);
            ADD_FAILURE() << c.id;
        } catch (const Error& error) {
            EXPECT_EQ(error.number(), err::kCannotCreateObject) << c.id;
            EXPECT_NE(error.description().find(c.why), std::string::npos) << error.description();
        }
    }
    // The folders searched are the loader's, the run path among them, each named once (under
    // ctest LD_LIBRARY_PATH names the run path's folder too).
    const auto folders = platform::DynamicLibrary::searchFolders();
    EXPECT_FALSE(folders.empty());
    for (const auto& folder : folders) {
        EXPECT_EQ(folder.front(), '/') << folder;
        EXPECT_EQ(std::count(folders.begin(), folders.end(), folder), 1) << folder;
        EXPECT_EQ(folder.find("/../"), std::string::npos) << folder;
    }
}

TEST(ObjectReferences, NothingAndCasts) {
    const ObjectPtr nothing;
    EXPECT_EQ(errorOf([&] { objectRef(nothing); }), err::kObjectNotSet);
    EXPECT_FALSE(castObject<IGreeter>(nothing));
    const ObjectPtr plain = std::make_shared<Object>();
    EXPECT_EQ(errorOf([&] { castObject<IGreeter>(plain); }), err::kTypeMismatch);

    const Variant holder = std::make_shared<LocalGreeter>();
    EXPECT_EQ(holder.toObjectAs<IGreeter>()->Greet(), "local");
    EXPECT_EQ(TypeName(holder), "Object");
    EXPECT_EQ(TypeName(Variant(nothing)), "Nothing");
}

}  // namespace
}  // namespace automation
