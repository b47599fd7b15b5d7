#include <gtest/gtest.h>

#include <host/testguide/XTgToolbar.h>

#include "testguide_fixture.h"

namespace host::testguide {
namespace {

using testing::errorNumber;
using testing::EventLog;
using testing::makeElement;
using testing::makeStandard;

class ToolbarTest : public testing::TestGuideTest {
  protected:
    void create(std::int32_t flags) { toolbar->CreateButtons(flags, 3); }
    bool enabled(std::int32_t id) const { return toolbar->Button(id)->Enabled(); }

    std::shared_ptr<XTgToolbar> toolbar = std::make_shared<XTgToolbar>();
};

TEST_F(ToolbarTest, CreateButtonsMakesTheHostButtonsWithSkipAndNAByTheFlags) {
    struct Case {
        std::int32_t flags;
        bool skip;
        bool na;
    };
    for (const Case c :
         {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{7, true, true}}) {
        std::int32_t flags = c.flags;
        toolbar->CreateButtons(flags, 3);
        EXPECT_EQ(flags, c.flags);
        for (std::int32_t id : {101, 102, 103, 201, 202, 301, 302, 500, 501}) {
            ASSERT_TRUE(toolbar->Button(id)) << id;
            EXPECT_EQ(toolbar->Button(id)->ID(), id);
        }
        EXPECT_EQ(enabled(kButtonSkip), c.skip) << c.flags;
        EXPECT_EQ(enabled(kButtonNA), c.na) << c.flags;
        EXPECT_EQ(toolbar->tbrButtons->Buttons().Count(), 9) << "a second call starts afresh";
    }
    EXPECT_EQ(toolbar->Button(kButtonStart)->Caption(), "Start");
    EXPECT_FALSE(toolbar->Button(1501)) << "an ID that is not there is Nothing";
}

TEST_F(ToolbarTest, RunModesSetStartStopAndNext) {
    create(7);
    struct Case {
        std::int32_t mode;
        bool startChecked;
        bool stopEnabled;
        bool nextEnabled;
    };
    for (const Case c :
         {Case{kRunRunning, true, true, false}, Case{kRunEvaluated, false, false, true},
          Case{kRunIdle, false, false, false}}) {
        toolbar->SetRunMode(c.mode);
        EXPECT_EQ(toolbar->Button(kButtonStart)->Checked(), c.startChecked) << c.mode;
        EXPECT_EQ(enabled(kButtonStop), c.stopEnabled) << c.mode;
        EXPECT_EQ(enabled(kButtonNext), c.nextEnabled) << c.mode;
    }
    for (std::int32_t bad : {-1, 3}) {
        EXPECT_EQ(errorNumber([&] { toolbar->SetRunMode(bad); }), 5);
    }
    EXPECT_EQ(toolbar->RunMode(), kRunIdle);
}

TEST_F(ToolbarTest, NavigationStateLocksNavigationWhileRunningAndKeepsTheFlags) {
    create(kFlagNAEnabled);
    toolbar->Button(kButtonNext)->Enabled(true);
    toolbar->SetNavigationState({}, true, true);
    EXPECT_TRUE(enabled(kButtonNext)) << "Empty leaves Next";
    EXPECT_FALSE(enabled(kButtonPrevious));
    EXPECT_FALSE(enabled(kButtonNA));
    EXPECT_FALSE(toolbar->cboStandard->Enabled());

    toolbar->SetNavigationState({}, false, false);
    EXPECT_TRUE(enabled(kButtonPrevious));
    EXPECT_TRUE(enabled(kButtonNA));
    EXPECT_FALSE(enabled(kButtonSkip)) << "Skip stays off without its flag";
    EXPECT_TRUE(toolbar->cboStandard->Enabled());

    toolbar->SetNavigationState(false, false, false);
    EXPECT_FALSE(enabled(kButtonNext));
}

TEST_F(ToolbarTest, AddedButtonsGoBehindTheButtonTheyNameAndIDsAreUnique) {
    create(7);
    toolbar->AddButton(300, "Wake Up");
    toolbar->AddButton(400, "Ion Chamber");
    toolbar->AddButton(700, "Disconnect", 300);
    toolbar->AddButton(701, "After disconnect", 300);
    std::vector<std::string> order;
    for (const auto& button : toolbar->tbrButtons->Buttons()) {
        order.push_back(button->Caption());
    }
    const std::vector<std::string> tail(order.end() - 4, order.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Wake Up", "Disconnect", "After disconnect",
                                              "Ion Chamber"}));
    EXPECT_EQ(errorNumber([&] { toolbar->AddButton(700, "again"); }), 35602);
    EXPECT_EQ(toolbar->Button(700)->Group(), 300);
}

TEST_F(ToolbarTest, ClickRaisesButtonClickWithTheButtonTypedAndByName) {
    toolbar->Width(20000);  // one row however the buttons come and go
    create(7);
    auto wake = toolbar->AddButton(300, "Wake Up");
    std::vector<std::pair<std::int32_t, bool>> clicks;
    toolbar->ButtonClick.connect([&](const std::shared_ptr<TgToolbarButton>& button, bool clicked) {
        clicks.emplace_back(button->ID(), clicked);
    });
    EventLog log;
    log.watch(*toolbar);

    toolbar->clickButton(kButtonStart);
    toolbar->clickButton(300);
    wake->Enabled(false);
    toolbar->clickButton(300);
    wake->Enabled(true);
    wake->Visible(false);
    toolbar->clickButton(300);
    toolbar->clickButton(999);

    EXPECT_EQ(clicks, (std::vector<std::pair<std::int32_t, bool>>{{202, true}, {300, true}}));
    ASSERT_EQ(log.names, (std::vector<std::string>{"ButtonClick", "ButtonClick"}));
    auto button = log.arguments[1][0].toObjectAs<TgToolbarButton>();
    EXPECT_EQ(button->ID(), 300);
    EXPECT_TRUE(log.arguments[1][1].toBool());
    EXPECT_FALSE(toolbar->Button(kButtonStart)->Checked()) << "a click does not press it";
}

TEST_F(ToolbarTest, AClickWhileAnotherClicksHandlerRunsIsDeliveredToo) {
    create(7);
    toolbar->SetRunMode(kRunRunning);
    std::vector<std::int32_t> clicks;
    toolbar->ButtonClick.connect([&](const std::shared_ptr<TgToolbarButton>& button, bool) {
        clicks.push_back(button->ID());
        if (button->ID() == kButtonStart) {
            toolbar->clickButton(kButtonStop);  // the run yields; the operator stops it
            clicks.push_back(-kButtonStart);
        }
    });
    toolbar->clickButton(kButtonStart);
    EXPECT_EQ(clicks, (std::vector<std::int32_t>{kButtonStart, kButtonStop, -kButtonStart}));
}

TEST_F(ToolbarTest, HeightFollowsTheButtonsThatFitAndReportsEachChange) {
    create(7);
    toolbar->Move(0, 5175, 12000, toolbar->Height());
    const double bottom = toolbar->Top() + toolbar->Height();
    int changes = 0;
    toolbar->SizeChanged.connect([&] { ++changes; });
    const double oneRow = toolbar->Height();
    std::vector<std::shared_ptr<TgToolbarButton>> added;
    for (std::int32_t i = 0; i < 4; ++i) {
        added.push_back(toolbar->AddButton(1200 + i, "Target/Filter " + std::to_string(i)));
        added.back()->Value(true);
    }
    EXPECT_GT(toolbar->Height(), oneRow);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(toolbar->Top() + toolbar->Height(), bottom) << "grown upwards";

    for (auto& button : added) {
        button->Visible(false);
    }
    EXPECT_EQ(toolbar->Height(), oneRow);
    EXPECT_EQ(toolbar->Top(), 5175);
    const int before = changes;
    toolbar->Width(20000);
    EXPECT_EQ(toolbar->Height(), oneRow);
    EXPECT_EQ(changes, before) << "no change of height, no event";
}

TEST_F(ToolbarTest, ProgressAndSelectorFitAOneRowToolbar) {
    create(7);
    toolbar->Width(20000);
    EXPECT_LE(toolbar->lblProgress->Top() + toolbar->lblProgress->Height(),
              toolbar->cboStandard->Top());
    EXPECT_LE(toolbar->cboStandard->Top() + toolbar->cboStandard->Height(), toolbar->Height());
}

TEST_F(ToolbarTest, ButtonsWithoutAPictureAreWideEnoughForTheirCaptions) {
    create(7);
    toolbar->AddButton(1200, "Target/Filter Mo/Rh");
    for (const auto& button : toolbar->tbrButtons->buttonRects(toolbar->tbrButtons->Width())) {
        const forms::Button& shown = toolbar->tbrButtons->Buttons()(button.index);
        EXPECT_GT(button.width, toolbar->TextWidth(shown.Caption())) << shown.Caption();
    }
}

TEST_F(ToolbarTest, StandardSelectorOffersTheElementsStandardsAndReportsTheOperatorsChoice) {
    create(7);
    auto element = makeElement({"IEC", "DIN"});
    auto run = std::make_shared<host::RunContext>();
    auto selected = std::make_shared<host::StandardCollection>();
    selected->Add(makeStandard("DIN", "DIN complete"));
    run->SelectedStandards(selected);
    int changes = 0;
    toolbar->StandardChanged.connect([&] { ++changes; });

    toolbar->SetTestElement(element, run);
    const auto& selector = toolbar->StandardSelector();
    EXPECT_EQ(selector->Count(), 2);
    EXPECT_EQ(selector->AlphaName(), "DIN") << "the first standard the run evaluates";
    EXPECT_EQ(selector->CompleteName(), "DIN complete");
    EXPECT_TRUE(selector->Calculate());
    EXPECT_EQ(changes, 0);

    toolbar->chooseStandard(0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(selector->AlphaName(), "IEC");
    EXPECT_FALSE(selector->Calculate());

    toolbar->SetNavigationState({}, true, true);
    toolbar->chooseStandard(1);
    EXPECT_EQ(changes, 1) << "locked while running";

    toolbar->SetTestElement(nullptr, nullptr);
    EXPECT_EQ(selector->AlphaName(), "");
    EXPECT_FALSE(selector->Calculate());
}

TEST_F(ToolbarTest, ProgressShowsStatusAndText) {
    const auto& progress = toolbar->Progress();
    progress->Caption("Test in progress");
    progress->Value(2);
    EXPECT_EQ(toolbar->lblProgress->Caption(), "Test in progress");
    EXPECT_EQ(progress->Value(), 2);
    EXPECT_EQ(toolbar->lblProgress->BackColor(), 0x000000FFu);
    progress->Value(0);
    EXPECT_NE(toolbar->lblProgress->BackColor(), 0x000000FFu);
}

}  // namespace
}  // namespace host::testguide
