// The survey configuration page drawn by the renderer: a person's click at the drawn centre
// of a set-up cell opens the editor on that cell's drawn rectangle.
#include <QTest>

#include <forms/FlexGrid.h>
#include <forms/TextBox.h>
#include <forms/UserControl.h>
#include <host/ICustomControl.h>

#include "Convert.h"
#include "gui_fixture.h"

namespace gui {
namespace {

using testing::GuiTest;

// Follows one click through the whole chain: the grid's own cell geometry gives the point, the
// click selects the cell and shows the shared text box over it, and typed keys end up in the
// grid's text.
TEST_F(GuiTest, ASurveySetUpCellClickedByAPersonGetsTheEditorOnIt) {
    auto form = std::make_shared<forms::Form>("FMQSAConfig");
    form->Move(0, 0, 12000, 4500);
    const auto page = form->Controls().Add("OvantHalvexTest.XMQSAConfig", "isc");
    ASSERT_TRUE(page);
    page->Move(0, 0, 11880, 4020);
    page->Visible(true);
    const auto custom = automation::castObject<host::ICustomControl>(page->object());
    ASSERT_TRUE(custom);
    custom->Initialize(
        automation::Variant(automation::createObject("OvantHalvexTest.CConfigMQSA")));
    form->Show();
    auto& grid = dynamic_cast<forms::FlexGrid&>(page->Controls().Item("flxDeviation2"));
    auto& editor = dynamic_cast<forms::TextBox&>(page->Controls().Item("txtEdit"));
    QWidget* gridWidget = widgetOf(*form, grid);
    ASSERT_NE(gridWidget, nullptr);

    // The rectangle is in the forms' units and relative to the grid, so px() converts it before it
    // is used as a widget position.
    const forms::CellRect cell = grid.cellRect(1, 3);
    QTest::mouseClick(gridWidget, Qt::LeftButton, {},
                      QPoint(px(cell.left + cell.width / 2), px(cell.top + cell.height / 2)));
    pump();
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 3);
    ASSERT_TRUE(editor.Visible());
    QWidget* editorWidget = widgetOf(*form, editor);
    ASSERT_NE(editorWidget, nullptr);
    EXPECT_TRUE(editorWidget->isVisible());
    // Both corners are taken to global coordinates because each widget's positions are relative to
    // itself. One pixel of difference is allowed, as converting positions and sizes to whole
    // pixels can round differently.
    const QPoint drawnCell = gridWidget->mapToGlobal(QPoint(px(cell.left), px(cell.top)));
    const QPoint drawnEditor = editorWidget->mapToGlobal(QPoint(0, 0));
    EXPECT_LE(std::abs(drawnEditor.x() - drawnCell.x()), 1);
    EXPECT_LE(std::abs(drawnEditor.y() - drawnCell.y()), 1);
    EXPECT_LE(std::abs(editorWidget->width() - px(cell.width)), 1);
    EXPECT_LE(std::abs(editorWidget->height() - px(cell.height)), 1);
    // Typing there reaches the cell.
    QTest::keyClicks(editorWidget, "30x40");
    pump();
    // No Enter or change of focus is sent first, so the typed text must reach the cell while the
    // editor is still open.
    EXPECT_EQ(grid.TextMatrix(1, 3), "30x40");
    forms::Unload(*form);
}

}  // namespace
}  // namespace gui
