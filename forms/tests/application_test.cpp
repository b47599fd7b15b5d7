/*
 * Exercises the message loop through timers, modal forms, posted messages and popup menus. Most
 * tests run on a virtual clock that reads 1000 at the start, so expected tick counts are 1000 plus
 * the simulated wait and no real time need pass. The fixture's op plays the user: actions are
 * scripted on it first, then carried out while a modal form or popup menu is running the loop. One
 * test swaps in the real clock to check that an idle loop waits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "forms/Application.h"
#include "forms/CommandButton.h"
#include "forms/Form.h"
#include "forms/Menu.h"
#include "forms/OperatorError.h"
#include "forms/PopupMenus.h"
#include "forms/Timer.h"
#include "forms/UserControl.h"
#include "forms_fixture.h"

namespace forms {
namespace {

using testing::FormsTest;
using Application = forms::Application;

class ApplicationTest : public FormsTest {
  protected:
    Application& app = Application::instance();
};

TEST_F(ApplicationTest, TenSecondsOfHalfSecondTicksRunWithoutSleeping) {
    Timer timer;
    std::vector<std::uint32_t> ticks;
    timer.TimerEvent.connect([&] { ticks.push_back(platform::tickCount()); });
    timer.Interval(500);

    const auto started = std::chrono::steady_clock::now();
    app.runFor(10000);
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_EQ(ticks.size(), 20u);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        // Ticks fall at 1500, 2000 and so on up to 11000; the one due exactly when the ten seconds
        // end is included, which makes 20.
        EXPECT_EQ(ticks[i], 1000 + 500 * (i + 1));
    }
    // Ten simulated seconds must cost less than one real second, which rules out actual sleeping.
    EXPECT_LT(took, std::chrono::seconds(1));
}

TEST_F(ApplicationTest, TimersFireInOrderOfDueTime) {
    Timer slow;
    Timer fast;
    std::vector<std::string> order;
    slow.TimerEvent.connect([&] { order.push_back("slow"); });
    fast.TimerEvent.connect([&] { order.push_back("fast"); });
    slow.Interval(300);
    fast.Interval(200);
    app.runFor(600);
    // Fast is due at 200, 400 and 600, slow at 300 and 600. Both are due at 600, where slow is
    // expected first.
    EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow", "fast", "slow", "fast"}));
}

TEST_F(ApplicationTest, DisabledOrZeroIntervalTimerDoesNotTick) {
    Timer timer;
    int ticks = 0;
    timer.TimerEvent.connect([&] { ++ticks; });
    timer.Interval(100);
    timer.Enabled(false);
    app.runFor(1000);
    // Enabling starts the timer again with its interval of 100, but the zero interval cancels it
    // before any time runs.
    timer.Enabled(true);
    timer.Interval(0);
    app.runFor(1000);
    EXPECT_EQ(ticks, 0);
    // 70000 is above the accepted maximum of 65535.
    EXPECT_THROW(timer.Interval(70000), automation::Error);
}

TEST_F(ApplicationTest, TickThatPumpsDoesNotReenterItself) {
    Timer timer;
    int depth = 0;
    int deepest = 0;
    int ticks = 0;
    timer.TimerEvent.connect([&] {
        ++depth;
        ++ticks;
        deepest = std::max(deepest, depth);
        if (ticks == 1) {
            // With an interval of 100, further ticks would fall due many times during this nested
            // wait; a depth above 1 would show the handler entered again before it returned.
            app.runFor(1000);  // a yielding wait inside the handler
        }
        --depth;
    });
    timer.Interval(100);
    app.runFor(150);
    EXPECT_EQ(deepest, 1);
}

// Hides itself on its third tick. The interval is set in Load, so ticking starts when the form is
// loaded, not when it is constructed.
class TimerHidesForm : public Form {
  public:
    TimerHidesForm() : Form("TimerHidesForm") {
        timer = add<Timer>("Timer1");
        timer->TimerEvent.connect([this] {
            ++ticks;
            if (ticks == 3) {
                // Stop the timer before hiding, so no fourth tick follows once the modal loop has
                // ended.
                timer->Enabled(false);
                Hide();
            }
        });
        Load.connect([this] { timer->Interval(200); });
    }
    std::shared_ptr<Timer> timer;
    int ticks = 0;
};

TEST_F(ApplicationTest, ModalShowReturnsWhenATimerTickHidesTheForm) {
    auto form = std::make_shared<TimerHidesForm>();
    form->Show(modal);
    EXPECT_EQ(form->ticks, 3);
    EXPECT_FALSE(form->Visible());
    // Three ticks of 200 from the starting 1000: Show returns at the tick that hides the form,
    // with no extra wait.
    EXPECT_EQ(platform::tickCount(), 1600u);
    EXPECT_EQ(op->modalForms(), std::vector<std::string>{"TimerHidesForm"});
}

TEST_F(ApplicationTest, FormsListsLoadedFormsInLoadOrder) {
    const auto names = [] {
        std::vector<std::string> out;
        for (const auto& form : Forms()) {
            out.push_back(form->Name());
        }
        return out;
    };
    // Constructing a form does not list it. Second is loaded before First is shown, so the list
    // follows loading rather than construction.
    auto first = std::make_shared<Form>("First");
    auto second = std::make_shared<Form>("Second");
    auto third = std::make_shared<Form>("Third");
    Load(*second);
    first->Show();
    Load(*third);
    Load(*second);  // already loaded: keeps its place
    EXPECT_EQ(names(), (std::vector<std::string>{"Second", "First", "Third"}));

    first->Hide();  // hidden forms stay loaded
    Unload(*second);
    EXPECT_EQ(names(), (std::vector<std::string>{"First", "Third"}));
    Load(*second);  // loaded again: at the end
    third.reset();  // destroyed while loaded: gone
    EXPECT_EQ(names(), (std::vector<std::string>{"First", "Second"}));
    Unload(*first);
    Unload(*second);
    EXPECT_TRUE(Forms().empty());
}

TEST_F(ApplicationTest, ModalShowWithNothingToEndItFailsInsteadOfHanging) {
    auto form = std::make_shared<Form>("Stuck");
    // No timer, scripted action or posted message exists that could hide the form, so the loop has
    // nothing to wait for.
    EXPECT_THROW(form->Show(modal), OperatorError);
}

TEST_F(ApplicationTest, OperatorActsOnAModalFormAndNestedModalsUnwindInOrder) {
    auto outer = std::make_shared<Form>("Outer");
    auto inner = std::make_shared<Form>("Inner");
    auto ok = inner->add<CommandButton>("cmdOK");
    ok->Click.connect([&] { Unload(*inner); });
    std::vector<std::string> log;
    // Runs inside the outer form's modal loop, so the inner Show nests a second loop and blocks
    // this action until the inner form is unloaded.
    op->onModal("Outer", [&](Form&) {
        log.push_back("outer shown");
        inner->Show(modal);
        log.push_back("inner returned");
        outer->Hide();
    });
    op->onModal(
        "Inner",
        [&](Form& f) {
            EXPECT_EQ(app.modalDepth(), 2);
            f.Controls().Item("cmdOK");
            // Setting Value to true raises Click, whose handler unloads the inner form and lets
            // its Show return.
            ok->Value(true);
        },
        250);
    outer->Show(modal);
    EXPECT_EQ(log, (std::vector<std::string>{"outer shown", "inner returned"}));
    EXPECT_FALSE(inner->isLoaded());
    EXPECT_EQ(app.modalDepth(), 0);
}

TEST_F(ApplicationTest, ScriptedActionLateForItsWindowIsAFailureAndDropped) {
    auto form = std::make_shared<TimerHidesForm>();  // hides itself after 600 ms
    bool acted = false;
    op->onModal(
        "TimerHidesForm", [&](Form&) { acted = true; }, 5000);
    // The form is gone at 600 ms while the action is due after 5000. Running on past that time
    // shows that the action is dropped, not merely late, and is recorded as one failure.
    form->Show(modal);
    app.runFor(10000);
    EXPECT_FALSE(acted);
    EXPECT_EQ(op->takeFailures().size(), 1u);
}

TEST_F(ApplicationTest, MessagesPostedFromAnotherThreadRunOnTheLoop) {
    auto form = std::make_shared<Form>("Waiting");
    std::thread worker([&] { app.post([&] { form->Hide(); }); });
    // The posted message is what hides the form and ends this call, so the worker is joined only
    // afterwards.
    form->Show(modal);
    worker.join();
    EXPECT_FALSE(form->Visible());
}

TEST_F(ApplicationTest, YieldingLoopLetsVirtualTimeReachTheTimers) {
    Timer timer;
    int ticks = 0;
    timer.TimerEvent.connect([&] { ++ticks; });
    timer.Interval(500);
    while (ticks < 4) {
        DoEvents();
    }
    // Four ticks of 500 on top of 1000. The loop never waits by itself, so repeated DoEvents calls
    // must be what moves the clock.
    EXPECT_EQ(platform::tickCount(), 3000u);
}

TEST_F(ApplicationTest, SingleDoEventsDoesNotMoveTime) {
    Timer timer;
    timer.Interval(500);
    DoEvents();
    // The counterpart of the loop above: one call on its own leaves the clock at 1000, though a
    // timer is pending.
    EXPECT_EQ(platform::tickCount(), 1000u);
}

// On the real clock a yielding loop sleeps between timers instead of spinning, and a post
// from another thread still ends the sleep.
TEST_F(ApplicationTest, AnIdleDoEventsLoopOnTheRealClockWaitsForWork) {
    platform::ScopedClock real(std::make_shared<platform::RealClock>());
    Timer timer;
    int ticks = 0;
    timer.TimerEvent.connect([&] { ++ticks; });
    timer.Interval(30);
    int turns = 0;
    while (ticks == 0) {
        DoEvents();
        ++turns;
    }
    // The bound leaves room for a few early wakeups; a loop that never slept would turn far more
    // often in 30 ms.
    EXPECT_LT(turns, 50) << "the loop spun";

    // With the timer off, the post is what has to end the second loop.
    timer.Enabled(false);
    bool posted = false;
    std::thread poster([&] { app.post([&] { posted = true; }); });
    while (!posted) {
        DoEvents();
    }
    poster.join();
}

// The root menu serves only as the parent whose children make up the popup. One child is hidden to
// show that it is left out, and clicks on Grid are counted.
class MenuForm : public Form {
  public:
    MenuForm() : Form("MenuForm") {
        mnuRoot = add<Menu>("mnuRoot");
        mnuCaption = add<Menu>("mnuCaption");
        mnuCaption->Caption("Wave settings");
        mnuCaption->ParentMenu(mnuRoot.get());
        mnuGrid = add<Menu>("mnuGrid");
        mnuGrid->Caption("Grid");
        mnuGrid->ParentMenu(mnuRoot.get());
        mnuHidden = add<Menu>("mnuHidden");
        mnuHidden->Caption("Hidden");
        mnuHidden->Visible(false);
        mnuHidden->ParentMenu(mnuRoot.get());
        mnuGrid->Click.connect([this] { ++gridClicks; });
    }
    std::shared_ptr<Menu> mnuRoot, mnuCaption, mnuGrid, mnuHidden;
    int gridClicks = 0;
};

TEST_F(ApplicationTest, PopupMenuTracksWhileTimersTickAndRaisesTheChosenClick) {
    auto form = std::make_shared<MenuForm>();
    Timer timer;
    int ticks = 0;
    timer.TimerEvent.connect([&] { ++ticks; });
    timer.Interval(100);
    op->choosePopupCaption("Grid", 1000);

    // The last argument names the default entry, which is why the first entry is expected to be
    // marked and Grid is not.
    form->PopupMenu(*form->mnuRoot, popupRightButton, {}, {}, form->mnuCaption.get());

    // The choice comes after 1000 ms, so a timer of 100 ticks ten times while the menu is open.
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(form->gridClicks, 1);
    ASSERT_EQ(op->popupMenus().size(), 1u);
    const auto& entries = op->popupMenus()[0].entries;
    ASSERT_EQ(entries.size(), 2u);  // the hidden item is not offered
    EXPECT_TRUE(entries[0].isDefault);
    EXPECT_FALSE(entries[1].isDefault);
}

// A user control opens its own menus the same way.
class MenuControl : public UserControl {
  public:
    MenuControl() : UserControl("MenuControl") {
        mnuRoot = add<Menu>("mnuRoot");
        mnuStyle = add<Menu>("mnuStyle");
        mnuStyle->Caption("Bar");
        mnuStyle->ParentMenu(mnuRoot.get());
        mnuStyle->Click.connect([this] { ++styleClicks; });
    }
    std::shared_ptr<Menu> mnuRoot, mnuStyle;
    int styleClicks = 0;
};

TEST_F(ApplicationTest, UserControlPopupMenuRaisesTheChosenClick) {
    auto control = std::make_shared<MenuControl>();
    op->choosePopupCaption("Bar");
    control->PopupMenu(*control->mnuRoot, popupRightButton, 100, 200, control->mnuStyle.get());
    EXPECT_EQ(control->styleClicks, 1);
    ASSERT_EQ(op->popupMenus().size(), 1u);
    EXPECT_TRUE(op->popupMenus()[0].entries[0].isDefault);
}

TEST_F(ApplicationTest, TrackPopupMenuReturnsTheCommandAndZeroWhenDestroyedMeanwhile) {
    std::int32_t menu = CreatePopupMenu();
    std::int32_t sub = CreatePopupMenu();
    AppendMenu(menu, MF_STRING | MF_GRAYED, 100, "Redo Exposure");
    AppendMenu(sub, MF_STRING, 1201, "Mo/Mo");
    // For a popup entry the submenu's handle takes the place of the command id.
    AppendMenu(menu, MF_POPUP, sub, "Target/Filter");

    op->choosePopupCommand(1201, 300);
    Timer timer;
    int ticks = 0;
    timer.TimerEvent.connect([&] { ++ticks; });
    timer.Interval(100);
    // The chosen command sits in the submenu, so this also covers finding it below the tracked
    // menu. The choice at 300 ms leaves time for three ticks.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, 0, 0), 1201);
    EXPECT_EQ(ticks, 3);

    // A tick that destroys the menu while it is tracked closes it.
    op->choosePopupCommand(1201, 1000);
    timer.TimerEvent.connect([&] {
        // The check keeps a later tick from destroying the same menu twice.
        if (IsMenu(menu)) {
            DestroyMenu(menu);
        }
    });
    // The tick after 100 ms destroys the menu well before the choice due at 1000, so the result is
    // 0 and not 1201. The submenu goes with its parent.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0), 0);
    EXPECT_FALSE(IsMenu(sub));
}

TEST_F(ApplicationTest, ChoosingADisabledEntryIsAScriptFailure) {
    std::int32_t menu = CreatePopupMenu();
    AppendMenu(menu, MF_GRAYED, 100, "Redo Exposure");
    op->choosePopupCommand(100);
    // The refused choice shows up twice: as an exception out of the tracking call and as a
    // recorded failure.
    EXPECT_THROW(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0), OperatorError);
    EXPECT_EQ(op->takeFailures().size(), 1u);
    DestroyMenu(menu);
}

TEST_F(ApplicationTest, APopupChoiceIsJudgedOnTheMenuAsItIsWhenTheChoiceIsMade) {
    std::int32_t menu = CreatePopupMenu();
    AppendMenu(menu, MF_GRAYED, 100, "Redo Exposure");
    Timer timer;
    std::uint32_t flags = MF_STRING;
    // Each tick rewrites the entry with the current flags, captured by reference, so the test can
    // switch what the timer does between the two popups.
    timer.TimerEvent.connect([&] { ModifyMenu(menu, 100, flags, 100, "Redo Exposure"); });
    timer.Interval(100);
    op->choosePopupCommand(100, 300);
    // The entry is grey when the menu opens, but the tick at 100 ms enables it before the choice
    // at 300.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0), 100) << "enabled while open";
    flags = MF_GRAYED;
    op->choosePopupCommand(100, 300);
    // The reverse case: the entry is still enabled on opening and is greyed by the first tick, so
    // the choice is refused.
    EXPECT_THROW(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0), OperatorError) << "disabled meanwhile";
    EXPECT_EQ(op->takeFailures().size(), 1u);
    DestroyMenu(menu);
}

}  // namespace
}  // namespace forms
