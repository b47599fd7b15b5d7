// The linearity page's exposure grid: exposures added and removed, boxes the page toggles,
// the click zones, and the focal spot and Set mA cells edited in place.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <forms/Desktop.h>

#include "editor_fixture.h"
#include "testlib/ConfigEditors.h"
#include "testlib/MLanguageID.h"
#include "testlib/XFlexGrid.h"

namespace testlib {
namespace {

using testing::Events;

using automation::testing::texts;

class ExposureGrid : public testing::LocaleEditorTest<XFlexGrid> {
  protected:
    void SetUp() override {
        create("OvantHalvexTest.XFlexGrid", "XImportWaveform1", 5000, 2175);
        seam = editor.get();
        // The page toggles the boxes it is told of.
        seam->ItemClickEvent.connect([this](std::uint8_t row, std::uint8_t column) {
            if (column <= 2) {
                const bool on = seam->GetValue(row, column) == "1";
                seam->SetValue(row, column, on ? "0" : "1", true);
            }
        });
    }
    // As the linearity page sets it up.
    void setUpPage(std::uint8_t count, const char* generator = "Set mA") {
        seam->Initialize();
        seam->SetWidth(4500);
        seam->pMiniNoOfExposures(1);
        seam->pNoOfExposures(count);
        seam->Add_Columns(2, "Adjacent", "Adjacent", 900);
        seam->Add_Columns(3, "Focal Spot Size", "Focal Spot Size", 1200);
        seam->Add_Columns(4, generator, "", 900);
        std::vector<std::string> flags, fss, values;
        for (int i = 0; i < count; ++i) {
            flags.push_back(i % 2 == 0 ? "1" : "0");
            fss.push_back(i == 1 ? "0" : "1");
            values.push_back(std::to_string(10 * (i + 1)));
        }
        seam->SetItem(1, texts(flags), true);
        seam->SetItem(2, texts(flags), true);
        seam->SetItem(3, texts(fss));
        seam->SetItem(4, texts(values));
        takeEvents();
    }
    forms::FlexGrid& grid() { return *editor->MSFlexGrid1; }
    forms::PicturePtr picture(int row, int col) { return grid().cellFormat(row, col).picture; }
    forms::PicturePtr box(bool ticked) {
        return editor->ImageList1->ListImages().Item(ticked ? "ticked" : "empty").Picture();
    }
    void clickAt(int row, int col, double dx, std::int16_t button = forms::leftButton) {
        const forms::CellRect cell = grid().cellRect(row, col);
        grid().click(button, 0, static_cast<float>(cell.left + dx),
                     static_cast<float>(cell.top + cell.height / 2));
    }
    void clickCell(int row, int col) { clickAt(row, col, grid().cellRect(row, col).width / 2); }

    ExposureGridEditor* seam = nullptr;
};
AUTOMATION_UNDER_BOTH_LOCALES(ExposureGrid);

TEST_P(ExposureGrid, LoadedFromThePage) {
    setUpPage(3);
    EXPECT_EQ(grid().Rows(), 4);
    EXPECT_EQ(grid().TextMatrix(0, 0), "Import Waveform");
    EXPECT_EQ(grid().TextMatrix(0, 3), "Set mA");
    EXPECT_EQ(grid().TextMatrix(2, 0), "      Exposure #2");
    EXPECT_EQ(grid().TextMatrix(2, 2), "Small");
    EXPECT_EQ(picture(1, 0), box(true));
    EXPECT_EQ(picture(2, 0), box(false));
    EXPECT_EQ(picture(1, 1), nullptr);  // the first exposure has no adjacent box
    EXPECT_EQ(picture(3, 1), box(true));
    EXPECT_EQ(seam->GetValue(1, 2), "0");
    EXPECT_EQ(seam->GetValue(3, 2), "1");
    EXPECT_EQ(seam->GetValue(2, 3), "0");
    EXPECT_EQ(seam->GetValue(2, 4), "20");
    EXPECT_EQ(seam->GetValue(9, 1), "");

    automation::Array<std::string> column;
    seam->GetItem(4, column);
    ASSERT_EQ(column.UBound(), 2);
    EXPECT_EQ(column(2), "30");
    seam->GetItem(5, column);
    EXPECT_EQ(column.UBound(), 2);
    EXPECT_EQ(column(0), "");
    seam->pNoOfExposures(0);
    auto kept = texts({"x"});
    seam->GetItem(1, kept);
    EXPECT_EQ(kept(0), "x");
}

TEST_P(ExposureGrid, SetValueWritesWhatTheOthersRead) {
    setUpPage(2);
    seam->SetValue(1, 3, "0", false);
    EXPECT_EQ(seam->GetValue(1, 3), "0");
    EXPECT_EQ(grid().TextMatrix(1, 2), "Small");
    seam->SetValue(2, 4, local("12.5"), false);
    EXPECT_EQ(seam->GetValue(2, 4), local("12.5"));
    seam->SetValue(1, 2, "1", true);  // no box for the first exposure
    EXPECT_EQ(seam->GetValue(1, 2), "0");
    EXPECT_EQ(picture(1, 1), nullptr);
    seam->SetValue(2, 2, "0", true);
    EXPECT_EQ(picture(2, 1), box(false));
    EXPECT_EQ(grid().cellFormat(2, 1).pictureAlignment, forms::cellCenterCenter);
    seam->SetValue(200, 1, "1", true);  // beyond the exposures: nothing
    EXPECT_EQ(grid().Rows(), 3);
}

TEST_P(ExposureGrid, ANewExposure) {
    setUpPage(1);
    editor->tbrShock->clickButton("pluss");
    EXPECT_EQ(takeEvents(), (Events{"AddRow", "ButtonClickEvent"}));
    EXPECT_EQ(seam->pNoOfExposures(), 2);
    EXPECT_EQ(grid().TextMatrix(2, 0), "      Exposure #2");
    EXPECT_EQ(picture(2, 0), box(false));
    EXPECT_EQ(picture(2, 1), box(false));
    EXPECT_EQ(grid().cellFormat(2, 1).pictureAlignment, forms::cellCenterBottom);
    EXPECT_EQ(grid().TextMatrix(2, 2), "Large");
    EXPECT_EQ(grid().TextMatrix(2, 3), "100");
    EXPECT_EQ(seam->GetValue(2, 1), "0");
    EXPECT_EQ(seam->GetValue(2, 3), "1");

    seam->Add_Columns(4, "Set mAs", "", 900);
    editor->tbrShock->clickButton("pluss");
    EXPECT_EQ(grid().TextMatrix(3, 3), "10");
}

TEST_P(ExposureGrid, RemovingTheFirstExposure) {
    setUpPage(3);
    clickCell(1, 3);
    editor->tbrShock->clickButton("del");
    EXPECT_EQ(takeEvents(), (Events{"DeleteRow 1", "ButtonClickEvent"}));
    EXPECT_EQ(seam->pNoOfExposures(), 2);
    EXPECT_EQ(grid().Rows(), 3);
    EXPECT_EQ(grid().TextMatrix(1, 0), "      Exposure #1");
    EXPECT_EQ(grid().TextMatrix(1, 3), "20");
    EXPECT_EQ(grid().TextMatrix(1, 2), "Small");
    EXPECT_EQ(seam->GetValue(1, 1), "0");  // the old second one's
    EXPECT_EQ(seam->GetValue(1, 3), "0");
    EXPECT_EQ(picture(1, 1), nullptr);
    EXPECT_EQ(seam->GetValue(1, 2), "0");
    EXPECT_EQ(seam->GetValue(2, 2), "1");
    EXPECT_FALSE(editor->txtEdit->Visible());
}

TEST_P(ExposureGrid, RemovingWithTheHeaderCurrentAndAtTheLimits) {
    setUpPage(3);
    grid().Row(0);
    editor->tbrShock->clickButton("del");
    EXPECT_EQ(takeEvents(), (Events{"DeleteRow 3", "ButtonClickEvent"}));
    editor->tbrShock->clickButton("del");
    takeEvents();
    // At the minimum: nothing but the click.
    EXPECT_FALSE(editor->tbrShock->Buttons().Item("del").Enabled());
    editor->tbrShock->ButtonClick.raise(editor->tbrShock->Buttons().Item("del"));
    EXPECT_EQ(takeEvents(), (Events{"ButtonClickEvent"}));
    // Down to none when the minimum allows: the header stays.
    seam->pMiniNoOfExposures(0);
    editor->tbrShock->ButtonClick.raise(editor->tbrShock->Buttons().Item("del"));
    EXPECT_EQ(seam->pNoOfExposures(), 0);
    EXPECT_EQ(grid().Rows(), 1);
    // Thirty at most; a stored grid may hold more, up to 255, and adds nothing either.
    for (const std::uint8_t count : {30, 31, 255}) {
        seam->pNoOfExposures(count);
        EXPECT_FALSE(editor->tbrShock->Buttons().Item("pluss").Enabled()) << int{count};
        EXPECT_TRUE(editor->tbrShock->Buttons().Item("del").Enabled()) << int{count};
        takeEvents();
        editor->tbrShock->clickButton("pluss");  // disabled: a person cannot press it
        EXPECT_TRUE(takeEvents().empty()) << int{count};
        editor->tbrShock->ButtonClick.raise(editor->tbrShock->Buttons().Item("pluss"));
        EXPECT_EQ(takeEvents(), (Events{"ButtonClickEvent"}));
        EXPECT_EQ(seam->pNoOfExposures(), count);
    }
}

TEST_P(ExposureGrid, ClickZones) {
    setUpPage(3);
    const struct {
        double x;
        Events events;
    } cases[] = {{44, {}}, {45, {"ItemClickEvent 2 1"}}, {225, {"ItemClickEvent 2 1"}}, {226, {}}};
    for (const auto& c : cases) {
        clickAt(2, 0, c.x);
        EXPECT_EQ(takeEvents(), c.events) << c.x;
    }
    EXPECT_EQ(seam->GetValue(2, 1), "0");  // toggled twice by the page
    // The adjacent box: its middle ± 90; the first exposure's cell only hides the editors.
    const double middle = std::floor(grid().cellRect(3, 1).width / 2);
    clickAt(3, 1, middle + 90);
    clickAt(3, 1, middle + 91);
    EXPECT_EQ(takeEvents(), (Events{"ItemClickEvent 3 2"}));
    EXPECT_EQ(seam->GetValue(3, 2), "0");
    clickCell(1, 1);
    EXPECT_TRUE(takeEvents().empty());
    // Zones follow the cells as drawn when the grid is scrolled sideways.
    seam->SetWidth(1500);
    grid().LeftCol(1);
    clickAt(2, 1, middle);
    EXPECT_EQ(takeEvents(), (Events{"ItemClickEvent 2 2"}));
    // Space toggles the current row's import box; locked, nothing.
    grid().pressKey(32);
    EXPECT_EQ(takeEvents(), (Events{"ItemClickEvent 2 1"}));
    seam->Locked(true);
    grid().pressKey(32);
    clickAt(2, 1, middle);
    EXPECT_TRUE(takeEvents().empty());
}

TEST_P(ExposureGrid, TypingASetValue) {
    setUpPage(2);
    clickCell(1, 3);
    auto& box = *editor->txtEdit;
    ASSERT_TRUE(box.Visible());
    EXPECT_TRUE(box.hasFocus());
    EXPECT_EQ(box.Text(), "10");
    EXPECT_EQ(box.Left(), grid().Left() + grid().cellRect(1, 3).left + 20);
    box.typeText("a -,1" + local("."));
    EXPECT_EQ(box.Text(), comma() ? ",1," : "1.");
    EXPECT_EQ(grid().TextMatrix(1, 3), box.Text());
    EXPECT_EQ(takeEvents().back(), "ItemClickEvent 1 4");
    // Past the cell's seven characters each key is refused and told by the bell.
    box.SelStart(0);
    box.SelLength(10);
    const auto bells = forms::bellsRung();
    box.typeText("123456789");
    EXPECT_EQ(grid().TextMatrix(1, 3), "1234567");
    EXPECT_EQ(forms::bellsRung(), bells + 2);
    box.pressKey(13);
    EXPECT_TRUE(box.Visible());
    EXPECT_EQ(box.Text(), "20");
    box.pressKey(13);
    EXPECT_FALSE(box.Visible());
    takeEvents();
    // The focal spot list opens over its cell without a pick; a pick is told.
    clickCell(2, 2);
    EXPECT_TRUE(editor->cboFSS->Visible());
    EXPECT_EQ(editor->cboFSS->Text(), "Small");
    EXPECT_TRUE(takeEvents().empty());
    editor->cboFSS->chooseItem(0);
    EXPECT_EQ(takeEvents(), (Events{"FSSClick 2 3 1"}));
    EXPECT_EQ(seam->GetValue(2, 3), "1");
    // The grid scrolls: the editors close.
    grid().operatorScroll(1, 0);
    EXPECT_FALSE(editor->cboFSS->Visible());
}

// Escape cancels the edit of the cell under edit alone: the cell gets back what it held when
// its editor opened, the page is told as of an edit, the grid has the focus again.
TEST_P(ExposureGrid, EscapeCancelsTheCellsEditAlone) {
    setUpPage(2);
    auto& box = *editor->txtEdit;
    clickCell(2, 3);
    box.SelStart(0);
    box.SelLength(10);
    box.typeText("25");
    box.pressKey(13);  // the last exposure: kept, closed
    clickCell(1, 3);
    box.SelStart(0);
    box.SelLength(10);
    box.typeText("15");
    takeEvents();
    box.pressKey(forms::keyEscape);
    EXPECT_FALSE(box.Visible());
    EXPECT_TRUE(grid().hasFocus());
    EXPECT_EQ(seam->GetValue(1, 4), "10");
    EXPECT_EQ(seam->GetValue(2, 4), "25");
    EXPECT_EQ(takeEvents(), (Events{"ItemClickEvent 1 4"}));

    clickCell(1, 2);
    editor->cboFSS->chooseItem(1);
    EXPECT_EQ(seam->GetValue(1, 3), "0");
    takeEvents();
    editor->cboFSS->pressKey(forms::keyEscape);
    EXPECT_FALSE(editor->cboFSS->Visible());
    EXPECT_TRUE(grid().hasFocus());
    EXPECT_EQ(seam->GetValue(1, 3), "1");
    EXPECT_EQ(takeEvents(), (Events{"FSSClick 1 3 1"}));
}

// By the keys alone: Enter on a row's mark moves down a row; Enter or F2 on a Set mA or focal
// spot cell opens its editor, as a click does; Enter past the last exposure closes the editor
// and leaves the keys with the grid. The window's Default button never sees Enter.
TEST_P(ExposureGrid, TheKeysMoveAndEditAsAClickDoes) {
    setUpPage(2);
    auto& g = grid();
    g.SetFocus();
    g.Row(1);
    g.Col(0);
    g.pressKey(forms::keyReturn);
    EXPECT_EQ(g.Row(), 2);
    EXPECT_FALSE(editor->txtEdit->Visible());
    g.pressKey(forms::keyUp);
    for (int i = 0; i < 3; ++i) {
        g.pressKey(forms::keyRight);
    }
    ASSERT_EQ(g.Col(), 3);
    auto& box = *editor->txtEdit;
    for (const std::int16_t key : {forms::keyReturn, forms::keyF2}) {
        g.Row(1);
        g.pressKey(key);
        ASSERT_TRUE(box.Visible()) << key;
        EXPECT_TRUE(box.hasFocus());
        EXPECT_EQ(box.Text(), "10");
        box.pressKey(forms::keyEscape);
    }
    g.pressKey(forms::keyReturn);
    box.typeText("15\r");
    EXPECT_EQ(box.Text(), "20");
    box.typeText("25\r");
    EXPECT_FALSE(box.Visible());
    EXPECT_TRUE(g.hasFocus());
    EXPECT_EQ(seam->GetValue(1, 4), "15");
    EXPECT_EQ(seam->GetValue(2, 4), "25");
    g.pressKey(forms::keyLeft);
    g.pressKey(forms::keyF2);
    EXPECT_TRUE(editor->cboFSS->Visible());
    EXPECT_TRUE(editor->cboFSS->hasFocus());
}

TEST_P(ExposureGrid, TheWheelTurnsPages) {
    setUpPage(20);
    seam->SetWidth(4500);
    editor->MSFlexGrid1->Height(1000);  // four rows a page
    grid().turnWheel(-120);
    EXPECT_EQ(grid().TopRow(), 5);
    grid().turnWheel(120);
    EXPECT_EQ(grid().TopRow(), 1);
}

}  // namespace
}  // namespace testlib
