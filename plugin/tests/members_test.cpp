// The plug-in's members once it is up: identity, the library, new elements and standards.
#include <string>

#include <gtest/gtest.h>

#include <host/IStandard.h>
#include <host/IStandardCollection.h>
#include <host/LanguageService.h>

#include "Fixture.h"

namespace plugin::testing {
namespace {

constexpr std::int32_t kNotInitialised = host::errors::hostError(0x8004A229u);
constexpr std::int32_t kTestUnknown = host::errors::hostError(0x8004A233u);

const std::string kLimits =
    "<ExpectedResult><Standard ID=\"SITE\" Name=\"Site limits\" Flags=\"1\">"
    "<Result Key=\"ER kVp Avg\" Unit=\"\"><High Type=\"Y\">5</High><Low Type=\"Y\">-5</Low>"
    "</Result></Standard></ExpectedResult>";

class Members : public PlugInTest {
  protected:
    void SetUp() override {
        PlugInTest::SetUp();
        writeTemplateData(common("100", kLimits) + common("200") + common("400"));
        plugIn_ = std::make_shared<CHalvexPlugIn>();
        ASSERT_EQ(initialize(plugIn_), 0) << host::errorReporter().Text();
    }
    std::shared_ptr<CHalvexPlugIn> plugIn_;
};

TEST_F(Members, Identity) {
    EXPECT_EQ(plugIn_->ID(), "Halvex");
    EXPECT_EQ(plugIn_->Version(), "2.0.2");
    EXPECT_EQ(plugIn_->Name(),
              host::languageService().GetText("Halvex", "21000::Halvex X-Ray Test Device"));
    EXPECT_EQ(plugIn_->ControlPanel(), nullptr);
    EXPECT_EQ(plugIn_->PlugInMenu(), nullptr);
    EXPECT_EQ(plugIn_->CreateDutData(), nullptr);
    EXPECT_NE(plugIn_->Setup(), nullptr);
}

TEST_F(Members, CreateTestGivesIndependentCopiesWithoutStandards) {
    EXPECT_EQ(errorOf([&] { plugIn_->CreateTest(400); }), kTestUnknown);
    EXPECT_EQ(errorOf([&] { plugIn_->CreateTest(800); }), kTestUnknown);
    const auto first = plugIn_->CreateTest(100);
    const auto second = plugIn_->CreateTest(100);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->TestID(), 100);
    EXPECT_EQ(first->Limits()->Standards()->Count(), 0);
    EXPECT_NE(first->Limits(), second->Limits());
    EXPECT_NE(first->Configuration(), second->Configuration());
    EXPECT_EQ(plugIn_->Tests()->FindElement(100)->Limits()->Standards()->Count(), 1);
}

TEST_F(Members, LoadStandardGivesACopyOfTheFirst) {
    // The host's collection takes index 0 as "the one of these names, or the first".
    std::string alpha, complete;
    const auto standard = plugIn_->LoadStandard(100, alpha, complete);
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->ID(), "SITE");
    alpha = "SITE";
    complete = "Site limits";
    EXPECT_NE(plugIn_->LoadStandard(100, alpha, complete), nullptr);
    EXPECT_NE(standard, plugIn_->Tests()->FindElement(100)->Limits()->Standards()->Item(0));
    for (const std::int32_t testID : {200, 300}) {
        std::string a = "a", c = "b";
        EXPECT_EQ(plugIn_->LoadStandard(testID, a, c), nullptr);
        EXPECT_EQ(a, "a");
        EXPECT_EQ(c, "b");
    }
}

TEST_F(PlugInTest, MembersBeforeInitialize) {
    const auto plugIn = std::make_shared<CHalvexPlugIn>();
    EXPECT_EQ(errorOf([&] { plugIn->Tests(); }), kNotInitialised);
    EXPECT_EQ(errorOf([&] { plugIn->CreateTest(100); }), kNotInitialised);
    EXPECT_EQ(plugIn->Setup(), nullptr);
    std::string a, c;
    EXPECT_EQ(plugIn->LoadStandard(100, a, c), nullptr);
}

}  // namespace
}  // namespace plugin::testing
