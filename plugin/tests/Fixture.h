// A fixture with the stand-ins, a private runtime and registry whose preferences name a
// template file of the test's own.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include <platform/testing/PrivateRuntime.h>

#include "StandIns.h"

namespace plugin::testing {

// What the plug-in raises when it is used before the host initialised it.
inline constexpr std::int32_t kNotInitialised = host::errors::hostError(0x8004A229u);

using Values = std::map<std::string, std::string>;

// The preferences as the hive holds them.
inline Values stored() {
    host::RegistryAccess registry;
    registry.OpenKey(host::HKEY_LOCAL_MACHINE, kPreferencesKey);
    Values values;
    for (const char* name :
         {"Configuration", "SleepTimeOut", "ShutdownTimeout", "DoseUnit", "DoseRateUnit",
          "FluoroType", "TimeUnit", "PercentKV", "Delay", "IncludeDelay", "SDDUnit"}) {
        const auto value = registry.GetValue(name);
        if (!value.isEmpty()) {
            values[name] = value.toString();
        }
    }
    return values;
}

class PlugInTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerStandIns();
        events().clear();
        host::errorReporter().Clear();
        automation::clearPendingHostError();
        templatePath_ = runtime_.folder() / "template.mpc";
    }
    void TearDown() override { testlib::StorePlugInPointer(nullptr); }

    // Preferences naming the template file (the key made as the installer does).
    void install(const std::string& configuration) {
        host::RegistryAccess registry;
        registry.CreateKey(host::HKEY_LOCAL_MACHINE, kPreferencesKey);
        registry.SetValue("Configuration", automation::Variant(configuration));
    }
    void writeTemplate(const std::string& content) {
        std::ofstream(templatePath_) << content;
        install(templatePath_.string());
    }
    void writeTemplateData(const std::string& elements) {
        writeTemplate("<Template><TemplateData>" + elements + "</TemplateData></Template>");
    }
    // The error number Initialize raised; 0 for none.
    static std::int32_t initialize(const std::shared_ptr<CHalvexPlugIn>& plugIn) {
        try {
            plugIn->Initialize(nullptr);
        } catch (const automation::Error& error) {
            return error.number();
        }
        return 0;
    }

    platform::testing::PrivateRuntime runtime_;
    std::filesystem::path templatePath_;
};

}  // namespace plugin::testing
