/*
 * Checks the form with the timer and date picker, the wrapper that hosts one setup page, and the
 * notices that hooked lists, grids, text boxes and headers send to their owners. The tests act as
 * a user or host would, by running the message loop, docking a page or turning a wheel, and then
 * compare the visible state or a log of what was heard. Hooks are looked up by kind and window
 * handle outside the owner objects, so the notice tests end by undoing their Init calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <automation/dates.h>
#include <automation/numbers.h>
#include <forms/Application.h>
#include <forms/FlexGrid.h>
#include <forms/Form.h>
#include <forms/ListView.h>
#include <forms/TextBox.h>
#include <host/ICustomControl.h>

#include "stub_page.h"
#include "testlib/CListView2.h"
#include "testlib/FDialogWrapper.h"
#include "testlib/FrmTimer.h"
#include "testlib_fixture.h"

namespace testlib {
namespace {

using testing::StubPage;
using testing::TestlibTest;

class FoundationForms : public TestlibTest {};

TEST_F(FoundationForms, TimerTicksFromTheFirstIntervalAndStopsUntilStarted) {
    auto form = std::make_shared<FrmTimer>();
    std::vector<std::uint32_t> ticks;
    const std::uint32_t start = clock->tickCount();
    form->FireTimer.connect([&] { ticks.push_back(clock->tickCount() - start); });
    forms::Application::instance().runFor(1000);
    EXPECT_TRUE(ticks.empty());  // interval 0: no ticks
    form->Interval(500);
    forms::Application::instance().runFor(1000);
    // The interval was set at 1000 ms and the first tick comes one whole interval later: 1000 +
    // 500 = 1500, then 2000.
    EXPECT_EQ(ticks, (std::vector<std::uint32_t>{1500, 2000}));
    form->StopTimer();
    // Giving a stopped timer an interval does not start it. The count stays at 2 until StartTimer,
    // and 500 ms after that it is 3.
    form->Interval(500);
    forms::Application::instance().runFor(1000);
    EXPECT_EQ(ticks.size(), 2u);
    form->StartTimer();
    forms::Application::instance().runFor(500);
    EXPECT_EQ(ticks.size(), 3u);
    form->StopTimer();
}

TEST_F(FoundationForms, DatePickerTakesAValidDateWhole) {
    // Fixes today's date for this scope, because the row with blank parts expects the picker to
    // fall back to today.
    const automation::ScopedWallClock today(automation::DateSerial(2026, 12, 14));
    auto form = std::make_shared<FrmTimer>();
    struct Case {
        automation::Date before;
        const char *day, *month, *year;
        automation::Date after;
    };
    using automation::DateSerial;
    // The first two rows fail if the parts are set one at a time: going from 31 January 2011 to 29
    // February 2012, the month alone would give 31 February. In the last two rows the whole is no
    // date, so each part is tried alone. Day 31 does not fit April and stays 10; "x" is no day,
    // but month 5 and year 2012 are taken.
    const std::vector<Case> cases = {
        {DateSerial(2011, 1, 31), "29", "2", "2012", DateSerial(2012, 2, 29)},
        {DateSerial(2011, 2, 28), "31", "3", "2011", DateSerial(2011, 3, 31)},
        {DateSerial(2020, 6, 1), "5", "11", "2009", DateSerial(2009, 11, 5)},
        {DateSerial(2020, 6, 1), "", " ", "", DateSerial(2026, 12, 14)},
        // Not a date: the parts the picker takes, one by one.
        {DateSerial(2011, 4, 10), "31", "4", "2011", DateSerial(2011, 4, 10)},
        {DateSerial(2011, 4, 10), "x", "5", "2012", DateSerial(2012, 5, 10)},
    };
    for (const auto& c : cases) {
        form->DTPicker1->Value(c.before);
        form->SetDTPicketDate(c.day, c.month, c.year);
        EXPECT_EQ(form->DTPicker1->Value(), c.after) << c.day << "." << c.month << "." << c.year;
        // The text form must convert back to the same date, whichever way the date was set.
        EXPECT_EQ(automation::CDate(form->GetDTPicketDate()), c.after);
    }
}

// Gives each test a loaded wrapper that already holds one stub page, and a separate window to dock
// it in.
class DialogWrapper : public TestlibTest {
  protected:
    void SetUp() override {
        forms::Load(*wrapper);
        // The wrapper returns a generic value, so the page is unpacked as a control first and then
        // cast to the stub, which records its calls. If creation fails, the ASSERT ends SetUp and
        // the test body does not run.
        site = wrapper->CreateSetupCtrl(StubPage::kProgId).toObjectAs<forms::UserControl>();
        ASSERT_TRUE(site);
        page = std::dynamic_pointer_cast<StubPage>(site);
        window->Move(0, 0, 9000, 6000);
    }
    std::shared_ptr<FDialogWrapper> wrapper = std::make_shared<FDialogWrapper>();
    std::shared_ptr<forms::Form> window = std::make_shared<forms::Form>("HostWindow");
    // The same object as page, seen as a control. Both pointers share ownership, so a test that
    // expects the page to be destroyed must let go of both.
    std::shared_ptr<forms::UserControl> site;
    std::shared_ptr<StubPage> page;
};

TEST_F(DialogWrapper, CreatesOnePageAndKeepsIt) {
    EXPECT_EQ(wrapper->Caption(), "CTestGroup setup");
    EXPECT_EQ(site->Name(), "isc");
    EXPECT_EQ(wrapper->page(), std::dynamic_pointer_cast<host::ICustomControl>(page));
    // A second page would need the name in use: nothing changes.
    EXPECT_TRUE(wrapper->CreateSetupCtrl(StubPage::kProgId).isEmpty());
    // An unknown class also gives an empty result, while an empty ProgID returns the page that is
    // already there.
    EXPECT_TRUE(wrapper->CreateSetupCtrl("OvantHalvexTest.NoSuchPage").isEmpty());
    EXPECT_EQ(wrapper->CreateSetupCtrl("").toObject(), site);
    EXPECT_EQ(wrapper->pageSite(), site);

    wrapper->Initialize(automation::Variant(42));
    wrapper->Locked(true);
    wrapper->Refresh();
    EXPECT_EQ(page->data, automation::Variant(42));
    EXPECT_TRUE(wrapper->Locked());
    // Locked is kept without a recorded call on the page; only Initialize and Refresh appear, in
    // the order they were made.
    EXPECT_EQ(page->calls, (std::vector<std::string>{"Initialize", "Refresh"}));

    auto empty = std::make_shared<FDialogWrapper>();
    forms::Load(*empty);
    // With no page created yet, the empty ProgID has nothing to return and gives null.
    EXPECT_EQ(empty->CreateSetupCtrl("").toObject(), nullptr);
    empty->Initialize(automation::Variant(1));  // no page: nothing
    empty->Show(1);
    EXPECT_FALSE(empty->IsDocked());
}

TEST_F(DialogWrapper, DockedPageIsShownMovedAndHiddenInTheHostWindow) {
    // Undocked: Show does nothing, Hide hides the wrapper itself, Move moves it.
    site->Visible(false);
    wrapper->Show(1);
    EXPECT_FALSE(site->Visible());
    wrapper->Move(100, 100, 4000, 3000);
    EXPECT_EQ(wrapper->Width(), 4000);

    // Handle 0 names no window, so the wrapper stays undocked; a real handle makes the window the
    // page's container.
    wrapper->Dock(0);
    EXPECT_FALSE(wrapper->IsDocked());
    wrapper->Dock(window->hWnd());
    EXPECT_TRUE(wrapper->IsDocked());
    EXPECT_EQ(site->Container(), window.get());
    // Once docked, Move and Show act on the page instead of the wrapper: the page becomes 8000
    // wide and visible.
    wrapper->Move(0, 0, 8000, 5000);
    wrapper->Show(1);
    EXPECT_TRUE(site->Visible());
    EXPECT_EQ(site->Width(), 8000);
    wrapper->Move(10, 10, 10, 0);  // height 0: nothing moves
    // Left would be 10 if the position had been applied before the height was checked.
    EXPECT_EQ(site->Left(), 0);

    wrapper->UnDock();
    EXPECT_EQ(site->Container(), nullptr);
    // Because the flag stays set, Hide and Move below still reach the page, although it has no
    // container: it is hidden and becomes 500 wide.
    EXPECT_TRUE(wrapper->IsDocked());  // the flag stays
    wrapper->Hide();
    EXPECT_FALSE(site->Visible());
    wrapper->Move(5, 5, 500, 500);
    EXPECT_EQ(site->Width(), 500);

    wrapper->Dock(window->hWnd());
    // A weak pointer watches the page without keeping it alive. The fixture's two references go
    // first, so that only the wrapper's side can still hold the page when Unload runs.
    const std::weak_ptr<StubPage> gone = page;
    page.reset();
    site.reset();
    wrapper->Unload();
    EXPECT_FALSE(wrapper->isLoaded());
    EXPECT_TRUE(gone.expired());  // unloading destroys the page
}

TEST_F(DialogWrapper, ThePlugInsCopyMovesAtAnyHeight) {
    // The constructor argument selects the variant without the height check: height 0 is applied
    // along with Left 10.
    auto copy = std::make_shared<FDialogWrapper>(true);
    forms::Load(*copy);
    copy->Move(10, 20, 300, 0);
    EXPECT_EQ(copy->Left(), 10);
    EXPECT_EQ(copy->Height(), 0);
}

// --- list-view notices --------------------------------------------------------------------

class ListViewNotices : public TestlibTest {
  protected:
    // Thirty rows do not fit a list 1000 high, so both lists can scroll. Column c2 starts at width
    // 0 for the test on closed columns.
    void SetUp() override {
        for (auto* list : {a.get(), b.get()}) {
            list->Move(0, 0, 3000, 1000);
            list->ColumnHeaders().Add({}, "c1", "One", 1000);
            list->ColumnHeaders().Add({}, "c2", "Two", 0);
            for (int i = 0; i < 30; ++i) {
                list->ListItems().Add({}, {}, "row");
            }
        }
    }
    // What an owner heard, in order.
    std::shared_ptr<CListView2> owner(std::vector<std::string>& log, const std::string& name) {
        // The handlers hold the log by reference and the name by value, so a test must declare its
        // log before the owner and keep it alive as long as notices can arrive.
        auto o = std::make_shared<CListView2>();
        o->ListViewScrolled.connect([&log, name] { log.push_back(name + " scrolled"); });
        o->MouseWheelEvent.connect(
            [&log, name](std::int32_t& r) { log.push_back(name + " wheel " + std::to_string(r)); });
        o->MouseWheelEventMQSA.connect(
            [&log, name](std::int32_t& r) { log.push_back(name + " grid " + std::to_string(r)); });
        o->MouseWheelEventMQSATB.connect([&log, name] { log.push_back(name + " box"); });
        o->ListViewHeaderClicked.connect([&log, name] { log.push_back(name + " header"); });
        return o;
    }
    std::shared_ptr<forms::ListView> a = std::make_shared<forms::ListView>();
    std::shared_ptr<forms::ListView> b = std::make_shared<forms::ListView>();
};

TEST_F(ListViewNotices, OneWindowPerKindAndVariant) {
    std::vector<std::string> log;
    auto first = owner(log, "A");
    auto second = owner(log, "B");
    first->Init(a->hWnd(), false);
    EXPECT_EQ(HookedListViewHwnd(), a->hWnd());
    // The second argument of Init picks the variant, false for plain and true for test guide. Each
    // variant of a kind holds one window, so hooking b drops a, and a's scroll below leaves no
    // entry.
    second->Init(b->hWnd(), false);  // takes over the plain slot
    EXPECT_EQ(HookedListViewHwnd(), b->hWnd());
    EXPECT_EQ(HookOwner(HookKind::listView, a->hWnd()), nullptr);
    EXPECT_EQ(HookOwner(HookKind::listView, b->hWnd()), second);
    a->operatorScroll(0, 20);
    b->operatorScroll(0, 20);
    EXPECT_EQ(log, std::vector<std::string>{"B scrolled"});

    // A test-guide window at the same time reaches its own owner.
    log.clear();
    // Window a now sits in the test-guide slot while b keeps the plain one, so each wheel turn
    // reaches a different owner.
    first->Init(a->hWnd(), true);
    a->turnWheel(-120);
    b->turnWheel(240);
    EXPECT_EQ(log, (std::vector<std::string>{"A wheel -120", "B wheel 240"}));

    // Init twice for one window: one entry, one set of notices.
    log.clear();
    first->Init(a->hWnd(), true);
    a->operatorScroll(0, 10);
    EXPECT_EQ(log, std::vector<std::string>{"A scrolled"});

    // UnInit of a window that is not the hooked one changes nothing.
    second->UnInit(a->hWnd(), false);
    // HookedListViewHwnd reports the plain slot only: it falls to 0 below while a is still hooked
    // as a test-guide window.
    EXPECT_EQ(HookedListViewHwnd(), b->hWnd());
    second->UnInit(b->hWnd(), false);
    EXPECT_EQ(HookedListViewHwnd(), 0);
    first->UnInit(a->hWnd(), true);
    // The registry for a kind goes away once its last window, of either variant, is unhooked.
    EXPECT_FALSE(HookRegistryExists(HookKind::listView));
    log.clear();
    a->operatorScroll(0, 10);
    EXPECT_TRUE(log.empty());
    second->UnInit(b->hWnd(), false);  // nothing hooked: nothing happens
}

TEST_F(ListViewNotices, OwnersHearBeforeTheControlActs) {
    std::vector<std::string> log;
    auto o = owner(log, "A");
    // Starts at -1, a value the list would not report at the top, so the check for 0 also proves
    // that the handler ran.
    std::int32_t positionSeen = -1;
    // Reads the position during the notice. It is still 0 there, because the list scrolls only
    // after its owners have been told.
    o->ListViewScrolled.connect([&] { positionSeen = a->verticalScrollPos(); });
    o->MouseWheelEvent.connect([](std::int32_t& rotation) { rotation = 0; });  // a copy
    o->Init(a->hWnd(), false);
    a->operatorScroll(0, 34);
    EXPECT_EQ(positionSeen, 0);
    EXPECT_GT(a->verticalScrollPos(), 0);
    const std::int32_t before = a->verticalScrollPos();
    // The handler sets its rotation to 0, yet the list still moves up by the full turn, because
    // the owner was given a copy.
    a->turnWheel(120);
    EXPECT_LT(a->verticalScrollPos(), before);  // the owner's change does not reach the list
    o->UnInit(a->hWnd(), false);
}

TEST_F(ListViewNotices, TestGuideListsKeepZeroWidthColumnsClosed) {
    std::vector<std::string> log;
    auto o = owner(log, "A");
    o->Init(a->hWnd(), true);
    // Under the test-guide variant c2 stays at 0 after a drag to 800, while c1, which was open,
    // follows the drag to 1200.
    a->dragColumnWidth("c2", 800);
    a->dragColumnWidth("c1", 1200);
    EXPECT_EQ(a->ColumnHeaders().Item("c2").Width(), 0);
    EXPECT_EQ(a->ColumnHeaders().Item("c1").Width(), 1200);
    o->UnInit(a->hWnd(), true);
    o->Init(a->hWnd(), false);  // the plain variant lets it open
    a->dragColumnWidth("c2", 800);
    EXPECT_EQ(a->ColumnHeaders().Item("c2").Width(), 800);
    o->UnInit(a->hWnd(), false);
}

TEST_F(ListViewNotices, GridsBoxesAndHeadersHaveTheirOwnKinds) {
    std::vector<std::string> log;
    auto o = owner(log, "A");
    auto grid = std::make_shared<forms::FlexGrid>();
    grid->Rows(20);
    auto box = std::make_shared<forms::TextBox>();
    o->Init(grid->hWnd(), false);
    grid->operatorScroll(2, 0);
    // Only the user's scrolling is reported, so the log holds one "scrolled" entry although the
    // grid moved twice.
    grid->TopRow(1);  // code scrolling: no notice
    // The same grid is hooked under a second kind, so one wheel turn gives two entries, the
    // list-view kind first: "A wheel 120", then "A grid 120".
    o->InitMQSA(grid->hWnd(), true);
    o->InitMQSATB(box->hWnd(), false);
    // The header is a window of its own with its own handle; hooking it leaves the list it belongs
    // to unhooked.
    o->InitChild(a->headerhWnd());
    grid->turnWheel(120);
    box->turnWheel(-120);
    a->clickColumnHeader("c1");
    a->turnWheel(120);  // the list itself is not hooked
    EXPECT_EQ(log, (std::vector<std::string>{"A scrolled", "A wheel 120", "A grid 120", "A box",
                                             "A header"}));
    // Each call repeats the handle and variant flag of its Init, and afterwards no kind has a
    // registry left.
    o->UnInit(grid->hWnd(), false);
    o->UnInitMQSA(grid->hWnd(), true);
    o->UnInitMQSATB(box->hWnd(), false);
    o->UnInitChild(a->headerhWnd());
    for (auto kind :
         {HookKind::listView, HookKind::mqsaGrid, HookKind::mqsaTextBox, HookKind::header}) {
        EXPECT_FALSE(HookRegistryExists(kind));
    }
}

}  // namespace
}  // namespace testlib
