// Loading and saving the preferences against a private registry.
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fixture.h"

namespace plugin::testing {
namespace {

// The after values are compared with everything stored() finds, so an unexpected extra value fails
// as much as a missing one. The name becomes part of the test's name and must be unique, of
// letters and digits.
struct LoadCase {
    const char* name;
    Values before;
    Values after;  // the values written back (Configuration as it was)
};

class Preferences : public PlugInTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Preferences, LoadFillsDefaultsAndWritesBack) {
    const auto& c = GetParam();
    host::RegistryAccess registry;
    // The key must exist first, since loading without it fills in nothing, as
    // MissingOrEmptyKeyLoadsAndWritesNothing shows.
    registry.CreateKey(host::HKEY_LOCAL_MACHINE, kPreferencesKey);
    for (const auto& [name, value] : c.before) {
        registry.SetValue(name, automation::Variant(value));
    }
    CHalvexSetUp setup;
    // Two marks set before loading: Initialize must neither reset these members nor take them from
    // the registry.
    setup.pDetectorMode = 7;
    setup.pDetectorSettings = 9;
    setup.Initialize();
    EXPECT_EQ(stored(), c.after);
    EXPECT_EQ(setup.pDetectorMode, 7);
    EXPECT_EQ(setup.pDetectorSettings, 9);
}

// What loading puts in place of missing or unusable values, as text. Configuration has no entry
// here, because stored() leaves out empty values.
const Values kDefaults{
    {"SleepTimeOut", "5"},     {"ShutdownTimeout", "20"}, {"DoseUnit", "1"},  {"DoseRateUnit", "2"},
    {"FluoroType", "1"},       {"TimeUnit", "1"},         {"PercentKV", "0"}, {"Delay", "0"},
    {"IncludeDelay", "False"}, {"SDDUnit", "1"}};

// Takes the base by value, so kDefaults stays unchanged; a name already there is replaced, a new
// one added.
Values with(Values values, const Values& changes) {
    for (const auto& [name, value] : changes) {
        values[name] = value;
    }
    return values;
}

// A sleep time of 0 or 300 becomes 5, and the dose unit "Gy" becomes 1. In KeptValues the SDD unit
// 0 also turns into its default 1, which is why the expected changes do not list it.
INSTANTIATE_TEST_SUITE_P(
    Keys, Preferences,
    ::testing::Values(LoadCase{"OnlyConfiguration",
                               {{"Configuration", "/t.mpc"}},
                               with(kDefaults, {{"Configuration", "/t.mpc"}})},
                      LoadCase{"ZeroAndMissing", {{"SleepTimeOut", "0"}}, with(kDefaults, {})},
                      LoadCase{"TooLargeBecomesDefault", {{"SleepTimeOut", "300"}}, kDefaults},
                      LoadCase{"NotANumber", {{"DoseUnit", "Gy"}}, kDefaults},
                      LoadCase{"KeptValues",
                               {{"IncludeDelay", "True"},
                                {"PercentKV", "85"},
                                {"Delay", "120"},
                                {"SDDUnit", "0"},
                                {"DoseUnit", "2"}},
                               with(kDefaults, {{"IncludeDelay", "True"},
                                                {"PercentKV", "85"},
                                                {"Delay", "120"},
                                                {"DoseUnit", "2"}})}),
    [](const auto& info) { return info.param.name; });

TEST_F(PlugInTest, EmptyConfigurationIsTheLibraryFolder) {
    // Stores an empty Configuration value, which is a different case from a key without any
    // values.
    install("");
    CHalvexSetUp setup;
    setup.Initialize();
    EXPECT_EQ(setup.ConfigFile, applicationFolder() + "/" + kTemplateFileName);
    // Without this, an empty folder on both sides would let the comparison above pass.
    EXPECT_FALSE(applicationFolder().empty());
}

// First there is no key, and loading must not create one. Then the key is there but holds no
// values, and no defaults are filled in either; one value in it would be enough for that, as the
// case ZeroAndMissing shows.
TEST_F(PlugInTest, MissingOrEmptyKeyLoadsAndWritesNothing) {
    CHalvexSetUp setup;
    setup.Initialize();
    host::RegistryAccess registry;
    EXPECT_NE(errorOf([&] { registry.OpenKey(host::HKEY_LOCAL_MACHINE, kPreferencesKey); }), 0);

    registry.CreateKey(host::HKEY_LOCAL_MACHINE, kPreferencesKey);
    // A load that filled in defaults would turn this 0 into 5, so keeping it shows that nothing
    // was loaded.
    setup.pSleepTimeout = 0;
    setup.Initialize();
    EXPECT_EQ(setup.pSleepTimeout, 0);
    EXPECT_EQ(setup.ConfigFile, "");
    EXPECT_TRUE(stored().empty());
    const auto entries = host::errorReporter().Entries();
    // Guards the call of back() below, which is undefined on an empty vector.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().number, host::errors::hostError(0x8004A28Eu));
}

TEST_F(PlugInTest, TooLargeValueIsLogged) {
    install("/t.mpc");
    host::RegistryAccess registry;
    registry.OpenKey(host::HKEY_LOCAL_MACHINE, kPreferencesKey);
    registry.SetValue("SleepTimeOut", automation::Variant(std::string("300")));
    CHalvexSetUp setup;
    setup.Initialize();
    EXPECT_EQ(setup.pSleepTimeout, 5);
    // The log has to name the value that was replaced, so that the default 5 does not appear
    // unexplained.
    EXPECT_NE(host::errorReporter().Text().find("SleepTimeOut"), std::string::npos);
}

// Preferences that cannot be written back are logged once, naming what failed first; the
// values read stay in use.
TEST_F(PlugInTest, PreferencesThatCannotBeWrittenAreLogged) {
    // Has to come first: it creates the hive file whose permissions are changed next.
    install("/t.mpc");
    const auto hive = runtime_.folder() / "registry" / "HKEY_LOCAL_MACHINE.txt";
    // Readable by all and writable by none, so loading works and only the writing back fails.
    std::filesystem::permissions(hive, std::filesystem::perms(0444));
    CHalvexSetUp setup;
    setup.Initialize();
    EXPECT_EQ(setup.pSleepTimeout, 5);
    std::vector<std::string> logged;
    for (const auto& entry : host::errorReporter().Entries()) {
        // Entries marked as raised are left out, so the count below covers only what was logged
        // without being raised.
        if (!entry.raised) {
            logged.push_back(entry.description);
        }
    }
    ASSERT_EQ(logged.size(), 1U) << host::errorReporter().Text();
    EXPECT_THAT(logged[0], ::testing::HasSubstr("The preferences were not all saved (the value "
                                                "\"SleepTimeOut\" first)"));
    // Write permission is given back before the fixture and its private folder are taken down.
    std::filesystem::permissions(hive, std::filesystem::perms(0644));
}

}  // namespace
}  // namespace plugin::testing
