// The configuration editors under a person's mouse and keyboard, through the renderer.
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include <automation/array.h>
#include <forms/FontMetric.h>
#include <host/TestGuideConfig.h>

#include "gui_fixture.h"
#include "testlib/MLanguageID.h"
#include "testlib/XFlexGrid.h"
#include "testlib/XImportWaveform.h"
#include "testlib/XTestGuideSettings.h"

namespace gui::testing {
namespace {

// Cuts the fraction off, since QPoint takes whole pixels: 7.9 becomes 7. Callers add edges and
// halves in twips first, so each coordinate loses a fraction only once.
int px(double twips) {
    return static_cast<int>(forms::twipsToPixels(twips));
}

automation::Array<std::string> texts(std::vector<std::string> values) {
    return automation::Array<std::string>::fromVector(std::move(values));
}

class EditorsTest : public GuiTest {
  protected:
    // Puts one control, made from its progId, on a new form and pumps so that the views catch up
    // with it. The form is 480 twips wider and 840 higher than the control, which leaves room
    // around the 120 twip offset. The result is null when the control made is not an Editor, so
    // each test asserts it before use.
    template <typename Editor>
    std::shared_ptr<Editor> show(const char* progId, double width, double height) {
        form = std::make_shared<forms::Form>("frmPage");
        form->Move(0, 0, width + 480, height + 840);
        auto control = form->Controls().Add(progId, "editor");
        control->Move(120, 120, width, height);
        control->Visible(true);
        form->Show();
        pump();
        return std::dynamic_pointer_cast<Editor>(control);
    }
    // Kept here because show returns only the control, while the tests still need its form for
    // widgetOf and Unload.
    std::shared_ptr<forms::Form> form;
    std::vector<std::string> events;
};

TEST_F(EditorsTest, APersonTypesIntoAListCellAndAddsARow) {
    auto list = show<testlib::XImportWaveform>("OvantHalvexTest.XImportWaveform", 6000, 2175);
    ASSERT_TRUE(list);
    list->SetWidth(5600);
    list->pNoOfExposures(2);
    list->SetItem(1, texts({"1", "0"}), true);
    list->Add_Columns(2, "kVp", testlib::HalvexText("22524::kVp"));
    list->SetItem(2, texts({"80", "90"}));
    list->ItemClickEvent.connect([this](std::uint8_t row, std::uint8_t column) {
        events.push_back("ItemClickEvent " + std::to_string(row) + " " + std::to_string(column));
    });

    QWidget& widget = *widgetOf(*form, *list->lvwConfig);
    const auto& header = list->lvwConfig->ColumnHeaders().Item(2);
    const auto& item = list->lvwConfig->ListItems().Item(2);
    QTest::mouseClick(
        &widget, Qt::LeftButton, {},
        QPoint(px(header.Left() + header.Width() / 2), px(item.Top() + item.Height() / 2)));
    pump();
    // Checked before widgetOf is asked for the box: its result is dereferenced at once, and it is
    // null for a control without a view.
    ASSERT_TRUE(list->txtEdit->Visible());
    QWidget& box = *widgetOf(*form, *list->txtEdit);
    QTest::keyClicks(&box, "85");
    pump();
    // The second text of item 2 was "90", so the typed text must replace it and not be added to
    // it.
    EXPECT_EQ(list->GetValue(2, 2), "85");
    // Calling back() on an empty vector is undefined, so the test has to stop here if no click was
    // reported.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "ItemClickEvent 2 2");

    // The add image adds a row.
    QWidget& bar = *widgetOf(*form, *list->tbrShock);
    const auto rects = list->tbrShock->buttonRects(list->tbrShock->Width());
    ASSERT_FALSE(rects.empty());
    QTest::mouseClick(
        &bar, Qt::LeftButton, {},
        QPoint(px(rects[0].left + rects[0].width / 2), px(rects[0].top + rects[0].height / 2)));
    pump();
    EXPECT_EQ(list->pNoOfExposures(), 3);
    EXPECT_EQ(list->lvwConfig->ListItems().Count(), 3);
    forms::Unload(*form);
}

TEST_F(EditorsTest, AClickInTheGridsImportZone) {
    auto grid = show<testlib::XFlexGrid>("OvantHalvexTest.XFlexGrid", 5000, 2175);
    ASSERT_TRUE(grid);
    grid->Initialize();
    grid->pNoOfExposures(2);
    grid->Add_Columns(4, "Set mA", "", 900);
    grid->SetItem(1, texts({"1", "0"}), true);
    grid->ItemClickEvent.connect([this](std::uint8_t row, std::uint8_t column) {
        events.push_back("ItemClickEvent " + std::to_string(row) + " " + std::to_string(column));
    });
    QWidget& widget = *widgetOf(*form, *grid->MSFlexGrid1);
    const forms::CellRect cell = grid->MSFlexGrid1->cellRect(2, 0);
    // 120 twips in from the cell's left edge is 8 pixels at 15 twips each; the middle of the cell
    // would not test the zone at that side.
    QTest::mouseClick(&widget, Qt::LeftButton, {},
                      QPoint(px(cell.left + 120), px(cell.top + cell.height / 2)));
    pump();
    // The whole log is compared, so one click must raise exactly one event. The grid counts
    // columns from 0 and the event from 1: cell (2, 0) is reported as "2 1".
    EXPECT_EQ(events, (std::vector<std::string>{"ItemClickEvent 2 1"}));
    forms::Unload(*form);
}

TEST_F(EditorsTest, TheTestGuideItemsShowTheirBoxesTickedOrNot) {
    auto editor =
        show<testlib::XTestGuideSettings>("OvantHalvexTest.XTestGuideSettings", 2295, 960);
    ASSERT_TRUE(editor);
    auto flags = std::make_shared<host::TestGuideConfig>();
    flags->Flags(1);
    editor->Initialize(flags);
    // widgetOf pumps before it looks, so the widget has caught up with Initialize. A missing view
    // and a widget of another class both give null here.
    auto* list = dynamic_cast<QListWidget*>(widgetOf(*form, *editor->lstSettings));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->data(Qt::CheckStateRole), QVariant(Qt::Checked));
    EXPECT_EQ(list->item(1)->data(Qt::CheckStateRole), QVariant(Qt::Unchecked));
    forms::Unload(*form);
}

// As small as the survey configuration page packs it at its least height, the list still
// shows both items whole, with no bar to scroll sideways.
TEST_F(EditorsTest, TheTestGuideItemsShowWholeInTheLeastRoomAPageGivesThem) {
    auto editor =
        show<testlib::XTestGuideSettings>("OvantHalvexTest.XTestGuideSettings", 1800, 540);
    ASSERT_TRUE(editor);
    editor->Initialize(std::make_shared<host::TestGuideConfig>());
    auto* list = dynamic_cast<QListWidget*>(widgetOf(*form, *editor->lstSettings));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    // QRect::bottom is the last row inside the rectangle, so an item that just fits ends at height
    // - 1: a viewport 30 pixels high has rows 0 to 29.
    EXPECT_LE(list->visualItemRect(list->item(1)).bottom(), list->viewport()->height() - 1);
    forms::Unload(*form);
}

}  // namespace
}  // namespace gui::testing
