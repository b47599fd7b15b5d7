/*
 * Checks the list view control through its public calls: rows, sub-items and columns, the error
 * numbers for bad arguments, and the events a person's action raises. A fixture builds one list
 * with four columns and twelve rows, and the tests change that list, some adding rows or clearing
 * it first. Event handlers append to a local log, which is then compared as a whole, so both the
 * order and the number of events count. Positions and widths are in twips and scroll positions in
 * pixels, at 15 twips to the pixel.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <automation/error.h>

#include "forms/ListView.h"
#include "forms_fixture.h"

namespace forms {
namespace {

using testing::errorNumber;
using testing::FormsTest;

class ListViewTest : public FormsTest {
  protected:
    // The sizes are chosen to overflow both ways. The columns add up to 4650 twips in a list 4500
    // wide, and twelve rows of 255 twips do not fit in a height of 2000. The scroll tests depend
    // on this, so a change here changes their numbers. The rows get a text but neither a key nor
    // sub-items.
    void SetUp() override {
        list.Move(0, 0, 4500, 2000);
        list.Checkboxes(true);
        list.ColumnHeaders().Add({}, "Import Waveform", "Import Waveform", 1650);
        list.ColumnHeaders().Add({}, "ER kVp Avg", "kVp Avg", 1000, columnCenter);
        list.ColumnHeaders().Add({}, "ER Dose", "Dose", 1000);
        list.ColumnHeaders().Add({}, "ER Time", "Time", 1000);
        for (int i = 1; i <= 12; ++i) {
            list.ListItems().Add({}, {}, "Exposure #" + std::to_string(i));
        }
    }
    // Joins key and text of each sub-item in order, so that one comparison covers position, key
    // and text together.
    std::vector<std::string> texts(const ListItem& item) const {
        std::vector<std::string> out;
        for (const auto& sub : item.ListSubItems()) {
            out.push_back(sub->Key() + "=" + sub->Text());
        }
        return out;
    }
    ListView list;
};

TEST_F(ListViewTest, SubItemInsertShiftsTheLaterOnes) {
    ListItem& row = list.ListItems().Item(3);
    row.ListSubItems().Add({}, "ER kVp Avg", "80.1");
    row.ListSubItems().Add({}, "ER Time", "100");
    // Index 2 is the place the new sub-item takes, so "ER Time" moves from 2 to 3 and is found
    // there both by key and by column number.
    row.ListSubItems().Add(2, "ER Dose", "1.5");
    EXPECT_EQ(texts(row),
              (std::vector<std::string>{"ER kVp Avg=80.1", "ER Dose=1.5", "ER Time=100"}));
    EXPECT_EQ(row.ListSubItems().Item("ER Time").Index(), 3);
    EXPECT_EQ(row.SubItems(3), "100");

    // The same key again is refused; removing it by key lets the insert go through.
    EXPECT_EQ(errorNumber([&] { row.ListSubItems().Add(2, "ER Dose", "1.6"); }), 35602);
    row.ListSubItems().Remove("ER Dose");
    row.ListSubItems().Add(2, "ER Dose", "1.6");
    EXPECT_EQ(row.SubItems(2), "1.6");
    // The row holds three sub-items again, so place 6 would leave a gap and is refused. The number
    // differs from that of a duplicate key.
    EXPECT_EQ(errorNumber([&] { row.ListSubItems().Add(6, "X", ""); }), 35600);
}

TEST_F(ListViewTest, SubItemsPadAndCheckTheColumnRange) {
    ListItem& row = list.ListItems().Item(1);
    // Reading a column that has no sub-item yet gives an empty text and no error.
    EXPECT_EQ(row.SubItems(2), "");
    row.SubItems(3, "7.5");
    // Writing column 3 of an empty row creates the missing sub-items 1 and 2 as well, hence a
    // count of three from one write.
    EXPECT_EQ(row.ListSubItems().Count(), 3);
    // Column 1 of the four shows the row's own text, which leaves 1 to 3 for sub-items. Both 4 and
    // 0 lie outside and raise 380, not the 35600 of a bad collection index.
    EXPECT_EQ(errorNumber([&] { row.SubItems(4, "x"); }), 380);
    EXPECT_EQ(errorNumber([&] { row.SubItems(0); }), 380);
}

// Three numbers tell collection errors apart: 35600 for an index out of range, 35601 for an
// unknown key and 35602 for a key already in use. A bad property value such as a negative width
// gives 380; a width of 0 is allowed.
TEST_F(ListViewTest, BadIndexesAndKeysRaiseTheCommonControlErrors) {
    EXPECT_EQ(errorNumber([&] { list.ListItems().Item(13); }), 35600);
    EXPECT_EQ(errorNumber([&] { list.ListItems().Item(0); }), 35600);
    EXPECT_EQ(errorNumber([&] { list.ColumnHeaders().Item("Mode"); }), 35601);
    EXPECT_EQ(errorNumber([&] { list.ColumnHeaders().Add({}, "ER Dose"); }), 35602);
    EXPECT_EQ(errorNumber([&] { list.ColumnHeaders().Item(2).Width(-1); }), 380);
    EXPECT_EQ(errorNumber([&] { list.ListItems().Add(20); }), 35600);
}

TEST_F(ListViewTest, ColumnLeftIsTheSumOfTheWidthsBefore) {
    // Columns 1 and 2 lie before it: 1650 + 1000 = 2650. With column 2 set to 0, just 1650
    // remains.
    EXPECT_DOUBLE_EQ(list.ColumnHeaders().Item(3).Left(), 2650);
    list.ColumnHeaders().Item(2).Width(0);
    EXPECT_DOUBLE_EQ(list.ColumnHeaders().Item(3).Left(), 1650);
    list.ColumnHeaders().Remove(1);
    // Removing the first column renumbers the rest, so "ER Dose" goes from 3 to 2. The column now
    // before it has width 0, which puts its left edge at 0.
    EXPECT_EQ(list.ColumnHeaders().Item("ER Dose").Index(), 2);
    EXPECT_DOUBLE_EQ(list.ColumnHeaders().Item("ER Dose").Left(), 0);
}

// A left click on the box gives five events, with the check and the item notice between mouse down
// and mouse up. The right click adds just down and up, without a Click, so the log ends at seven
// entries.
TEST_F(ListViewTest, ClickRaisesItsEventsInOrderAndTogglesTheCheckBox) {
    std::vector<std::string> log;
    list.MouseDown.connect([&](std::int16_t b, std::int16_t, float, float) {
        log.push_back("down" + std::to_string(b));
    });
    list.ItemCheck.connect([&](ListItem& i) { log.push_back("check " + i.Text()); });
    list.ItemClick.connect([&](ListItem& i) { log.push_back("item " + i.Text()); });
    list.MouseUp.connect([&](std::int16_t, std::int16_t, float, float) { log.push_back("up"); });
    list.Click.connect([&] { log.push_back("click"); });

    const ListItem& second = list.ListItems().Item(2);
    // Top is measured from the top of the control, header included, so 10 twips more lies inside
    // the row, which is 255 high.
    const float y = static_cast<float>(second.Top() + 10);
    list.click(leftButton, 0, 100, y);  // on the check box
    EXPECT_TRUE(second.Checked());
    EXPECT_EQ(list.SelectedItem(), &second);
    list.click(rightButton, 0, 2000, y);
    EXPECT_EQ(log, (std::vector<std::string>{"down1", "check Exposure #2", "item Exposure #2", "up",
                                             "click", "down2", "up"}));
    // Checked and Selected from code raise nothing.
    list.ListItems().Item(5).Checked(true);
    list.ListItems().Item(5).Selected(true);
    EXPECT_EQ(log.size(), 7u);
    // Selecting row 5 from code took the selection away from row 2.
    EXPECT_FALSE(second.Selected());
}

TEST_F(ListViewTest, HitTestAndTopFollowTheScrollPosition) {
    const double row = list.rowHeight();
    EXPECT_DOUBLE_EQ(row, 15 * 17);
    EXPECT_DOUBLE_EQ(list.ListItems().Item(1).Top(), list.headerHeight());
    // Two full rows and one twip below the header is the start of the third row.
    EXPECT_EQ(list.HitTest(100, static_cast<float>(list.headerHeight() + row * 2 + 1)),
              &list.ListItems().Item(3));
    EXPECT_EQ(list.HitTest(100, 10), nullptr);  // on the header

    list.ListItems().Item(12).EnsureVisible();
    const std::int32_t scrolled = list.verticalScrollPos();
    EXPECT_GT(scrolled, 0);
    const ListItem& last = list.ListItems().Item(12);
    // Top already takes the scroll position into account, so this proves that the whole last row
    // fits above the lower edge.
    EXPECT_LE(last.Top() + last.Height(), list.Height());
    // HitTest must apply the same scroll offset as Top, or a click after scrolling would reach
    // another row.
    EXPECT_EQ(list.HitTest(100, static_cast<float>(last.Top() + 1)), &last);

    list.ListItems().Item(1).EnsureVisible();
    EXPECT_EQ(list.verticalScrollPos(), 0);
}

TEST_F(ListViewTest, ScrollNoticesComeFromTheOperatorOnly) {
    int scrolls = 0;
    std::vector<std::int32_t> wheels;
    list.Scroll.connect([&] { ++scrolls; });
    list.MouseWheel.connect([&](std::int32_t& rotation) { wheels.push_back(rotation); });

    list.scrollBy(5, 0);  // code: no notice
    EXPECT_EQ(list.horizontalScrollPos(), 5);
    list.scrollBy(50, 0);  // the columns are 10 pixels wider than the list
    EXPECT_EQ(list.horizontalScrollPos(), 10);
    // Both ends are clamped: a move far beyond the start stops at 0.
    list.scrollBy(-10000, 0);
    EXPECT_EQ(list.horizontalScrollPos(), 0);
    // The arguments are horizontal, then vertical. The 20 pixels asked for become two whole rows,
    // 34 pixels, and Scroll is raised once.
    list.operatorScroll(0, 20);
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(list.verticalScrollPos(), 34);  // whole rows of 17 pixels
    // A positive rotation scrolls up, here back to the first row.
    list.turnWheel(120);
    EXPECT_EQ(wheels, std::vector<std::int32_t>{120});
    EXPECT_EQ(list.verticalScrollPos(), 0);

    // A handler that sets the rotation to 0 keeps the list where it is.
    list.MouseWheel.connect([](std::int32_t& rotation) { rotation = 0; });
    // The handler gets the rotation by reference, and the list scrolls by what is left in it
    // afterwards. Unchanged, -240 would have moved the list down.
    list.turnWheel(-240);
    EXPECT_EQ(list.verticalScrollPos(), 0);
}

// A click on a header raises HeaderMouseDown and then ColumnClick, while a drag raises just
// HeaderMouseDown, even when the resize is cancelled. That makes four log entries for one click
// and two drags.
TEST_F(ListViewTest, HeaderNoticesAndRefusedResize) {
    std::vector<std::string> log;
    list.HeaderMouseDown.connect([&] { log.push_back("header down"); });
    list.ColumnClick.connect([&](ColumnHeader& c) { log.push_back("column " + c.Key()); });
    // The holder refuses to drag open a column of width 0.
    list.BeginColumnResize.connect([](ColumnHeader& c, bool& cancel) { cancel = c.Width() == 0; });
    list.clickColumnHeader("ER Dose");
    // Code may set the width to 0 without asking BeginColumnResize; the handler's veto applies to
    // the drag that follows.
    list.ColumnHeaders().Item(2).Width(0);
    list.dragColumnWidth(2, 800);
    list.dragColumnWidth(3, 800);
    EXPECT_DOUBLE_EQ(list.ColumnHeaders().Item(2).Width(), 0);
    EXPECT_DOUBLE_EQ(list.ColumnHeaders().Item(3).Width(), 800);
    EXPECT_EQ(log, (std::vector<std::string>{"header down", "column ER Dose", "header down",
                                             "header down"}));
}

TEST_F(ListViewTest, ControlsAreFoundByTheirWindowAndHeaderHandles) {
    auto shared = std::make_shared<ListView>();
    // Both handles are kept as plain numbers so that they can still be looked up after the control
    // is destroyed.
    const std::int32_t hwnd = shared->hWnd();
    const std::int32_t header = shared->headerhWnd();
    EXPECT_NE(header, hwnd);
    EXPECT_EQ(shared->headerhWnd(), header);
    EXPECT_EQ(controlFromHandle(hwnd), shared);
    EXPECT_EQ(controlFromHandle(header), shared);
    EXPECT_EQ(controlFromHandle(0), nullptr);
    // A control that no shared_ptr owns has a handle but cannot be found by it.
    EXPECT_EQ(controlFromHandle(list.hWnd()), nullptr);
    // The lookup holds nothing: a control that is gone is not found.
    shared.reset();
    EXPECT_EQ(controlFromHandle(hwnd), nullptr);
    EXPECT_EQ(controlFromHandle(header), nullptr);
}

TEST_F(ListViewTest, SortedListOrdersByTheSortColumn) {
    list.ListItems().Clear();
    // Add returns the new row, so its sub-item can be set in the same statement. The rows go in as
    // b, a, c, an order that no later check expects.
    list.ListItems().Add({}, "b", "beta").SubItems(1, "2");
    list.ListItems().Add({}, "a", "Alpha").SubItems(1, "3");
    list.ListItems().Add({}, "c", "gamma").SubItems(1, "1");
    list.Sorted(true);
    // Without a SortKey the row's own text decides, and "Alpha" comes first.
    EXPECT_EQ(list.ListItems().Item(1).Key(), "a");
    list.SortKey(1);
    list.SortOrder(sortDescending);
    // Key 1 sorts by the first sub-item. Descending gives 3, 2, 1, that is rows a, b, c, and Index
    // reports the sorted place.
    EXPECT_EQ(list.ListItems().Item(1).Key(), "a");
    EXPECT_EQ(list.ListItems().Item(3).Key(), "c");
    EXPECT_EQ(list.ListItems().Item("c").Index(), 3);
}

TEST_F(ListViewTest, OperatorCheckTicksByIndexOrKeyAndRaisesCheckThenClick) {
    list.ListItems().Add({}, "AIO0", "HalvexWD 1234");
    std::vector<std::string> seen;
    // The handler reads Checked while the event runs, which shows that the new state is set before
    // ItemCheck is raised.
    list.ItemCheck.connect([&](ListItem& item) {
        seen.push_back("check " + item.Text() + (item.Checked() ? " on" : " off"));
    });
    list.ItemClick.connect([&](ListItem& item) { seen.push_back("click " + item.Text()); });

    list.operatorCheck("AIO0");
    list.operatorCheck(2);
    list.operatorCheck("AIO0");

    EXPECT_EQ(seen, (std::vector<std::string>{"check HalvexWD 1234 on", "click HalvexWD 1234",
                                              "check Exposure #2 on", "click Exposure #2",
                                              "check HalvexWD 1234 off", "click HalvexWD 1234"}));
    EXPECT_EQ(list.SelectedItem()->Key(), "AIO0");
    EXPECT_EQ(errorNumber([&] { list.operatorCheck("MAS9"); }), 35601);

    list.Checkboxes(false);
    list.operatorCheck(1);
    // With check boxes turned off, the call leaves the row unticked and raises no error.
    EXPECT_FALSE(list.ListItems().Item(1).Checked());
}

TEST_F(ListViewTest, OperatorCheckIsAPersonsWholeClickAtTheBox) {
    while (list.ListItems().Count() < 30) {
        // The count is read before the row is added, so the text matches the new row's index: the
        // first one added is "Row 13".
        list.ListItems().Add({}, {}, "Row " + std::to_string(list.ListItems().Count() + 1));
    }
    // The request is cut to the 10 pixels available. The list is then scrolled sideways, and the x
    // of the click has to allow for it.
    list.scrollBy(200, 0);
    std::vector<std::string> seen;
    list.MouseDown.connect([&](std::int16_t button, std::int16_t, float x, float) {
        seen.push_back("down " + std::to_string(button));
        // The event's x is relative to the visible area. Adding the scroll position gives the
        // place within the row, which must lie in the check box zone.
        EXPECT_LE(x + pixelsToTwips(list.horizontalScrollPos()), list.checkBoxZone());
    });
    list.ItemCheck.connect([&](ListItem& item) { seen.push_back("check " + item.Text()); });
    list.ItemClick.connect([&](ListItem& item) { seen.push_back("click " + item.Text()); });
    list.MouseUp.connect([&](std::int16_t, std::int16_t, float, float y) {
        seen.push_back("up");
        // The y of the event must hit row 25 at its scrolled position, not where it was before the
        // call.
        EXPECT_EQ(list.HitTest(0, y), &list.ListItems().Item(25));
    });
    list.Click.connect([&] { seen.push_back("Click"); });

    list.operatorCheck(25);  // below the shown rows: scrolled into view first
    EXPECT_EQ(seen, (std::vector<std::string>{"down 1", "check Row 25", "click Row 25",
                                              "up", "Click"}));
    EXPECT_TRUE(list.ListItems().Item(25).Checked());

    seen.clear();
    list.Enabled(false);
    list.operatorCheck(25);
    EXPECT_TRUE(seen.empty());
    // A disabled list ignores the call. Had it gone through, the tick set above would have been
    // toggled off.
    EXPECT_TRUE(list.ListItems().Item(25).Checked());
}

}  // namespace
}  // namespace forms
