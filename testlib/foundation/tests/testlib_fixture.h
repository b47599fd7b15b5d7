// Test library cases run with a private runtime (registry, folders), a text table of their
// own, a virtual clock and a scripted operator that must be used up.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <automation/error.h>
#include <automation/locale.h>
#include <automation/variant.h>
#include <forms/ScriptedOperator.h>
#include <host/ErrorReporter.h>
#include <host/LanguageService.h>
#include <host/RegistryAccess.h>
#include <platform/clock.h>
#include <platform/testing/PrivateRuntime.h>

#include "testlib/MMiscUtils.h"

namespace testlib::testing {

// The two locales every number case runs under.
inline const char* const kLocales[] = {"C", "de_DE.UTF-8"};

class TestlibTest : public ::testing::Test {
  protected:
    // Cases share their process: each starts, and leaves, with the empty error state of a
    // new one (the host's error log and pending error).
    TestlibTest() {
        clearErrorState();
        std::filesystem::create_directories(texts_ / "en");
        previousFolder_ = host::languageService().TextFolder();
        previousLanguage_ = host::languageService().Language();
        host::languageService().TextFolder(texts_);
        host::languageService().Language("en");
    }
    ~TestlibTest() override {
        host::languageService().TextFolder(previousFolder_);
        host::languageService().Language(previousLanguage_);
        clearErrorState();
    }
    void TearDown() override {
        EXPECT_TRUE(op->failures().empty()) << op->failures().front();
        EXPECT_EQ(op->pendingAnswers(), 0u);
    }

    // The "Halvex" text table of a language ("number=text" lines).
    void writeTexts(const std::string& language, const std::string& lines) {
        std::filesystem::create_directories(texts_ / language);
        std::ofstream(texts_ / language / "Halvex.txt") << lines;
        host::languageService().TextFolder(texts_);  // drops the tables read so far
    }

    // A value under the plug-in's preferences key.
    void setPreference(const std::string& name, const automation::Variant& value) {
        host::RegistryAccess registry;
        registry.CreateKey(host::HKEY_LOCAL_MACHINE, kPlugInRegistryKey);
        registry.SetValue(name, value);
    }
    void setValue(const std::string& key, const std::string& name,
                  const automation::Variant& value) {
        host::RegistryAccess registry;
        registry.CreateKey(host::HKEY_LOCAL_MACHINE, key);
        registry.SetValue(name, value);
    }

    platform::testing::PrivateRuntime runtime;
    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>(1000);
    platform::ScopedClock scopedClock{clock};
    std::shared_ptr<forms::ScriptedOperator> op = std::make_shared<forms::ScriptedOperator>();
    forms::ScopedOperator scopedOperator{op};

  private:
    static void clearErrorState() {
        host::errorReporter().Clear();
        automation::clearPendingHostError();
    }

    std::filesystem::path texts_ = runtime.folder() / "texts";
    std::filesystem::path previousFolder_;
    std::string previousLanguage_;
};

// The run-time error number that action raises; 0 when none.
template <typename Action>
std::int32_t errorNumberOf(Action&& action) {
    try {
        action();
    } catch (const automation::Error& error) {
        return error.number();
    }
    return 0;
}

}  // namespace testlib::testing
