// The survey view in a window: a person's click at the drawn centre of a page-grid cell makes
// that cell current and lays the editor exactly on it, as the operator's scripted click does.
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QWheelEvent>

#include <forms/Form.h>

#include "../../testlib/views/tests/view_fakes.h"
#include "Convert.h"
#include "gui_fixture.h"
#include "testlib/CConfigMQSA.h"
#include "testlib/CResultMQSA.h"
#include "testlib/XResultMQSA.h"

namespace gui {
namespace {

using testing::GuiTest;

struct Placed {
    std::int32_t row;
    std::int32_t col;
    double left;
    double top;
    double width;
    double height;
    bool operator==(const Placed&) const = default;
};

// The survey view of a new survey, bound, on a form.
class SurveyView : public GuiTest {
  protected:
    void SetUp() override {
        result->Initialize(config);
        form->Move(0, 0, 16000, 8000);
        form->adopt(view, "irvResult", -1, nullptr);
        view->Move(120, 120, 15000, 6000);
        view->Initialize(true,
                         std::make_shared<testlib::fakes::FakeTestElement>(1300, result, config));
    }

    std::shared_ptr<testlib::CConfigMQSA> config = std::make_shared<testlib::CConfigMQSA>();
    std::shared_ptr<testlib::CResultMQSA> result = std::make_shared<testlib::CResultMQSA>();
    std::shared_ptr<forms::Form> form = std::make_shared<forms::Form>("Survey");
    std::shared_ptr<testlib::XResultMQSA> view = std::make_shared<testlib::XResultMQSA>();
};

TEST_F(SurveyView, APersonsClickOnASurveyCellEqualsTheScriptedClick) {
    view->lstMQSA->ListIndex(3);
    form->Show();
    auto& grid = *view->flxDeviation2;
    grid.TopRow(1);  // scrolled: the drawn place is the one that counts
    QWidget* widget = widgetOf(*form, grid);
    ASSERT_NE(widget, nullptr);
    auto placed = [&] {
        const auto& e = *view->txtEdit;
        return Placed{grid.Row(), grid.Col(), e.Left(), e.Top(), e.Width(), e.Height()};
    };
    for (const auto& [row, col] : {std::pair{3, 2}, std::pair{7, 5}}) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
        const forms::CellRect cell = grid.cellRect(row, col);
        QTest::mouseClick(widget, Qt::LeftButton, {},
                          QPoint(px(cell.left + cell.width / 2), px(cell.top + cell.height / 2)));
        pump();
        const Placed byPerson = placed();
        EXPECT_EQ(byPerson.row, row);
        EXPECT_EQ(byPerson.col, col);
        EXPECT_TRUE(view->txtEdit->Visible());
        EXPECT_DOUBLE_EQ(byPerson.width, grid.CellWidth());

        grid.Row(0), grid.Col(0);  // elsewhere, then the operator's click at the centre
        const forms::CellRect again = grid.cellRect(row, col);
        grid.click(forms::leftButton, 0, static_cast<float>(again.left + again.width / 2),
                   static_cast<float>(again.top + again.height / 2));
        EXPECT_EQ(placed(), byPerson);
    }

    // The wheel over the clicked grid pages it; over the editor it hides the editor.
    view->lstMQSA->ListIndex(6);
    auto& cassettes = *view->flxSmallCassettes;
    QWidget* cassettesWidget = widgetOf(*form, cassettes);
    const forms::CellRect cell = cassettes.cellRect(2, 3);
    const QPoint centre(px(cell.left + cell.width / 2), px(cell.top + cell.height / 2));
    QTest::mouseClick(cassettesWidget, Qt::LeftButton, {}, centre);
    pump();
    ASSERT_TRUE(view->txtEdit->Visible());
    QWidget* editor = widgetOf(*form, *view->txtEdit);
    ASSERT_NE(editor, nullptr);
    QWheelEvent overEditor(QPointF(2, 2), editor->mapToGlobal(QPointF(2, 2)), QPoint(),
                           QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(editor, &overEditor);
    pump();
    EXPECT_FALSE(view->txtEdit->Visible());
    EXPECT_EQ(cassettes.TopRow(), 0);
    QWheelEvent overGrid(QPointF(centre), cassettesWidget->mapToGlobal(QPointF(centre)), QPoint(),
                         QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(cassettesWidget, &overGrid);
    pump();
    const auto shown = static_cast<std::int32_t>(cassettes.Height() / cassettes.RowHeight(0));
    EXPECT_EQ(cassettes.TopRow(), shown);
    forms::Unload(*form);
}

// The page list keeps its designed width: every page name shows whole, or, too long for it, is
// cut at its edge with its tip showing it whole.
TEST_F(SurveyView, EveryPageNameReadsWholeInTheListOrItsTip) {
    form->Show();
    auto* list = qobject_cast<QListWidget*>(widgetOf(*form, *view->lstMQSA));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 10);
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem& item = *list->item(i);
        const int room = list->viewport()->width();
        if (list->fontMetrics().horizontalAdvance(item.text()) + 3 > room) {
            EXPECT_EQ(item.toolTip().toStdString(), item.text().toStdString());
        } else {
            EXPECT_TRUE(item.toolTip().isEmpty()) << item.text().toStdString();
        }
    }
    // Narrower, the long names are cut and tell themselves whole.
    view->lstMQSA->Width(900);
    pump();
    EXPECT_EQ(list->item(2)->toolTip(), list->item(2)->text());
    EXPECT_EQ(list->item(5)->toolTip(), "") << "AEC still shows whole";
    forms::Unload(*form);
}

}  // namespace
}  // namespace gui
