// A person's action on the drawn widget and the same action through the model's operator
// calls raise the same events; and a click at the drawn centre of a cell hits that cell.
#include <QCalendarWidget>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <functional>

#include <forms/CheckBox.h>
#include <forms/ComboBox.h>
#include <forms/CommandButton.h>
#include <forms/DTPicker.h>
#include <forms/FlexGrid.h>
#include <forms/ListBox.h>
#include <forms/ListView.h>
#include <forms/Menu.h>
#include <forms/OptionButton.h>
#include <forms/SurveyGrid.h>
#include <forms/TabStrip.h>
#include <forms/TextBox.h>
#include <forms/Toolbar.h>
#include <forms/UpDown.h>
#include <forms/UserControl.h>

#include <automation/locale.h>
#include <automation/object.h>
#include <host/ICustomControl.h>

#include "Convert.h"
#include "gui_fixture.h"

namespace gui {
namespace {

using testing::GuiTest;
using namespace forms;

// Drives forms twice, through their Qt widgets and through the model's own calls, and compares
// what comes of it. The main test walks a table: each row builds a form, acts on it one way, then
// builds a second one and acts the other way, with both event logs held against each other. For
// that to mean anything, both halves must start alike and aim at the same point, so widget
// positions are given in pixels and model positions in twips, 15 to the pixel. The later tests
// check a popup menu's choice, the hit cell after scrolling and merging, and typing under a
// decimal-comma locale.
class TestForm : public Form {
  public:
    TestForm() : Form("TestForm") { Move(0, 0, 9000, 7000); }
    template <typename T>
    T& get(const std::string& name) {
        // The cast is to a reference, so a control of another type than T throws std::bad_cast at
        // once instead of handing back a null to be used later.
        return dynamic_cast<T&>(Controls().Item(automation::Variant(name)));
    }
};

// The date picker's calendar opens on a press, which moves the focus first.
void focusThen(VisualControl& control, const std::function<void()>& action) {
    // The model's call does not go through a mouse press, so the focus is moved here by hand to
    // put the focus events in its log too. A control that already has the focus is left alone, as
    // a press on it would raise none.
    if (control.canTakeFocus() && !control.hasFocus()) {
        control.SetFocus();
    }
    action();
}

QPoint centre(const QWidget& w) {
    return w.rect().center();
}

void wheel(QWidget& w, int delta) {
    // The event carries its position twice, in the widget's own coordinates and on the screen, and
    // both must name the same point. The pixel delta stays empty and the turn goes in the angle
    // delta, where -120 is one notch towards the user, scrolling down.
    QWheelEvent event(QPointF(w.rect().center()), w.mapToGlobal(QPointF(w.rect().center())),
                      QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    // sendEvent delivers before it returns and does not take ownership, which is why the event may
    // live on the stack; postEvent would need one from the heap.
    QApplication::sendEvent(&w, &event);
}

// Searches the whole tree below the widget, since a scroll area keeps its bars inside containers
// of its own. The result is null when no bar has that orientation, so the rows that use it need a
// widget with such a bar.
QScrollBar* bar(QWidget& w, Qt::Orientation orientation) {
    for (auto* scroll : w.findChildren<QScrollBar*>()) {
        if (scroll->orientation() == orientation) {
            return scroll;
        }
    }
    return nullptr;
}

// Serves directly as a row's build step: std::function with a void result drops the returned
// reference. The list is 100 pixels high for a header and twelve items, and the scroll and wheel
// rows rely on the content being taller than that.
ListView& fillList(TestForm& f) {
    auto& list = *f.add<ListView>("lvw");
    list.Move(150, 150, 4500, 1500);
    list.View(viewReport);
    list.Checkboxes(true);
    // Each column is 1500 twips, 100 pixels, and the header rows depend on it: a click at x 150
    // falls in the second column, and the divider drag starts at x 100, where the first one ends.
    list.ColumnHeaders().Add({}, {}, "Name", 1500);
    list.ColumnHeaders().Add({}, {}, "Value", 1500);
    for (int i = 1; i <= 12; ++i) {
        auto& item = list.ListItems().Add({}, {}, "item" + std::to_string(i));
        item.SubItems(1, std::to_string(i * 10));
    }
    return list;
}

FlexGrid& fillGrid(TestForm& f) {
    auto& grid = *f.add<FlexGrid>("grd");
    grid.Move(150, 150, 4500, 1500);
    grid.Rows(20);
    grid.Cols(5);
    for (int r = 0; r < 20; ++r) {
        for (int c = 0; c < 5; ++c) {
            // Each text names its own cell, so no two cells are equal and none merge until a test
            // writes the same text into neighbours.
            grid.TextMatrix(r, c, std::to_string(r) + ":" + std::to_string(c));
        }
    }
    return grid;
}

struct ParityRow {
    const char* name;
    // Called once for each of the two forms, so it must give the same state both times. It runs
    // before logging starts, and what it sets is therefore in neither log.
    std::function<void(TestForm&)> build;
    // The widget passed is that of the first control added, or of "optB" if the form has one, or
    // the form's window if it has no controls.
    std::function<void(TestForm&, QWidget&)> person;
    std::function<void(TestForm&)> model;
};

class ParityTest : public GuiTest {};

TEST_F(ParityTest, PersonAndOperatorCallsRaiseTheSameEvents) {
    const std::vector<ParityRow> rows = {
        {"button click",
         [](TestForm& f) { f.add<CommandButton>("cmd")->Move(150, 150, 1500, 450); },
         [](TestForm&, QWidget& w) { QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(50, 15)); },
         [](TestForm& f) {
             auto& c = f.get<CommandButton>("cmd");
             // The same point as the person's click, turned into twips: the button is 1500 by 450
             // twips, 100 by 30 pixels, so (50, 15) is its middle.
             c.click(leftButton, 0, twips(50), twips(15));
         }},
        {"space bar", [](TestForm& f) { f.add<CommandButton>("cmd")->Move(150, 150, 1500, 450); },
         [](TestForm& f, QWidget& w) {
             // Both halves set the focus by the same model call, so its events stand alike in both
             // logs and the key press is what is compared.
             f.get<CommandButton>("cmd").SetFocus();
             QTest::keyClick(&w, Qt::Key_Space);
         },
         [](TestForm& f) {
             f.get<CommandButton>("cmd").SetFocus();
             f.get<CommandButton>("cmd").pressKey(keySpace);
         }},
        {"check box", [](TestForm& f) { f.add<CheckBox>("chk")->Move(150, 150, 1500, 300); },
         [](TestForm&, QWidget& w) { QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(50, 10)); },
         [](TestForm& f) {
             auto& c = f.get<CheckBox>("chk");
             c.click(leftButton, 0, twips(50), twips(10));
         }},
        {"option button",
         [](TestForm& f) {
             f.add<OptionButton>("opt", nullptr, 0)->Move(150, 150, 1500, 300);
             f.add<OptionButton>("optB")->Move(150, 600, 1500, 300);
             // The first button starts chosen, so the click on "optB" has to take the choice away
             // from it, and the events of both buttons come into the comparison.
             f.get<OptionButton>("opt").Value(true);
         },
         [](TestForm&, QWidget& w) { QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(50, 10)); },
         [](TestForm& f) {
             auto& c = f.get<OptionButton>("optB");
             c.click(leftButton, 0, twips(50), twips(10));
         }},
        {"typing with a key filter",
         [](TestForm& f) {
             auto text = f.add<TextBox>("txt");
             text->Move(150, 150, 1500, 300);
             // Digits and one separator only.
             text->KeyPress.connect([](std::int16_t& ascii) {
                 // Setting the code to 0 refuses the character. Of "1.5x" the x is the one
                 // refused, as it is neither a digit nor the point. Backspace arrives as a
                 // character here too and must be let through, or the last key of the row would be
                 // filtered out.
                 if (!(ascii >= '0' && ascii <= '9') && ascii != '.' && ascii != keyBack) {
                     ascii = 0;
                 }
             });
         },
         [](TestForm& f, QWidget& w) {
             f.get<TextBox>("txt").SetFocus();
             QTest::keyClicks(&w, "1.5x");
             QTest::keyClick(&w, Qt::Key_Backspace);
         },
         [](TestForm& f) {
             auto& t = f.get<TextBox>("txt");
             t.SetFocus();
             t.typeText("1.5x");
             t.pressKey(keyBack);
         }},
        {"combo choice",
         [](TestForm& f) {
             auto combo = f.add<ComboBox>("cbo", nullptr, -1, comboDropdownList);
             combo->Move(150, 150, 1500, 300);
             combo->AddItem("one");
             // Counted from zero, this is the item that index 1 picks in both halves. The person's
             // half emits activated, the signal Qt keeps for a user's choice, so the drop-down
             // need not be opened.
             combo->AddItem("two");
         },
         [](TestForm&, QWidget& w) { Q_EMIT static_cast<QComboBox&>(w).activated(1); },
         [](TestForm& f) { f.get<ComboBox>("cbo").chooseItem(1); }},
        {"list choice",
         [](TestForm& f) {
             auto list = f.add<ListBox>("lst");
             list->Move(150, 150, 1500, 1500);
             for (const char* item : {"a", "b", "c"}) {
                 list->AddItem(item);
             }
         },
         [](TestForm&, QWidget& w) {
             auto& list = static_cast<QListWidget&>(w);
             // visualItemRect answers in the viewport's coordinates, but the click is sent to the
             // list itself, whose frame may shift the viewport; mapTo adds that offset.
             const QPoint at =
                 list.viewport()->mapTo(&list, list.visualItemRect(list.item(1)).center());
             QTest::mouseClick(&w, Qt::LeftButton, {}, at);
         },
         [](TestForm& f) {
             auto& l = f.get<ListBox>("lst");
             l.chooseItem(1);
         }},
        {"list-view row", fillList,
         [](TestForm& f, QWidget& w) {
             const ListItem& item = f.get<ListView>("lvw").ListItems()(3);
             // Item places are in twips and counted from 1. An x of 60 pixels lies past the check
             // box and still inside the first column, so the click selects the row without ticking
             // it.
             QTest::mouseClick(&w, Qt::LeftButton, {},
                               QPoint(60, px(item.Top() + item.Height() / 2)));
         },
         [](TestForm& f) {
             auto& l = f.get<ListView>("lvw");
             const ListItem& item = l.ListItems()(3);
             // A mouse hits whole pixels, so the middle is rounded to a pixel and turned back into
             // twips. A middle at 367 twips, say, lies between pixels 24 and 25, and passing it on
             // unrounded would give the model another point than the person's.
             l.click(leftButton, 0, twips(60), twips(px(item.Top() + item.Height() / 2)));
         }},
        {"list-view check box", fillList,
         [](TestForm& f, QWidget& w) {
             const ListItem& item = f.get<ListView>("lvw").ListItems()(2);
             QTest::mouseClick(&w, Qt::LeftButton, {},
                               QPoint(6, px(item.Top() + item.Height() / 2)));
         },
         [](TestForm& f) {
             auto& l = f.get<ListView>("lvw");
             const ListItem& item = l.ListItems()(2);
             // At 6 pixels from the left the click falls on the check box, where the row above
             // used 60 to miss it.
             l.click(leftButton, 0, twips(6), twips(px(item.Top() + item.Height() / 2)));
         }},
        {"list-view header", fillList,
         [](TestForm&, QWidget& w) { QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(150, 5)); },
         [](TestForm& f) { f.get<ListView>("lvw").clickColumnHeader(2); }},
        {"list-view divider", fillList,
         [](TestForm&, QWidget& w) {
             // Dragging from x 100 to x 120 widens the first column by 20 pixels, which is 300
             // twips: the 1500 + 300 given to the model's call.
             QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(100, 5));
             QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(120, 5));
         },
         [](TestForm& f) { f.get<ListView>("lvw").dragColumnWidth(1, 1500 + 300); }},
        {"list-view scroll bar", fillList,
         [](TestForm&, QWidget& w) {
             // triggerAction acts as a press on the bar's arrow and emits actionTriggered, which
             // setting the value from the program would not.
             bar(w, Qt::Vertical)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
         },
         [](TestForm& f) {
             auto& l = f.get<ListView>("lvw");
             // The list scrolls by pixels, with the vertical distance second, so one step of its
             // bar has to equal one row's height. The grid's call further down counts in rows,
             // with the row first.
             l.operatorScroll(0, px(l.rowHeight()));
         }},
        {"list-view wheel", fillList, [](TestForm&, QWidget& w) { wheel(w, -120); },
         [](TestForm& f) { f.get<ListView>("lvw").turnWheel(-120); }},
        {"flex-grid click", fillGrid,
         [](TestForm& f, QWidget& w) {
             const CellRect cell = f.get<FlexGrid>("grd").cellRect(2, 2);
             QTest::mouseClick(
                 &w, Qt::LeftButton, {},
                 QPoint(px(cell.left + cell.width / 2), px(cell.top + cell.height / 2)));
         },
         [](TestForm& f) {
             auto& g = f.get<FlexGrid>("grd");
             const CellRect cell = g.cellRect(2, 2);
             // Rounded to whole pixels and back for the same reason as in the list rows, so that
             // both halves hit one point.
             g.click(leftButton, 0, twips(px(cell.left + cell.width / 2)),
                     twips(px(cell.top + cell.height / 2)));
         }},
        {"flex-grid arrow keys", fillGrid,
         [](TestForm& f, QWidget& w) {
             f.get<FlexGrid>("grd").SetFocus();
             QTest::keyClick(&w, Qt::Key_Down);
             QTest::keyClick(&w, Qt::Key_Right);
         },
         [](TestForm& f) {
             auto& g = f.get<FlexGrid>("grd");
             g.SetFocus();
             g.pressKey(keyDown);
             g.pressKey(keyRight);
         }},
        {"flex-grid scroll bar", fillGrid,
         [](TestForm&, QWidget& w) {
             bar(w, Qt::Vertical)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
         },
         [](TestForm& f) { f.get<FlexGrid>("grd").operatorScroll(1, 0); }},
        {"flex-grid wheel", fillGrid, [](TestForm&, QWidget& w) { wheel(w, -120); },
         [](TestForm& f) { f.get<FlexGrid>("grd").turnWheel(-120); }},
        {"survey grid",
         [](TestForm& f) {
             auto survey = f.add<SurveyGrid>("sgd");
             survey->Move(150, 150, 4500, 1500);
             survey->AddColumn("a", "A");
             survey->AddColumn("b", "B");
             // Survey grid sizes are in pixels, as they go into the click's point unconverted.
             // With the first column 100 wide, x 120 falls in column "b"; the header, the whole of
             // row 1 and half of row 2 give the y.
             survey->ColumnWidth("a", 100);
             for (int r = 1; r <= 4; ++r) {
                 survey->CellText(r, 1, "r" + std::to_string(r));
             }
         },
         [](TestForm& f, QWidget& w) {
             const auto& s = f.get<SurveyGrid>("sgd");
             QTest::mouseClick(&w, Qt::LeftButton, {},
                               QPoint(120, s.headerHeight() + s.RowHeight(1) + s.RowHeight(2) / 2));
         },
         [](TestForm& f) {
             auto& s = f.get<SurveyGrid>("sgd");
             s.click(leftButton, 0, twips(120),
                     twips(s.headerHeight() + s.RowHeight(1) + s.RowHeight(2) / 2));
         }},
        {"toolbar button",
         [](TestForm& f) {
             auto bar = f.add<Toolbar>("tbr");
             bar->Buttons().Add({}, "a", "Start");
             bar->Buttons().Add({}, "b", "Stop");
         },
         [](TestForm& f, QWidget& w) {
             // The layout is asked for the widget's real width, in twips, because the buttons are
             // placed for a given width. The rectangles count from 0 and the buttons from 1, so
             // [1] here is the button that clickButton(2) presses.
             const ToolbarButtonRect second =
                 f.get<Toolbar>("tbr").buttonRects(twips(w.width()))[1];
             QTest::mouseClick(&w, Qt::LeftButton, {},
                               QPoint(px(second.left + second.width / 2), px(second.height / 2)));
         },
         [](TestForm& f) { f.get<Toolbar>("tbr").clickButton(2); }},
        {"tab",
         [](TestForm& f) {
             auto strip = f.add<TabStrip>("tab");
             strip->Move(150, 150, 4500, 2000);
             strip->Tabs().Add({}, "a", "A");
             strip->Tabs().Add({}, "b", "Second");
         },
         [](TestForm&, QWidget& w) {
             // Works out where the second tab begins from the strip's layout: a 2-pixel margin,
             // then the first tab's text width plus 16. If "A" were 8 pixels wide, the first tab
             // would be 24 and the click would land at x 36. A change in how tabs are laid out
             // must be followed here.
             const int first = QFontMetrics(w.font()).horizontalAdvance("A") + 16;
             QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(2 + first + 10, 8));
         },
         [](TestForm& f) { f.get<TabStrip>("tab").clickTab(2); }},
        {"date pick",
         [](TestForm& f) {
             auto picker = f.add<DTPicker>("dtp");
             picker->Move(150, 150, 1800, 300);
             picker->Value(automation::DateSerial(2026, 3, 10));
         },
         [](TestForm&, QWidget& w) {
             // Set before the click, so the date is chosen from the event loop even if the click
             // does not return while the calendar is open. A failed ASSERT in here leaves just
             // this lambda, not the test.
             Application::instance().setTimeout(10, [] {
                 QWidget* popup = QApplication::activePopupWidget();
                 ASSERT_NE(popup, nullptr);
                 auto* calendar = popup->findChild<QCalendarWidget*>();
                 ASSERT_NE(calendar, nullptr);
                 Q_EMIT calendar->clicked(QDate(2026, 3, 17));
             });
             QTest::mouseClick(&w, Qt::LeftButton, {}, centre(w));
         },
         [](TestForm& f) {
             auto& d = f.get<DTPicker>("dtp");
             focusThen(d, [&] { d.pickDate(automation::DateSerial(2026, 3, 17)); });
         }},
        {"up-down",
         [](TestForm& f) {
             auto spin = f.add<UpDown>("upd");
             // This makes the control 17 by 20 pixels, so the click at (5, 3) is in its upper
             // half, on the arrow that counts up.
             spin->Move(150, 150, 255, 300);
         },
         [](TestForm&, QWidget& w) { QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(5, 3)); },
         [](TestForm& f) { f.get<UpDown>("upd").up(); }},
        {"close box, QueryUnload cancels",
         [](TestForm& f) {
             // The handler refuses the unload, so the form is still loaded after the row has run
             // and the loop below has to clear it away. The form has no controls, which is why the
             // row is handed the window.
             f.QueryUnload.connect([](std::int16_t& cancel, std::int16_t) { cancel = 1; });
         },
         [](TestForm& f, QWidget&) {
             // The lambda captures nothing and so cannot reach the fixture's session; it asks for
             // the current one.
             static_cast<QWidget*>(Session::current()->windowOf(f))->close();
         },
         [](TestForm& f) { Unload(f, unloadFromControlMenu); }},
    };

    for (const ParityRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Both logs are declared outside the blocks because the forms' handlers go on writing to
        // them until each form is unloaded, and so they must outlive the forms.
        std::vector<std::string> byPerson;
        std::vector<std::string> byModel;
        {
            auto form = std::make_shared<TestForm>();
            row.build(*form);
            form->Show();
            pump();
            // Logging starts after Show, so the events of building and loading are left out of the
            // comparison.
            testing::logEvents(*form, byPerson);
            // The first control added counts as the row's target, so a new row must add the
            // control it acts on first.
            QWidget* widget = form->Controls().Count() > 0
                                  ? widgetOf(*form, *form->Controls().begin()->get())
                                  : static_cast<QWidget*>(session->windowOf(*form));
            // The option row is the exception: its target is the second button, as the first is
            // already chosen.
            if (auto* last = form->Controls().find("optB")) {
                widget = widgetOf(*form, *last);
            }
            ASSERT_NE(widget, nullptr);
            row.person(*form, *widget);
            // Lets work still queued by the widget reach the model before the form is unloaded and
            // the logs are compared.
            pump();
            if (form->isLoaded()) {
                // Without this a handler that cancels would refuse this unload as well. The
                // model's half does the same, so the two logs end alike.
                form->QueryUnload.disconnectAll();
                Unload(*form);
            }
        }
        {
            auto form = std::make_shared<TestForm>();
            row.build(*form);
            form->Show();
            testing::logEvents(*form, byModel);
            row.model(*form);
            if (form->isLoaded()) {
                form->QueryUnload.disconnectAll();
                Unload(*form);
            }
        }
        // Two empty logs would compare equal, so the model's must hold something.
        EXPECT_FALSE(byModel.empty());
        EXPECT_EQ(byPerson, byModel);
    }
    EXPECT_EQ(session->reportedErrors(), 0);
}

class MenuForm : public Form {
  public:
    MenuForm() : Form("MenuForm") {
        root = add<Menu>("mnuRoot");
        auto first = add<Menu>("mnuFirst");
        first->Caption("First");
        // The root's children are what the popup shows; the root itself is the handle given to
        // PopupMenu.
        first->ParentMenu(root.get());
        grid = add<Menu>("mnuGrid");
        grid->Caption("Grid");
        grid->ParentMenu(root.get());
        grid->Click.connect([this] { ++gridClicks; });
    }
    std::shared_ptr<Menu> root;
    std::shared_ptr<Menu> grid;
    int gridClicks = 0;
};

TEST_F(ParityTest, PopupChoiceByAPersonRaisesTheChosenItemsClick) {
    auto form = std::make_shared<MenuForm>();
    form->Show();
    pump();
    {
        // For this block a person answers in place of the scripted operator, which takes over
        // again when the object goes out of scope.
        ScopedOperator person(session->person());
        // Must be set before PopupMenu. The count is checked right after that call with no pump
        // between, so the choice has to be made while it is still running.
        Application::instance().setTimeout(10, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) {
                if (action->text() == "Grid") {
                    // actionGeometry is in the menu's own coordinates, so the click goes to the
                    // menu and not to the form's window.
                    QTest::mouseClick(menu, Qt::LeftButton, {},
                                      menu->actionGeometry(action).center());
                }
            }
        });
        form->PopupMenu(*form->root);
    }
    EXPECT_EQ(form->gridClicks, 1);
    // The scripted choice is given before the menu opens, and PopupMenu then takes it without a
    // person. The count of 2 is one click from each way.
    op->choosePopupCaption("Grid");
    form->PopupMenu(*form->root);
    EXPECT_EQ(form->gridClicks, 2);
    Unload(*form);
}

// A click at the drawn centre of a cell or row hits it in the model: scrolled, merged, with
// the header hidden and in bold.
TEST_F(ParityTest, ClickAtTheDrawnCentreHitsThatCell) {
    auto form = std::make_shared<TestForm>();
    auto& grid = fillGrid(*form);
    grid.MergeCells(mergeFree);
    grid.MergeRow(4, true);
    // Neighbours with equal text merge when their row allows it, so columns 2 and 3 of row 4
    // become one drawn cell, while the other cells of the row keep their own texts.
    grid.TextMatrix(4, 2, "same");
    grid.TextMatrix(4, 3, "same");
    // Row and Col pick the current cell, and CellFontBold then acts on that one, so these must
    // come first.
    grid.Row(6);
    grid.Col(1);
    grid.CellFontBold(true);
    auto& list = fillList(*form);
    // fillList puts the list where the grid already is. The grid ends at 1650 twips, so from 2000
    // down neither covers the other's clicks.
    list.Move(150, 2000, 4500, 1500);
    list.HideColumnHeaders(true);
    list.ListItems()(5).Bold(true);
    form->Show();
    // Rows 1 and 2 are scrolled away, so the cells clicked below start at row 3. Row 0 is clicked
    // too, as it stays drawn above the scrolled rows.
    grid.TopRow(3);
    // Two rows up in pixels, which makes item 3 the first one in view and the first one clicked.
    list.scrollBy(0, 2 * px(list.rowHeight()));
    QWidget* gridWidget = widgetOf(*form, grid);
    QWidget* listWidget = widgetOf(*form, list);

    struct Cell {
        int row;
        int col;
    };
    for (const Cell cell : {Cell{3, 1}, Cell{4, 2}, Cell{6, 1}, Cell{0, 3}, Cell{5, 0}}) {
        SCOPED_TRACE(std::to_string(cell.row) + "," + std::to_string(cell.col));
        const CellRange range = grid.mergedRange(cell.row, cell.col);
        const CellRect first = grid.cellRect(range.row1, range.col1);
        const CellRect last = grid.cellRect(range.row2, range.col2);
        // The middle runs from the first cell's left edge to the last cell's right edge. For cells
        // starting at 1000 and 2000, each 1000 wide, it is (1000 + 2000 + 1000) / 2 = 2000, the
        // seam between them.
        const QPoint at(px((first.left + last.left + last.width) / 2),
                        px((first.top + last.top + last.height) / 2));
        QTest::mouseClick(gridWidget, Qt::LeftButton, {}, at);
        // A click on that seam may count for either merged cell, so a position within the range is
        // accepted. For an unmerged cell the range is one cell and the check is exact.
        EXPECT_GE(grid.MouseRow(), range.row1);
        EXPECT_LE(grid.MouseRow(), range.row2);
        EXPECT_GE(grid.MouseCol(), range.col1);
        EXPECT_LE(grid.MouseCol(), range.col2);
    }
    // Item 3 is at the top after the scroll, 5 is the bold one and 6 comes right after it, where a
    // wrong height for the bold row would show.
    for (int index : {3, 5, 6}) {
        const ListItem& item = list.ListItems()(index);
        QTest::mouseClick(listWidget, Qt::LeftButton, {},
                          QPoint(40, px(item.Top() + item.Height() / 2)));
        ASSERT_NE(list.SelectedItem(), nullptr);
        EXPECT_EQ(list.SelectedItem()->Index(), index);
    }
    Unload(*form);
}

// A configuration page, made by identifier from the test library: "81,5" typed by a person
// into its kVp box under a decimal-comma locale stores 81.5, as the script's typing does.
TEST_F(GuiTest, AConfigurationPageTakesThePersonsDecimalCommaAsTheScriptDoes) {
    // Held in a named variable so the decimal comma lasts to the end of the test; it has to be in
    // force before the first page formats or reads a number.
    const automation::ScopedLocale locale(automation::LocaleSettings::fromName("de_DE.UTF-8"));
    auto config = automation::createObject("OvantHalvexTest.CConfigCommon");
    // Each page made here is given the same configuration object, so what one page stores, the
    // next one reads when it is initialized.
    const auto pageOn = [&](Form& form) {
        auto page = form.Controls().Add("OvantHalvexTest.XRadioReproConfig", "isc");
        automation::objectRef(automation::queryInterface<host::ICustomControl>(page))
            .Initialize(automation::Variant(config));
        page->Move(0, 0, form.ScaleWidth(), form.ScaleHeight());
        page->Visible(true);
        return page;
    };
    const auto kVpOf = [](forms::UserControl& page) -> TextBox& {
        return dynamic_cast<TextBox&>(*page.Controls().find("txtMachinekV"));
    };
    auto form = std::make_shared<TestForm>();
    form->Move(0, 0, 12000, 7500);
    auto page = pageOn(*form);
    form->Show();
    auto& box = kVpOf(*page);
    QWidget* widget = widgetOf(*form, box);
    ASSERT_NE(widget, nullptr);
    box.SetFocus();
    // The whole text is selected so that typing replaces what the box showed at the start.
    box.SelStart(0);
    box.SelLength(static_cast<std::int32_t>(box.Text().size()));
    QTest::keyClicks(widget, "81,5");
    pump();
    EXPECT_EQ(box.Text(), "81,5");
    // Another page on the same configuration shows what was stored: 81.5 in the locale.
    auto again = std::make_shared<TestForm>();
    // This form is not shown: the page fills its box from the configuration when it is
    // initialized, and the model's text can be read without a window. The focus has not left the
    // first box, so the value must have been stored while typing.
    EXPECT_EQ(kVpOf(*pageOn(*again)).Text(), "81,5");
    // The script's typing (the model's operator call) stores the same.
    box.SelStart(0);
    // Selected again, as otherwise the second typing would be added to the first and give
    // "81,581,5".
    box.SelLength(static_cast<std::int32_t>(box.Text().size()));
    box.typeText("81,5");
    auto third = std::make_shared<TestForm>();
    EXPECT_EQ(kVpOf(*pageOn(*third)).Text(), "81,5");
    Unload(*form);
}

}  // namespace
}  // namespace gui
