// What a renderer needs of the run-time: the loop serving a window system's events, reads
// of the large controls that move nothing, the two halves of a click, the screen's size and
// where a pop-up menu opens.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "forms/Application.h"
#include "forms/CommandButton.h"
#include "forms/FlexGrid.h"
#include "forms/Form.h"
#include "forms/ListView.h"
#include "forms/Menu.h"
#include "forms/Screen.h"
#include "forms_fixture.h"

namespace forms {
namespace {

using testing::errorNumber;
using testing::FormsTest;

// A window system stand-in: a queue of native events and a wait that a wake ends.
class FakeNative : public NativeEvents {
  public:
    bool processReady() override {
        std::vector<std::function<void()>> ready;
        {
            std::lock_guard lock(mutex);
            ready.swap(queue);
        }
        for (auto& event : ready) {
            event();
        }
        ++pumps;
        return !ready.empty();
    }
    bool waitFor(std::uint32_t timeoutMs) override {
        std::unique_lock lock(mutex);
        ++waits;
        if (wakesAtOnce) {
            return true;  // the window system's own events (a repaint) end every wait
        }
        const bool woken = cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [this] { return awake || !queue.empty(); });
        awake = false;
        return woken;
    }
    void wake() override {
        {
            std::lock_guard lock(mutex);
            awake = true;
        }
        cv.notify_all();
    }
    void catchUp() override { ++synchronised; }

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::function<void()>> queue;
    bool awake = false;
    bool wakesAtOnce = false;
    int pumps = 0;
    int waits = 0;
    int synchronised = 0;
};

class NativeEventsTest : public ::testing::Test {
  protected:
    void TearDown() override { Application::instance().setNativeEvents(nullptr); }
    std::shared_ptr<FakeNative> native = std::make_shared<FakeNative>();
};

TEST_F(NativeEventsTest, EachPumpRunsNativeEventsAndViewsCatchUpAfterWork) {
    Application::instance().setNativeEvents(native);
    int ran = 0;
    native->queue.push_back([&] { ++ran; });
    DoEvents();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(native->synchronised, 1);
    DoEvents();  // nothing ran: no catching up
    EXPECT_EQ(native->synchronised, 1);
    EXPECT_EQ(native->pumps, 2);
}

// Views catch up with what code changed before the loop waits, and after work; a wait that
// ends with nothing done (Qt's own repaint) does not make them look again, which would wake
// the wait again: an idle window would keep a core busy.
TEST_F(NativeEventsTest, AnIdleLoopCatchesUpOnceAndThenOnlyWaits) {
    native->wakesAtOnce = true;
    Application::instance().setNativeEvents(native);
    Application::instance().runUntil([&] { return native->waits >= 5; }, "five waits");
    EXPECT_EQ(native->synchronised, 1);
    Application::instance().post([] {});
    Application::instance().runUntil([&] { return native->waits >= 10; }, "five more");
    EXPECT_EQ(native->synchronised, 2) << "once after the posted message, not at every wait";
}

// Real clock: the idle loop waits in the window system, and a post from another thread ends
// that wait at once (the test would take the full bound otherwise).
TEST_F(NativeEventsTest, PostFromAnotherThreadWakesTheNativeWait) {
    Application::instance().setNativeEvents(native);
    std::atomic<bool> done = false;
    const auto start = std::chrono::steady_clock::now();
    // Posts once the loop waits, or after a minute that no loaded machine comes near: the
    // post then ends the loop all the same, and the case fails below.
    std::thread poster([&] {
        const auto bound = start + std::chrono::seconds(60);
        while (native->waits == 0 && std::chrono::steady_clock::now() < bound) {
            std::this_thread::yield();
        }
        Application::instance().post([&] { done = true; });
    });
    Application::instance().runUntil([&] { return done.load(); }, "a post");
    poster.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_GE(native->waits, 1);
}

class RendererReadsTest : public FormsTest {};

TEST_F(RendererReadsTest, FlexGridCellReadsLeaveTheCurrentCellAlone) {
    FlexGrid grid;
    grid.Move(0, 0, 3000, 1000);
    grid.Rows(20);
    grid.Cols(4);
    for (int c = 0; c < 4; ++c) {
        grid.ColWidth(c, 1000);
    }
    grid.Row(2);
    grid.Col(2);
    grid.CellBackColor(0x0000FF);
    grid.CellFontBold(true);
    grid.TextMatrix(2, 2, "x");
    grid.Row(1);
    grid.Col(1);
    int scrolls = 0;
    grid.Scroll.connect([&] { ++scrolls; });
    grid.TopRow(5);
    scrolls = 0;

    const CellFormat format = grid.cellFormat(2, 2);
    EXPECT_EQ(format.text, "x");
    EXPECT_EQ(format.backColor, 0x0000FFu);
    EXPECT_TRUE(format.bold);
    EXPECT_EQ(grid.cellFormat(0, 3).backColor, grid.BackColorFixed());
    EXPECT_FALSE(grid.cellFormat(3, 3).bold);

    const double rowHeight = grid.RowHeight(1);
    const CellRect fixed = grid.cellRect(0, 1);
    EXPECT_DOUBLE_EQ(fixed.top, 0);
    EXPECT_DOUBLE_EQ(fixed.left, 1000);
    EXPECT_DOUBLE_EQ(grid.cellRect(5, 2).top, rowHeight);  // first scrollable shown
    EXPECT_DOUBLE_EQ(grid.cellRect(4, 2).top, 0);          // scrolled out above
    EXPECT_EQ(grid.lastVisibleCol(), 2);                   // 3000 twips: columns 0..2
    EXPECT_EQ(grid.lastVisibleRow(), 5 + static_cast<int>((1000 - 1 - rowHeight) / rowHeight));
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(errorNumber([&] { grid.cellFormat(20, 0); }), 381);
    EXPECT_EQ(errorNumber([&] { grid.cellRect(0, -1); }), 381);
}

TEST_F(RendererReadsTest, ListViewScrollMaximaAndCheckBoxZone) {
    ListView list;
    list.View(viewReport);
    list.Move(0, 0, 3000, 1500);
    list.ColumnHeaders().Add({}, {}, "A", 2000);
    list.ColumnHeaders().Add({}, {}, "B", 2000);
    for (int i = 0; i < 30; ++i) {
        list.ListItems().Add({}, {}, "row " + std::to_string(i));
    }
    EXPECT_DOUBLE_EQ(list.checkBoxZone(), 0);
    list.Checkboxes(true);
    EXPECT_GT(list.checkBoxZone(), 0);
    EXPECT_GT(list.maxVerticalScroll(), 0);
    EXPECT_GT(list.maxHorizontalScroll(), 0);
    list.scrollBy(100000, 100000);
    EXPECT_EQ(list.verticalScrollPos(), list.maxVerticalScroll());
    EXPECT_EQ(list.horizontalScrollPos(), list.maxHorizontalScroll());
}

TEST_F(RendererReadsTest, PressAndReleaseAreTheTwoHalvesOfAClick) {
    CommandButton button;
    std::vector<std::string> log;
    button.MouseDown.connect([&](auto, auto, auto, auto) { log.push_back("down"); });
    button.MouseUp.connect([&](auto, auto, auto, auto) { log.push_back("up"); });
    button.Click.connect([&] { log.push_back("click"); });
    button.pressMouse(leftButton, 0, 10, 10);
    EXPECT_EQ(log, std::vector<std::string>{"down"});
    button.releaseMouse(leftButton, 0, 10, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up", "click"}));
    log.clear();
    button.pressMouse(rightButton, 0, 10, 10);
    button.releaseMouse(rightButton, 0, 10, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up"}));
}

TEST_F(RendererReadsTest, ScreenSizeIsSettable) {
    Screen::setSizePixels(1920, 1080);
    EXPECT_DOUBLE_EQ(Screen::Width(), 1920.0 * 15);
    EXPECT_DOUBLE_EQ(Screen::Height(), 1080.0 * 15);
    EXPECT_EQ(errorNumber([] { Screen::setSizePixels(0, 10); }), 380);
    Screen::setSizePixels(1024, 768);
}

class PopupMenuForm : public Form {
  public:
    PopupMenuForm() : Form("PopupMenuForm") {
        menu = add<Menu>("mnuPop");
        item = add<Menu>("mnuItem");
        item->ParentMenu(menu.get());
        item->Caption("Item");
    }
    std::shared_ptr<Menu> menu;
    std::shared_ptr<Menu> item;
};

TEST_F(RendererReadsTest, PopupMenuRequestCarriesItsScreenPosition) {
    auto form = std::make_shared<PopupMenuForm>();
    form->Move(1500, 3000, 6000, 4000);
    form->Show();
    op->choosePopupCommand(0);
    form->PopupMenu(*form->menu, 0, 150.0, 300.0);
    op->choosePopupCommand(0);
    form->PopupMenu(*form->menu);
    ASSERT_EQ(op->popupMenus().size(), 2u);
    // Form at (100, 200) pixels, 4-pixel border, 19-pixel caption, point (10, 20) inside.
    EXPECT_EQ(op->popupMenus()[0].screenX, 114);
    EXPECT_EQ(op->popupMenus()[0].screenY, 243);
    EXPECT_FALSE(op->popupMenus()[1].screenX.has_value());
    Unload(*form);
}

}  // namespace
}  // namespace forms
