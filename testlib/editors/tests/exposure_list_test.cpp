// The exposure list as a page and a person drive it: rows and columns set up, values in and
// out by caption, the toolbar's add and remove, and the cell editors opened by clicks.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <forms/Desktop.h>
#include <forms/FontMetric.h>

#include "editor_fixture.h"
#include "testlib/ConfigEditors.h"
#include "testlib/MLanguageID.h"
#include "testlib/XImportWaveform.h"

namespace testlib {
namespace {

using testing::Events;

using automation::testing::texts;

// Drives the list from both sides: seam makes the calls a page makes, while editor reaches the
// child controls that clicks and keys go to. Events pile up until takeEvents hands them over and
// empties the record, so tests call it before a step whose events they compare exactly.
class ExposureList : public testing::LocaleEditorTest<XImportWaveform> {
  protected:
    void SetUp() override {
        create("OvantHalvexTest.XImportWaveform", "XImportWaveform1", 6000, 2175);
        seam = editor.get();
    }
    // As the radiographic accuracy page sets it up.
    void setUpPage(std::vector<std::string> flags, std::uint8_t minimum = 1) {
        // Order matters: the count comes first, then column 1 creates that many rows, and the
        // further columns are added to rows that exist. The count is a byte, so 255 flags is the
        // most that fits; 256 would wrap to 0.
        seam->SetWidth(5600);
        seam->pMiniNoOfExposures(minimum);
        seam->pNoOfExposures(static_cast<std::uint8_t>(flags.size()));
        seam->SetItem(1, texts(flags), true);
        const char* columns[][2] = {{"Focal Spot Size", "22106::Focal Spot Size"},
                                    {"PassFail", "23007::Pass/Fail Criterion"},
                                    {"kVp", "22524::kVp"},
                                    {"mA", "22110::mA"},
                                    {"mSec", "22142::mSec"},
                                    {"mAs", "22103::mAs"}};
        // Column 1 is the import column the editor is created with, so the six added ones become 2
        // to 7: kVp is column 4 and mAs column 7.
        std::int16_t index = 2;
        for (const auto& column : columns) {
            seam->Add_Columns(index++, column[0], HalvexText(column[1]));
        }
        // Drops whatever the setup raised, so a test compares only the events of its own steps.
        takeEvents();
    }
    // Reads the text shown, not the value GetValue returns. Column 1 is the item's own text and
    // later columns are its subitems, counted from 1, so column 4 is SubItems(3).
    std::string cell(int row, int column) const {
        const auto& item = editor->lvwConfig->ListItems().Item(row);
        return column == 1 ? item.Text() : item.SubItems(column - 1);
    }
    // A person's click at a point of a cell (x from the cell's left edge on screen).
    void clickCell(int row, int column, std::int16_t button = forms::leftButton, float dx = -1) {
        const auto& list = *editor->lvwConfig;
        const auto& header = list.ColumnHeaders().Item(column);
        const auto& item = list.ListItems().Item(row);
        // Header positions ignore sideways scrolling, so the scroll offset, converted from pixels
        // to twips, is taken off to get the point on screen. A negative dx, the default, means the
        // middle of the column.
        const double hOff = forms::pixelsToTwips(list.horizontalScrollPos());
        const double x = header.Left() - hOff + (dx < 0 ? header.Width() / 2 : dx);
        editor->lvwConfig->click(button, 0, static_cast<float>(x),
                                 static_cast<float>(item.Top() + item.Height() / 2));
    }
    void pressToolbar(const char* key) { editor->tbrShock->clickButton(key); }

    // Borrowed from editor, which keeps ownership; valid only while editor holds the object made
    // in SetUp.
    ExposureListEditor* seam = nullptr;
};
// Runs each TEST_P of this fixture under two locales. Expected decimals therefore go through
// local(), and comma() picks the result where a typed comma is accepted in one locale only.
AUTOMATION_UNDER_BOTH_LOCALES(ExposureList);

TEST_P(ExposureList, RowsFromTheImportColumn) {
    EXPECT_EQ(editor->lvwConfig->ColumnHeaders().Count(), 1);
    EXPECT_EQ(editor->lvwConfig->ColumnHeaders().Item(1).Text(), "Import Waveform");
    EXPECT_EQ(seam->pNoOfExposures(), 0);
    // The count alone adds no rows; they appear with the first SetItem on the import column.
    seam->pNoOfExposures(4);
    EXPECT_EQ(editor->lvwConfig->ListItems().Count(), 0);
    // The flags are read as numbers from their leading part: "1.0" and "1abc" both tick the box
    // and read back as "1".
    seam->SetItem(1, texts({"1", "0", "1.0", "1abc"}), true);
    ASSERT_EQ(editor->lvwConfig->ListItems().Count(), 4);
    EXPECT_EQ(cell(1, 1), "Exposure #1");
    EXPECT_EQ(cell(4, 1), "Exposure #4");
    EXPECT_EQ(seam->GetValue(1, 1), "1");
    EXPECT_EQ(seam->GetValue(2, 1), "0");
    EXPECT_EQ(seam->GetValue(3, 1), "1");
    EXPECT_EQ(seam->GetValue(4, 1), "1");

    // GetItem sizes the caller's array to the rows; with none it leaves it alone.
    automation::Array<std::string> values;
    seam->GetItem(1, values, true);
    // The array counts from 0 and the rows from 1, so four rows give an upper bound of 3 and
    // values(2) belongs to row 3.
    ASSERT_EQ(values.UBound(), 3);
    EXPECT_EQ(values(2), "1");
    seam->pNoOfExposures(0);
    auto kept = texts({"x"});
    seam->GetItem(1, kept, true);
    EXPECT_EQ(kept(0), "x");
    // A short array fills what it has.
    seam->pNoOfExposures(4);
    // Only row 1 has an entry here. Row 3 still reads the "1" from the earlier fill, although the
    // count went through 0 in between.
    seam->SetItem(1, texts({"0"}), true);
    EXPECT_EQ(seam->GetValue(1, 1), "0");
    EXPECT_EQ(seam->GetValue(3, 1), "1");
}

TEST_P(ExposureList, ValuesByTheirColumnsCaption) {
    setUpPage({"0", "0"});
    seam->SetValue(1, 2, "1");
    EXPECT_EQ(cell(1, 2), "Large");
    EXPECT_EQ(seam->GetValue(1, 2), "1");
    // "2" is no focal spot value: it shows as Small and reads back as "0", so what was written is
    // not always what is read.
    seam->SetValue(1, 2, "2");
    EXPECT_EQ(cell(1, 2), "Small");
    EXPECT_EQ(seam->GetValue(1, 2), "0");
    seam->SetValue(2, 3, "3");
    EXPECT_EQ(cell(2, 3), "% OR Absolute kVp Avg. Error");
    EXPECT_EQ(seam->GetValue(2, 3), "3");
    // A criterion outside the list falls back to the first entry, so "7" reads back as "1".
    seam->SetValue(2, 3, "7");
    EXPECT_EQ(cell(2, 3), "%kVp Avg. Error");
    EXPECT_EQ(seam->GetValue(2, 3), "1");
    seam->SetValue(2, 4, local("81.5"));
    EXPECT_EQ(seam->GetValue(2, 4), local("81.5"));
    // Row 3 is past the two rows, and reading it gives "0" rather than an error.
    EXPECT_EQ(seam->GetValue(3, 4), "0");
    seam->SetValue(255, 4, "9");  // beyond the rows: nothing
    EXPECT_EQ(editor->lvwConfig->ListItems().Count(), 2);

    automation::Array<std::string> column;
    seam->SetItem(2, texts({"0", "1"}));
    seam->GetItem(2, column);
    EXPECT_EQ(column.UBound(), 1);
    EXPECT_EQ(column(0), "0");
    EXPECT_EQ(column(1), "1");
    // A key the list holds adds nothing.
    seam->Add_Columns(2, "kVp", "kVp again");
    EXPECT_EQ(editor->lvwConfig->ColumnHeaders().Count(), 7);
}

TEST_P(ExposureList, AddingARowGivesTheDefaults) {
    setUpPage({"1"});
    pressToolbar("pluss");
    // The page hears of the new row before it hears of the button click.
    EXPECT_EQ(takeEvents(), (Events{"AddRowEvent", "ButtonClickEvent"}));
    EXPECT_EQ(seam->pNoOfExposures(), 2);
    EXPECT_EQ(cell(2, 1), "Exposure #2");
    EXPECT_EQ(seam->GetValue(2, 1), "0");
    const std::vector<std::string> expected{"Large", "%kVp Avg. Error", "80", "100", "100", "10"};
    // Columns 2 to 7 map to expected[0] to expected[5]; column 1 was checked above by its label
    // and flag.
    for (int c = 2; c <= 7; ++c) {
        EXPECT_EQ(cell(2, c), expected[static_cast<std::size_t>(c - 2)]) << c;
    }
}

TEST_P(ExposureList, OtherColumnsDefaults) {
    // The same mA caption gets 100 on the full page in the test above but 10 here, so the caption
    // alone does not settle the default. A caption without a default of its own, such as Other,
    // gets "0".
    seam->Add_Columns(2, "mA", HalvexText("22110::mA"));
    seam->Add_Columns(3, "Added", HalvexText("22548::Added mm Al"));
    seam->Add_Columns(4, "Mode", HalvexText("22386::Mode"));
    seam->Add_Columns(5, "Other", "Other");
    pressToolbar("pluss");
    EXPECT_EQ(cell(1, 2), "10");
    EXPECT_EQ(cell(1, 3), local("3.3"));
    EXPECT_EQ(cell(1, 4), "Normal");
    EXPECT_EQ(cell(1, 5), "0");
}

TEST_P(ExposureList, TheToolbarsLimits) {
    // A stored list may hold more than the thirty the editor adds up to.
    for (const std::size_t count : {30U, 31U, 255U}) {
        // Each pass sets up the same list again; columns whose keys it already holds are not added
        // twice.
        setUpPage(std::vector<std::string>(count, "0"), 2);
        EXPECT_FALSE(editor->tbrShock->Buttons().Item("pluss").Enabled()) << count;
        EXPECT_TRUE(editor->tbrShock->Buttons().Item("del").Enabled()) << count;
        pressToolbar("pluss");  // disabled: a person cannot press it
        EXPECT_TRUE(takeEvents().empty()) << count;
        // Raising the event directly gets past the disabled button, which shows that the handler
        // checks the limit itself: the click is still reported, but no row is added.
        editor->tbrShock->ButtonClick.raise(editor->tbrShock->Buttons().Item("pluss"));
        EXPECT_EQ(takeEvents(), (Events{"ButtonClickEvent"}));
        EXPECT_EQ(seam->pNoOfExposures(), count);
    }

    seam->pNoOfExposures(2);
    EXPECT_FALSE(editor->tbrShock->Buttons().Item("del").Enabled());
    // With a row selected, the refusal below can come only from the minimum of 2, not from having
    // nothing to remove.
    editor->lvwConfig->ListItems().Item(1).Selected(true);
    editor->tbrShock->ButtonClick.raise(editor->tbrShock->Buttons().Item("del"));
    EXPECT_EQ(takeEvents(), (Events{"ButtonClickEvent"}));

    seam->Locked(true);
    EXPECT_FALSE(editor->tbrShock->Enabled());
    // Locked is stricter than a limit: at a limit the handler still reports the click, while here
    // it raises nothing.
    editor->tbrShock->ButtonClick.raise(editor->tbrShock->Buttons().Item("del"));
    EXPECT_TRUE(takeEvents().empty());
    seam->Locked(false);
    EXPECT_TRUE(editor->tbrShock->Buttons().Item("del").Enabled());
}

TEST_P(ExposureList, RemovingARowRelabelsAfterThePageSawIt) {
    setUpPage({"1", "0", "1", "0"}, 1);
    std::vector<std::string> seenLabels;
    // The handler runs in the middle of the removal: the row is already gone, but the labels still
    // read #1, #3, #4. They are renumbered after it returns, so a page must go by the row number
    // it is given and not by the labels.
    seam->DeleteRowEvent.connect([&](std::uint8_t row) {
        EXPECT_EQ(row, 2);
        for (int r = 1; r <= 3; ++r) {
            seenLabels.push_back(cell(r, 1));
        }
    });
    // Makes row 2 current and opens the editor over its kVp cell, so the removal also has an open
    // editor to close.
    clickCell(2, 4);
    pressToolbar("del");
    EXPECT_EQ(seenLabels, (std::vector<std::string>{"Exposure #1", "Exposure #3", "Exposure #4"}));
    EXPECT_EQ(cell(3, 1), "Exposure #3");
    EXPECT_EQ(seam->pNoOfExposures(), 3);
    // The flags 1, 0, 1, 0 become 1, 1, 0, so row 2 now shows the old third row's tick.
    EXPECT_EQ(seam->GetValue(2, 1), "1");
    EXPECT_FALSE(editor->txtEdit->Visible());
    EXPECT_EQ(takeEvents().back(), "ButtonClickEvent");
}

TEST_P(ExposureList, ColumnWidthsFitTheList) {
    seam->SetWidth(3000);
    seam->SetValue(1, 1, "1");
    // The only column takes the width set less 360 twips: 3000 - 360 = 2640.
    EXPECT_EQ(editor->lvwConfig->ColumnHeaders().Item(1).Width(), 2640);
}

TEST_P(ExposureList, ClicksInTheBoxColumn) {
    setUpPage({"0", "0", "0"});
    const auto zone = static_cast<float>(editor->lvwConfig->checkBoxZone());
    // The zone's edge still counts as the box and one twip further does not. The tick changes
    // although no handler here sets it: the list toggles its own boxes.
    clickCell(2, 1, forms::leftButton, zone);
    EXPECT_EQ(seam->GetValue(2, 1), "1");
    EXPECT_EQ(takeEvents(), (Events{"ItemClickEvent 2 1"}));
    clickCell(2, 1, forms::leftButton, zone + 1);
    EXPECT_TRUE(takeEvents().empty());
    // An open editor closes; a right click raises the same, opens nothing.
    clickCell(3, 4);
    ASSERT_TRUE(editor->txtEdit->Visible());
    clickCell(3, 1, forms::rightButton, 30);
    EXPECT_EQ(takeEvents(), (Events{"ItemClickEvent 3 1"}));
    EXPECT_FALSE(editor->txtEdit->Visible());
    clickCell(3, 4, forms::rightButton);
    EXPECT_FALSE(editor->txtEdit->Visible());
    // Space after the ticked row is gone raises nothing.
    pressToolbar("del");
    takeEvents();
    editor->lvwConfig->pressKey(32);
    for (const auto& event : takeEvents()) {
        EXPECT_NE(event, "ItemClickEvent 4 1");
    }
}

TEST_P(ExposureList, TypingIntoANumberCell) {
    setUpPage({"0", "0"});
    seam->SetItem(4, texts({"80", "90"}));
    clickCell(1, 4);  // kVp
    auto& box = *editor->txtEdit;
    ASSERT_TRUE(box.Visible());
    EXPECT_TRUE(box.hasFocus());
    // The box covers its cell on screen.
    const auto& header = editor->lvwConfig->ColumnHeaders().Item(4);
    EXPECT_EQ(box.Left(), editor->lvwConfig->Left() + header.Left() + 20);
    EXPECT_EQ(box.Container(), editor->lvwConfig->Container());

    // The minus and the letter are refused, while the space and the point stay; the comma stays
    // only in the locale that uses it.
    box.typeText("-a .,");
    EXPECT_EQ(box.Text(), comma() ? " .," : " .");
    box.SelStart(0);
    box.SelLength(10);
    takeEvents();
    // Each accepted key is written through to the cell and raises its own event, so three keys
    // give three events without Enter.
    box.typeText("1");
    EXPECT_EQ(cell(1, 4), "1");
    box.typeText("2");
    EXPECT_EQ(cell(1, 4), "12");
    box.typeText("3");
    EXPECT_EQ(cell(1, 4), "123");
    EXPECT_EQ(takeEvents(),
              (Events{"ItemClickEvent 1 4", "ItemClickEvent 1 4", "ItemClickEvent 1 4"}));
    // Past the cell's seven characters each key is refused and told by the bell.
    const auto bells = forms::bellsRung();
    // Nine keys meet a cell that already holds "123": 4, 5, 6 and 7 fill it to seven characters,
    // and the other five ring the bell.
    box.typeText("456789012");
    EXPECT_EQ(cell(1, 4), "1234567");
    EXPECT_EQ(forms::bellsRung(), bells + 5);
    takeEvents();
    box.pressKey(13);  // to row 2, same column
    EXPECT_TRUE(box.Visible());
    EXPECT_EQ(box.Text(), "90");
    box.pressKey(13);  // the last row: closed
    EXPECT_FALSE(box.Visible());
    takeEvents();

    clickCell(2, 3);  // the criterion list over its cell, no event for opening it
    EXPECT_TRUE(editor->cboPFCriterion->Visible());
    EXPECT_TRUE(takeEvents().empty());
    // Items count from 0 and criteria from 1, so item 2 is value 3. The event carries the row,
    // then 4 for this list although its cell is in column 3, then the value.
    editor->cboPFCriterion->chooseItem(2);
    EXPECT_EQ(takeEvents(), (Events{"PFCriterionClick 2 4 3"}));
    EXPECT_EQ(seam->GetValue(2, 3), "3");
    clickCell(1, 2);
    // The focal spot list runs the other way: item 1 is Small, whose value is 0. Opening it also
    // closes the criterion list.
    editor->cboFSS->chooseItem(1);
    EXPECT_EQ(takeEvents(), (Events{"FSSClick 1 2 0"}));
    EXPECT_FALSE(editor->cboPFCriterion->Visible());
}

// Escape cancels the edit of the cell under edit alone: the cell gets back what it held when
// its editor opened, the page is told as of an edit, the list has the focus again; a cell
// edited before keeps its edit.
TEST_P(ExposureList, EscapeCancelsTheCellsEditAlone) {
    setUpPage({"0", "0"});
    seam->SetItem(4, texts({"80", "90"}));
    auto& box = *editor->txtEdit;
    // Row 2 is edited and kept first, so an Escape that restored more than the cell under edit
    // would show up as a lost "95".
    clickCell(2, 4);
    box.SelStart(0);
    box.SelLength(10);
    box.typeText("95");
    box.pressKey(13);  // the last row: kept, closed
    clickCell(1, 4);
    box.SelStart(0);
    box.SelLength(10);
    box.typeText("85");
    EXPECT_EQ(cell(1, 4), "85");
    takeEvents();
    box.pressKey(forms::keyEscape);
    EXPECT_FALSE(box.Visible());
    EXPECT_TRUE(editor->lvwConfig->hasFocus());
    EXPECT_EQ(cell(1, 4), "80");
    EXPECT_EQ(cell(2, 4), "95");
    EXPECT_EQ(takeEvents(), (Events{"ItemClickEvent 1 4"}));

    // A list over its cell: the former choice is chosen again.
    clickCell(2, 3);
    editor->cboPFCriterion->chooseItem(1);
    // Saved after the first choice, because Escape goes back to what the cell held when the list
    // was last opened, here value 2, and not to the row's default.
    const std::string criterion = cell(2, 3);
    clickCell(2, 3);
    editor->cboPFCriterion->chooseItem(2);
    EXPECT_NE(cell(2, 3), criterion);
    takeEvents();
    editor->cboPFCriterion->pressKey(forms::keyEscape);
    EXPECT_FALSE(editor->cboPFCriterion->Visible());
    EXPECT_TRUE(editor->lvwConfig->hasFocus());
    EXPECT_EQ(cell(2, 3), criterion);
    EXPECT_EQ(takeEvents(), (Events{"PFCriterionClick 2 4 2"}));
    // Opened and left at once: nothing to tell.
    clickCell(1, 4);
    box.pressKey(forms::keyEscape);
    EXPECT_TRUE(takeEvents().empty());
}

TEST_P(ExposureList, FreeTextCellsTakeLetters) {
    seam->SetWidth(5000);
    seam->Add_Columns(2, "Mode", HalvexText("22386::Mode"));
    pressToolbar("pluss");
    clickCell(1, 2);
    // Selects the default text "Normal", so the typed keys replace it; a length of 20 reaches past
    // its end.
    editor->txtEdit->SelStart(0);
    editor->txtEdit->SelLength(20);
    editor->txtEdit->typeText("a-,");
    // Unlike a number cell, this one takes letters and the minus, but the comma still depends on
    // the locale.
    EXPECT_EQ(cell(1, 2), comma() ? "a-," : "a-");
}

TEST_P(ExposureList, ScrolledListsEditorsCoverTheirCells) {
    setUpPage({"0", "0"});
    // The list's right edge cuts the kVp column.
    const auto& list = *editor->lvwConfig;
    const int cut = 4;
    // Ends the list at the middle of the kVp column, so opening its editor has to scroll the cell
    // into view.
    seam->SetWidth(static_cast<std::int16_t>(list.ColumnHeaders().Item(cut).Left() +
                                             list.ColumnHeaders().Item(cut).Width() / 2));
    const auto& header = list.ColumnHeaders().Item(cut);
    // Aims at the middle of the part still visible; the default middle of the column would fall
    // right on the list's edge.
    clickCell(1, cut, forms::leftButton, static_cast<float>((list.Width() - header.Left()) / 2));
    // Read after the click, since the click itself scrolls the list; the box must then stand at
    // the scrolled position.
    const double hOff = forms::pixelsToTwips(list.horizontalScrollPos());
    EXPECT_GT(hOff, 0);
    EXPECT_LE(header.Left() + header.Width() - hOff, list.Width());
    EXPECT_EQ(editor->txtEdit->Left(), list.Left() + header.Left() - hOff + 20);
    // The wheel and the scroll bar close it.
    editor->lvwConfig->turnWheel(-120);
    EXPECT_FALSE(editor->txtEdit->Visible());
    clickCell(1, cut);
    ASSERT_TRUE(editor->txtEdit->Visible());
    editor->lvwConfig->operatorScroll(0, 1);
    EXPECT_FALSE(editor->txtEdit->Visible());
}

TEST_P(ExposureList, AClickOnNoRowOpensNothing) {
    setUpPage({"0"});
    clickCell(1, 4);
    // Row 1 is the last row, so Enter closes the editor and the click below starts with none open.
    editor->txtEdit->pressKey(13);
    ASSERT_FALSE(editor->txtEdit->Visible());
    const auto& header = editor->lvwConfig->ColumnHeaders().Item(4);
    // The point lies within the kVp column but below the only row, so only the missing row can
    // keep the editor shut.
    editor->lvwConfig->click(forms::leftButton, 0, static_cast<float>(header.Left() + 100), 1800);
    EXPECT_FALSE(editor->txtEdit->Visible());
}

TEST_P(ExposureList, LockingClosesTheEditorsAndHoldsTheBoxes) {
    setUpPage({"0", "0"});
    clickCell(1, 4);
    seam->Locked(true);
    EXPECT_FALSE(editor->txtEdit->Visible());
    takeEvents();
    // An x of 30 lies inside the box zone, so without the lock this click would toggle the tick
    // and raise an event.
    clickCell(2, 1, forms::leftButton, 30);
    EXPECT_EQ(seam->GetValue(2, 1), "0");
    clickCell(2, 4);
    EXPECT_FALSE(editor->txtEdit->Visible());
    EXPECT_TRUE(takeEvents().empty());
}

TEST_P(ExposureList, AddedFiltrationsFirstRow) {
    seam->Add_Columns(2, "Added mm Al", HalvexText("22548::Added mm Al"));
    for (int i = 0; i < 3; ++i) {
        pressToolbar("pluss");
    }
    // New rows start at 3.3 in this column, so the values are set by hand: 0, 1.5, 0. Removing row
    // 1 would then leave 1.5 in first place.
    seam->SetValue(1, 2, "0");
    seam->SetValue(2, 2, local("1.5"));
    seam->SetValue(3, 2, "0");
    takeEvents();
    editor->lvwConfig->ListItems().Item(1).Selected(true);
    // The answer has to be waiting before the button is pressed, because the message opens during
    // the press. Afterwards two rows are left and the first reads 0 instead of 1.5.
    op->answerMessageBox(forms::answerOK, "First exposure must be 0 mm Al.");
    pressToolbar("del");
    EXPECT_EQ(cell(1, 2), "0");
    EXPECT_EQ(seam->pNoOfExposures(), 2);
    // Its first row opens no editor.
    clickCell(1, 2);
    EXPECT_FALSE(editor->txtEdit->Visible());
}

}  // namespace
}  // namespace testlib
