#include <gtest/gtest.h>

#include <automation/array.h>
#include <host/testguide/XTestWizard.h>

#include "testguide_fixture.h"

namespace host::testguide {
namespace {

using testing::errorNumber;

automation::Variant texts(std::vector<automation::Variant> items) {
    return automation::Variant(automation::VariantArray::fromVector(std::move(items)));
}

class WizardTest : public testing::TestGuideTest {
  protected:
    std::shared_ptr<XTestWizard> wizard = std::make_shared<XTestWizard>();
};

TEST_F(WizardTest, ShowTextTakesATextOrAnArrayOfTexts) {
    wizard->ShowText("1. Click 'Start' to begin the test.");
    EXPECT_EQ(wizard->Text(), "1. Click 'Start' to begin the test.");
    wizard->ShowText(texts({"Detector not connected", "", "1. Click 'Start'"}));
    EXPECT_EQ(wizard->Text(), "Detector not connected\r\n\r\n1. Click 'Start'");
    EXPECT_EQ(errorNumber([&] { wizard->ShowText(automation::Variant(wizard->object())); }), 13);
    EXPECT_EQ(errorNumber([&] { wizard->ShowTextList("not a list"); }), 13);
    EXPECT_EQ(wizard->Lines().size(), 3u) << "a refused value changes nothing";
}

TEST_F(WizardTest, OnlyTheItemsThatApplyAreShown) {
    const auto lines = texts({"Battery 80%", "Target/Filter Mo/Mo", "Set kVp", "Set mAs",
                              "2. Click 'Start'", "3. Take exposure."});
    struct Case {
        std::vector<automation::Variant> items;
        std::vector<std::int32_t> shown;
    };
    const Case cases[] = {
        {{std::int16_t{1}, std::int16_t{2}, std::int16_t{6}}, {1, 2, 6}},
        {{std::int16_t{6}, std::int16_t{1}}, {1, 6}},
        {{std::int16_t{0}, std::int16_t{7}, std::int16_t{-3}, std::int16_t{3}}, {3}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        wizard->Invoke(kDispShowTextList, {lines});
        EXPECT_EQ(wizard->ActiveItems(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
        wizard->Invoke(kDispSetActiveItems, {texts(c.items)});
        EXPECT_EQ(wizard->ActiveItems(), c.shown);
    }
    wizard->Invoke(kDispShowTextList, {lines});
    wizard->SetActiveItems(texts({std::int16_t{3}, std::int16_t{6}}));
    EXPECT_EQ(wizard->Text(), "Set kVp\r\n3. Take exposure.");
    EXPECT_EQ(errorNumber([&] { wizard->SetActiveItems(std::int16_t{3}); }), 13);
    EXPECT_EQ(errorNumber([&] { wizard->Invoke(kDispSetActiveItems); }), 449);
}

}  // namespace
}  // namespace host::testguide
