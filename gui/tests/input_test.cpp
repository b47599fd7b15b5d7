// A person's clicks and keys as the window system delivers them: a click to the window at a
// point, where Qt gives it to the widget under the pointer (a scrolled widget's viewport), and
// keys to the window, where Qt gives them to the widget with the focus. Each reaches the model
// of the control the person sees there.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QWindow>

#include <functional>

#include <forms/ComboBox.h>
#include <forms/CommandButton.h>
#include <forms/FlexGrid.h>
#include <forms/ListBox.h>
#include <forms/ListView.h>
#include <forms/Operator.h>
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

// A text box selects as every text box does, by the mouse and by the keys, and what is typed
// replaces the selection; the model's selection follows what the box shows.
TEST_F(PersonInputTest, ATextBoxSelectsByMouseAndKeysAndTypingReplacesTheSelection) {
    struct SelectCase {
        const char* what;
        bool multiLine;
        std::function<void(QWindow&, QWidget&)> select;
        std::int32_t selStart;
        std::int32_t selLength;
        const char* afterTyping;  // "9" typed
    };
    // Points on the first line of the box, in its window: on "80" and past the end.
    const auto at = [](QWidget& box, int x) {
        return box.mapTo(box.window(), QPoint(x, std::min(box.height() / 2, 10)));
    };
    const auto word = [&](QWidget& box) {
        return at(box, box.contentsRect().left() + 4 + box.fontMetrics().horizontalAdvance("8"));
    };
    const auto pastTheEnd = [&](QWidget& box) { return at(box, box.width() - 6); };
    const std::vector<SelectCase> cases = {
        {"a double click selects a word", false,
         [&](QWindow& w, QWidget& box) { QTest::mouseDClick(&w, Qt::LeftButton, {}, word(box)); },
         0, 2, "9 kV"},
        {"a triple click selects all", false,
         [&](QWindow& w, QWidget& box) {
             QTest::mouseDClick(&w, Qt::LeftButton, {}, word(box));
             QTest::mouseClick(&w, Qt::LeftButton, {}, word(box));
         },
         0, 5, "9"},
        {"Ctrl+A selects all", false,
         [](QWindow& w, QWidget&) { QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier); }, 0, 5,
         "9"},
        {"Shift+Home selects back to the start", false,
         [](QWindow& w, QWidget&) {
             QTest::keyClick(&w, Qt::Key_End);
             QTest::keyClick(&w, Qt::Key_Home, Qt::ShiftModifier);
         },
         0, 5, "9"},
        {"Shift+Right twice from the start selects two characters", false,
         [](QWindow& w, QWidget&) {
             QTest::keyClick(&w, Qt::Key_Home);
             QTest::keyClick(&w, Qt::Key_Right, Qt::ShiftModifier);
             QTest::keyClick(&w, Qt::Key_Right, Qt::ShiftModifier);
         },
         0, 2, "9 kV"},
        {"a drag from past the end back into the first word", false,
         [&](QWindow& w, QWidget& box) {
             QTest::mousePress(&w, Qt::LeftButton, {}, pastTheEnd(box));
             QTest::mouseMove(&w, at(box, box.width() / 2));
             QTest::mouseMove(&w, word(box));
             QTest::mouseRelease(&w, Qt::LeftButton, {}, word(box));
         },
         1, 4, "89"},
        {"a multi-line box: a triple click selects the line and its break (CR LF)", true,
         [&](QWindow& w, QWidget& box) {
             QTest::mouseDClick(&w, Qt::LeftButton, {}, word(box));
             QTest::mouseClick(&w, Qt::LeftButton, {}, word(box));
         },
         0, 7, "9second"},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = std::make_shared<InputForm>();
        auto box = form->add<TextBox>("ctl");
        box->MultiLine(c.multiLine);
        box->Move(150, 600, 3000, c.multiLine ? 1200 : 315);
        box->Text(c.multiLine ? "80 kV\r\nsecond" : "80 kV");
        form->Show();
        box->SetFocus();
        QWidget* widget = widgetOf(*form, *box);
        ASSERT_NE(widget, nullptr);
        QWindow& window = *widget->window()->windowHandle();
        c.select(window, *widget);
        pump();
        EXPECT_EQ(box->SelStart(), c.selStart);
        EXPECT_EQ(box->SelLength(), c.selLength);
        QTest::keyClick(&window, Qt::Key_9);
        pump();
        EXPECT_EQ(box->Text(), c.afterTyping);
        Unload(*form);
    }
    EXPECT_EQ(session->reportedErrors(), 0);
}

// Paste chosen from the right button's menu shows in the box at once: the menu's own loop
// catches the views up while it stands, and the paste comes after it, in the handler of the
// press that opened it.
TEST_F(PersonInputTest, PasteFromTheRightButtonsMenuShowsAtOnce) {
    const ScopedOperator person(session->person());
    auto form = std::make_shared<InputForm>();
    auto box = form->add<TextBox>("ctl");
    box->Move(150, 600, 3000, 315);
    form->Show();
    box->SetFocus();
    auto* line = qobject_cast<QLineEdit*>(widgetOf(*form, *box));
    ASSERT_NE(line, nullptr);
    QGuiApplication::clipboard()->setText("42");
    // The press comes as the window system's events come, inside the loop's pump.
    const QPoint inside = line->rect().center();
    QCoreApplication::postEvent(
        line, new QMouseEvent(QEvent::MouseButtonPress, inside, line->mapToGlobal(inside),
                              Qt::RightButton, Qt::RightButton, Qt::NoModifier));
    bool pasted = false;
    const auto choose = Application::instance().setTimeout(100, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith("&Paste")) {
                action->trigger();
                pasted = true;
            }
        }
    });
    bool late = false;
    const auto guard = Application::instance().setTimeout(5000, [&] { late = true; });
    Application::instance().runUntil([&] { return line->text() == "42" || late; }, "the paste");
    Application::instance().killTimer(choose);
    Application::instance().killTimer(guard);
    EXPECT_TRUE(pasted);
    EXPECT_EQ(box->Text(), "42");
    EXPECT_FALSE(late) << "the paste showed only once other work came";
    Unload(*form);
    EXPECT_EQ(session->reportedErrors(), 0);
}

}  // namespace
}  // namespace gui
