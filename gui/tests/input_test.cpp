// A person's clicks and keys as the window system delivers them: a click to the window at a
// point, where Qt gives it to the widget under the pointer (a scrolled widget's viewport), and
// keys to the window, where Qt gives them to the widget with the focus. Each reaches the model
// of the control the person sees there.
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>

#include <forms/ComboBox.h>
#include <forms/CommandButton.h>
#include <forms/FlexGrid.h>
#include <forms/ListBox.h>
#include <forms/ListView.h>
#include <forms/SurveyGrid.h>
#include <forms/TextBox.h>

#include "Convert.h"
#include "gui_fixture.h"

namespace gui {
namespace {

using testing::GuiTest;
using namespace forms;

class InputForm : public Form {
  public:
    InputForm() : Form("InputForm") { Move(0, 0, 9000, 7000); }
    // The control the person works on; another one holds the focus before.
    std::shared_ptr<CommandButton> cmdOther = add<CommandButton>("cmdOther");
};

// A left click at a point of a widget, delivered to its window as the window system does.
void clickThere(QWidget& widget, QPoint at) {
    QWidget* window = widget.window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget.mapTo(window, at));
}

// A key pressed while the widget's window is active.
void pressThere(QWidget& widget, Qt::Key key) {
    QTest::keyClick(widget.window()->windowHandle(), key);
}

// Characters typed while the widget's window is active.
void typeThere(QWidget& widget, const char* text) {
    for (const char* c = text; *c != 0; ++c) {
        QTest::keyClick(widget.window()->windowHandle(), *c);
    }
}

// Where a list box's item is drawn, in the list widget's coordinates.
QPoint itemCentre(QWidget& widget, int item) {
    auto& list = static_cast<QListWidget&>(widget);
    return list.viewport()->mapTo(&list, list.visualItemRect(list.item(item)).center());
}

struct InputCase {
    const char* what;
    // Makes the control (named "ctl") on the form.
    std::function<void(InputForm&)> build;
    // What the person does to the drawn widget, once it shows what the model holds.
    std::function<void(InputForm&, QWidget&)> person;
    // What the model must show afterwards.
    std::function<void(InputForm&)> check;
    // Sets the control up once it is shown (none: as built).
    std::function<void(InputForm&)> setUp = {};
};

template <typename T>
T& ctl(InputForm& f) {
    return dynamic_cast<T&>(f.Controls().Item(automation::Variant("ctl")));
}

void threeItems(ListBox& list) {
    list.Move(150, 600, 2400, 1500);
    for (const char* item : {"Halvex Settings", "Tavrin Settings", "Test guide & Print Settings"}) {
        list.AddItem(item);
    }
}

class PersonInputTest : public GuiTest {};

TEST_F(PersonInputTest, AClickReachesTheControlUnderThePointerOfEveryScrolledKind) {
    const std::vector<InputCase> cases = {
        {"a list box chooses the item clicked",
         [](InputForm& f) { threeItems(*f.add<ListBox>("ctl")); },
         [](InputForm&, QWidget& w) { clickThere(w, itemCentre(w, 1)); },
         [](InputForm& f) {
             EXPECT_EQ(ctl<ListBox>(f).ListIndex(), 1);
             EXPECT_TRUE(ctl<ListBox>(f).hasFocus());
         }},
        {"a check-box list ticks the item clicked",
         [](InputForm& f) { threeItems(*f.add<ListBox>("ctl", nullptr, -1, listCheckbox)); },
         [](InputForm&, QWidget& w) { clickThere(w, itemCentre(w, 2)); },
         [](InputForm& f) {
             EXPECT_TRUE(ctl<ListBox>(f).Selected(2));
             EXPECT_FALSE(ctl<ListBox>(f).Selected(1));
         }},
        {"a check-box list scrolled down ticks the item under the pointer",
         [](InputForm& f) {
             auto list = f.add<ListBox>("ctl", nullptr, -1, listCheckbox);
             list->Move(150, 600, 2400, 600);
             for (int i = 0; i < 12; ++i) {
                 list->AddItem("item " + std::to_string(i));
             }
         },
         [](InputForm&, QWidget& w) {
             static_cast<QListWidget&>(w).scrollToItem(static_cast<QListWidget&>(w).item(11));
             clickThere(w, itemCentre(w, 10));
         },
         [](InputForm& f) { EXPECT_TRUE(ctl<ListBox>(f).Selected(10)); }},
        {"a multi-line text box takes the focus",
         [](InputForm& f) {
             auto box = f.add<TextBox>("ctl");
             box->MultiLine(true);
             box->ScrollBars(2);
             box->Move(150, 600, 3000, 1200);
             box->Text("first line\r\nsecond line");
         },
         [](InputForm&, QWidget& w) { clickThere(w, QPoint(40, 20)); },
         [](InputForm& f) { EXPECT_TRUE(ctl<TextBox>(f).hasFocus()); }},
        {"a list view chooses the row clicked",
         [](InputForm& f) {
             auto list = f.add<ListView>("ctl");
             list->Move(150, 600, 4500, 1500);
             list->View(viewReport);
             list->ColumnHeaders().Add({}, {}, "Name", 1500);
             for (int i = 1; i <= 4; ++i) {
                 list->ListItems().Add({}, {}, "row" + std::to_string(i));
             }
         },
         [](InputForm& f, QWidget& w) {
             const ListItem& item = ctl<ListView>(f).ListItems()(3);
             clickThere(w, QPoint(60, px(item.Top() + item.Height() / 2)));
         },
         [](InputForm& f) {
             ASSERT_NE(ctl<ListView>(f).SelectedItem(), nullptr);
             EXPECT_EQ(ctl<ListView>(f).SelectedItem()->Text(), "row3");
         }},
        {"a flex grid makes the cell clicked current",
         [](InputForm& f) {
             auto grid = f.add<FlexGrid>("ctl");
             grid->Move(150, 600, 4500, 1500);
             grid->Rows(6);
             grid->Cols(4);
         },
         [](InputForm& f, QWidget& w) {
             const CellRect cell = ctl<FlexGrid>(f).cellRect(3, 2);
             clickThere(w, QPoint(px(cell.left + cell.width / 2), px(cell.top + cell.height / 2)));
         },
         [](InputForm& f) {
             EXPECT_EQ(ctl<FlexGrid>(f).Row(), 3);
             EXPECT_EQ(ctl<FlexGrid>(f).Col(), 2);
         }},
        {"a survey grid selects the cell clicked",
         [](InputForm& f) {
             auto survey = f.add<SurveyGrid>("ctl");
             survey->Move(150, 600, 4500, 1500);
             survey->AddColumn("a", "A");
             survey->AddColumn("b", "B");
             survey->ColumnWidth("a", 100);
             survey->ColumnWidth("b", 100);
             for (int r = 1; r <= 4; ++r) {
                 survey->CellText(r, 1, "r" + std::to_string(r));
             }
         },
         [](InputForm& f, QWidget& w) {
             const auto& s = ctl<SurveyGrid>(f);
             clickThere(w, QPoint(120, s.headerHeight() + s.RowHeight(1) + s.RowHeight(2) / 2));
         },
         [](InputForm& f) {
             EXPECT_EQ(ctl<SurveyGrid>(f).SelectedRow(), 2);
             EXPECT_EQ(ctl<SurveyGrid>(f).SelectedCol(), 2);
         }},
        {"an editable combo box takes the focus and the keys typed",
         [](InputForm& f) {
             auto combo = f.add<ComboBox>("ctl");
             combo->Move(150, 600, 2400, 315);
             combo->AddItem("Kodak");
         },
         [](InputForm&, QWidget& w) {
             clickThere(w, QPoint(20, w.height() / 2));
             typeThere(w, "Agfa");
         },
         [](InputForm& f) {
             EXPECT_TRUE(ctl<ComboBox>(f).hasFocus());
             EXPECT_EQ(ctl<ComboBox>(f).Text(), "Agfa");
         }},
        {"Space ticks the selected item of a check-box list",
         [](InputForm& f) { threeItems(*f.add<ListBox>("ctl", nullptr, -1, listCheckbox)); },
         [](InputForm&, QWidget& w) { pressThere(w, Qt::Key_Space); },
         [](InputForm& f) {
             EXPECT_TRUE(ctl<ListBox>(f).Selected(1));
             EXPECT_FALSE(ctl<ListBox>(f).Selected(0));
         },
         [](InputForm& f) {
             ctl<ListBox>(f).SetFocus();
             ctl<ListBox>(f).ListIndex(1);
         }},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = std::make_shared<InputForm>();
        c.build(*form);
        form->Show();
        form->cmdOther->SetFocus();
        if (c.setUp) {
            c.setUp(*form);
        }
        QWidget* widget = widgetOf(*form, ctl<VisualControl>(*form));
        ASSERT_NE(widget, nullptr);
        c.person(*form, *widget);
        pump();
        c.check(*form);
        Unload(*form);
    }
    EXPECT_EQ(session->reportedErrors(), 0);
}

}  // namespace
}  // namespace gui
