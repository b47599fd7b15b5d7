// A program that does not link the test library creates its configuration by identifier.
#include <gtest/gtest.h>

#include <automation/object.h>
#include <host/DataDocument.h>
#include <host/IConfigData.h>
#include <host/IDataElement.h>
#include <host/IResultData.h>

namespace {

// The configuration is created from its identifier string and used only through host interfaces,
// so no header of the test library is needed here. A null result stops at the ASSERT, because the
// next lines dereference it.
TEST(TestLibraryLoading, AConfigurationIsCreatedByItsIdentifier) {
    const auto config =
        automation::createObjectAs<host::IConfigData>("OvantHalvexTest.CConfigCommon");
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->HasDialog());
    auto document = std::make_shared<host::DataDocument>();
    const auto element = config->Save(document);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->Name(), "PlugInData");
    // These two objects are only checked for existence: creation has to give a non-null object,
    // and no interface is asked for.
    EXPECT_TRUE(automation::createObject("OvantHalvexTest.CListView2"));
    EXPECT_TRUE(automation::createObject("OvantHalvexTest.CRegisterDll"));
}

TEST(TestLibraryLoading, TheSurveyConfigurationItsPageAndItsResultAreCreatedByIdentifier) {
    const auto config =
        automation::createObjectAs<host::IConfigData>("OvantHalvexTest.CConfigMQSA");
    ASSERT_TRUE(config);
    auto document = std::make_shared<host::DataDocument>();
    const auto element = config->Save(document);
    ASSERT_TRUE(element);
    // The saved element has to carry the plug-in's name as an attribute, read back from the
    // element that Save returned.
    EXPECT_EQ(element->GetAttribute("PlugIn"), "Halvex");
    EXPECT_TRUE(automation::createObjectAs<host::IResultData>("OvantHalvexTest.CResultMQSA"));
    EXPECT_TRUE(automation::createObject("OvantHalvexTest.XMQSAConfig"));
}

}  // namespace
