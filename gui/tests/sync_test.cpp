// A model write shows in the widget after the next pump.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QWindow>

#include <forms/CheckBox.h>
#include <forms/CommandButton.h>
#include <forms/FontMetric.h>
#include <forms/Frame.h>
#include <forms/Label.h>
#include <forms/ListBox.h>
#include <forms/OptionButton.h>
#include <forms/TextBox.h>
#include <forms/UserControl.h>

#include "Convert.h"
#include "gui_fixture.h"

namespace gui {
namespace {

using testing::GuiTest;
using namespace forms;

class SyncForm : public Form {
  public:
    SyncForm() : Form("SyncForm") {
        cmd = add<CommandButton>("cmd");
        cmd->Move(150, 150, 1500, 450);
        other = add<CommandButton>("other");
        other->Move(300, 300, 1500, 450);
        txt = add<TextBox>("txt");
        txt->Move(150, 1000, 1500, 300);
        lst = add<ListBox>("lst");
        lst->Move(150, 1500, 1500, 1000);
        lst->AddItem("a");
        lst->AddItem("b");
        chk = add<CheckBox>("chk");
        chk->Move(150, 2600, 1500, 300);
    }
    std::shared_ptr<CommandButton> cmd, other;
    std::shared_ptr<TextBox> txt;
    std::shared_ptr<ListBox> lst;
    std::shared_ptr<CheckBox> chk;
};

class SyncTest : public GuiTest {};

TEST_F(SyncTest, ModelWritesShowInTheWidgets) {
    auto form = std::make_shared<SyncForm>();
    form->Show();
    auto& button = *static_cast<QPushButton*>(widgetOf(*form, *form->cmd));
    auto& text = *static_cast<QLineEdit*>(widgetOf(*form, *form->txt));
    auto& list = *static_cast<QListWidget*>(widgetOf(*form, *form->lst));
    auto& check = *static_cast<QCheckBox*>(widgetOf(*form, *form->chk));
    QWidget& otherButton = *widgetOf(*form, *form->other);

    struct Case {
        const char* name;
        std::function<void()> write;
        std::function<bool()> shown;
    };
    const std::vector<Case> cases = {
        {"caption", [&] { form->cmd->Caption("Start"); }, [&] { return button.text() == "Start"; }},
        {"form caption", [&] { form->Caption("Scan"); },
         [&] { return session->windowOf(*form)->windowTitle() == "Scan"; }},
        {"hidden", [&] { form->cmd->Visible(false); },
         [&] { return !button.isVisibleTo(button.parentWidget()); }},
        {"shown", [&] { form->cmd->Visible(true); },
         [&] { return button.isVisibleTo(button.parentWidget()); }},
        {"disabled", [&] { form->cmd->Enabled(false); }, [&] { return !button.isEnabled(); }},
        {"back colour", [&] { form->txt->BackColor(colorRed); },
         [&] { return text.palette().color(QPalette::Base) == QColor(255, 0, 0); }},
        {"fore colour", [&] { form->txt->ForeColor(colorBlue); },
         [&] { return text.palette().color(QPalette::Text) == QColor(0, 0, 255); }},
        // A disabled control is greyed as the style draws it, whatever its own colour.
        {"disabled text greyed", [&] { form->txt->Enabled(false); },
         [&] {
             const QPalette& shown = text.palette();
             return shown.color(QPalette::Disabled, QPalette::Text) != QColor(0, 0, 255) &&
                    shown.color(QPalette::Active, QPalette::Text) == QColor(0, 0, 255);
         }},
        {"enabled again", [&] { form->txt->Enabled(true); },
         [&] {
             return text.isEnabled() && text.palette().color(QPalette::Text) == QColor(0, 0, 255);
         }},
        {"bold font", [&] { form->txt->FontBold(true); }, [&] { return text.font().bold(); }},
        {"text", [&] { form->txt->Text("12.5"); }, [&] { return text.text() == "12.5"; }},
        // A selection shows while the box has the focus.
        {"selection",
         [&] {
             form->txt->SelStart(1);
             form->txt->SelLength(2);
         },
         [&] { return !text.hasSelectedText() && text.cursorPosition() == 3; }},
        {"selection focused", [&] { form->txt->SetFocus(); },
         [&] { return text.selectionStart() == 1 && text.selectedText() == "2."; }},
        {"list index", [&] { form->lst->ListIndex(1); },
         [&] { return list.currentRow() == 1 && list.item(1)->isSelected(); }},
        {"list item added", [&] { form->lst->AddItem("c"); }, [&] { return list.count() == 3; }},
        {"grayed check box", [&] { form->chk->Value(checkGrayed); },
         [&] { return check.checkState() == Qt::PartiallyChecked; }},
        // The box a person ticks is the window colour, the face colour only behind the caption.
        {"check box indicator", [&] { form->chk->Caption("Include"); },
         [&] {
             return check.palette().color(QPalette::Active, QPalette::Base) ==
                        qcolor(sysWindowBackground) &&
                    check.palette().color(QPalette::Active, QPalette::Window) ==
                        qcolor(sysButtonFace);
         }},
        {"geometry", [&] { form->cmd->Move(450, 600, 3000, 600); },
         [&] { return button.geometry() == QRect(30, 40, 200, 40); }},
        {"z-order", [&] { form->cmd->ZOrder(0); },
         [&] {
             const auto siblings = button.parentWidget()->children();
             return siblings.indexOf(&button) > siblings.indexOf(&otherButton);
         }},
        {"z-order back", [&] { form->cmd->ZOrder(1); },
         [&] {
             const auto siblings = button.parentWidget()->children();
             return siblings.indexOf(&button) < siblings.indexOf(&otherButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        pump();
        EXPECT_TRUE(c.shown());
    }
    Unload(*form);
    pump();
    EXPECT_EQ(session->windowOf(*form), nullptr);
}

TEST_F(SyncTest, WidgetsSitInTheirContainersWhicheverCameFirst) {
    // The button is added before the frame that holds it, the text box moves in and out later.
    auto form = std::make_shared<Form>("Containers");
    auto button = form->add<CommandButton>("cmd");
    auto frame = form->add<Frame>("fra");
    frame->Move(600, 600, 3000, 2000);
    button->Container(frame.get());
    button->Move(150, 300, 1200, 375);
    auto text = form->add<TextBox>("txt");
    text->Move(150, 150, 1200, 300);
    form->Show();
    QWidget* frameWidget = widgetOf(*form, *frame);
    QWidget* window = session->windowOf(*form);
    EXPECT_EQ(widgetOf(*form, *button)->parentWidget(), frameWidget);
    EXPECT_EQ(widgetOf(*form, *text)->parentWidget(), session->windowOf(*form)->clientArea());

    text->Container(frame.get());
    pump();
    EXPECT_EQ(widgetOf(*form, *text)->parentWidget(), frameWidget);
    EXPECT_TRUE(widgetOf(*form, *text)->isVisibleTo(window));
    text->Container(nullptr);
    pump();
    EXPECT_EQ(widgetOf(*form, *text)->parentWidget(), session->windowOf(*form)->clientArea());
    EXPECT_TRUE(widgetOf(*form, *text)->isVisibleTo(window));
    Unload(*form);
}

class Page : public UserControl {
  public:
    Page() : UserControl("Page", 3000, 1500) {
        BackColor(RGB(0, 128, 0));
        cmd = add<CommandButton>("cmd");
        cmd->Caption("Apply");
        cmd->Move(150, 150, 1200, 375);
    }
    std::shared_ptr<CommandButton> cmd;
};

TEST_F(SyncTest, APageDockedIntoAnotherFormsWindowIsDrawnAndTakesInputThere) {
    // The page's own form is loaded and never shown; the page is docked into the dialog's
    // window by making that form its container, as docking by handle does.
    auto holder = std::make_shared<Form>("Holder");
    auto page = std::make_shared<Page>();
    holder->adopt(page, "isc", -1, nullptr);
    Load(*holder);
    auto dialog = std::make_shared<Form>("Dialog");
    dialog->Move(0, 0, 4800, 3600);
    page->Container(dialog.get());
    page->Move(300, 300, 3000, 1500);
    int clicks = 0;
    page->cmd->Click.connect([&] { ++clicks; });
    dialog->Show();
    pump();
    QWidget* window = session->windowOf(*dialog);
    QWidget* pageWidget = widgetOf(*holder, *page);
    ASSERT_NE(pageWidget, nullptr);
    EXPECT_EQ(pageWidget->parentWidget(), session->windowOf(*dialog)->clientArea());
    EXPECT_TRUE(pageWidget->isVisibleTo(window));
    const QImage picture = window->grab().toImage();
    EXPECT_EQ(picture.pixelColor(px(300) + 150 / 15 + px(1200) + 4, px(300) + 4), QColor(0, 128, 0))
        << "the page's face is drawn in the dialog's window";
    QWidget* button = widgetOf(*holder, *page->cmd);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(window->isAncestorOf(button));
    QTest::mouseClick(button, Qt::LeftButton);
    pump();
    EXPECT_EQ(clicks, 1);

    // The dialog's window goes first (its form unloaded while the page is still docked):
    // the page is taken back, not destroyed with it.
    Unload(*dialog);
    pump();
    ASSERT_NE(widgetOf(*holder, *page), nullptr);
    EXPECT_EQ(widgetOf(*holder, *page)->window(), session->windowOf(*holder));
    page->Container(nullptr);
    Unload(*holder);
}

// A window stays where the window manager placed it (or the person moved it): focus moves by
// the keyboard and clicks into its controls leave it there, and its form is told where it
// is. A place the program gives its form still moves it.
TEST_F(SyncTest, AWindowStaysWhereTheWindowManagerOrThePersonPutIt) {
    auto form = std::make_shared<SyncForm>();
    form->Move(0, 0, 6000, 4500);
    form->Show();
    pump();
    QWidget* window = session->windowOf(*form);
    ASSERT_NE(window, nullptr);
    // The window system moves the window (a window manager centring it, a person's drag).
    const QPoint placed(264, 313);
    window->windowHandle()->setFramePosition(placed);
    QApplication::processEvents();
    pump();
    ASSERT_EQ(window->pos(), placed);
    EXPECT_EQ(px(form->Left()), placed.x());
    EXPECT_EQ(px(form->Top()), placed.y());

    QWindow* frame = window->windowHandle();
    QTest::keyClick(frame, Qt::Key_Tab);
    pump();
    QWidget& text = *widgetOf(*form, *form->txt);
    QTest::mouseClick(frame, Qt::LeftButton, {}, text.mapTo(window, text.rect().center()));
    pump();
    EXPECT_TRUE(form->txt->hasFocus());
    QWidget& list = *widgetOf(*form, *form->lst);
    QTest::mouseClick(frame, Qt::LeftButton, {}, list.mapTo(window, QPoint(10, 5)));
    form->cmd->SetFocus();
    pump();
    EXPECT_EQ(window->pos(), placed) << "focus moves and clicks leave the window where it is";

    form->Move(1500, 1200);
    pump();
    EXPECT_EQ(window->pos(), QPoint(px(1500), px(1200))) << "the program places its form";
    Unload(*form);
}

// Sizes the system works out from measured text hold what Qt draws: a label made as high as
// TextHeight says for its lines shows every line, and a check or option box made as low as
// the designs make them (13 pixels) shows its whole mark, centred where it was placed.
TEST_F(SyncTest, MeasuredLabelsAndLowBoxesAreDrawnWhole) {
    auto form = std::make_shared<Form>("Whole");
    form->Move(0, 0, 9000, 6000);
    const std::string lines = "First line\nSecond line\nThird line\nFourth line\nFifth line";
    auto label = form->add<Label>("lbl");
    label->WordWrap(true);
    label->Caption(lines);
    label->Move(150, 150, 4000, textHeightTwips(label->Font(), lines));
    auto frame = form->add<Frame>("fra");
    frame->Move(150, 2400, 4000, 530);
    auto check = form->add<CheckBox>("chk", frame.get());
    check->Caption("Halvex");
    check->Move(120, 240, 2250, 195);
    auto option = form->add<OptionButton>("opt");
    option->Caption("Inches");
    option->Move(150, 3300, 1500, 195);
    form->Show();

    auto* shown = qobject_cast<QLabel*>(widgetOf(*form, *label));
    ASSERT_NE(shown, nullptr);
    EXPECT_LE(shown->heightForWidth(shown->width()), shown->height());
    const struct {
        const Control& control;
        QStyle::PixelMetric mark;
    } boxes[] = {{*check, QStyle::PM_IndicatorHeight},
                 {*option, QStyle::PM_ExclusiveIndicatorHeight}};
    for (const auto& box : boxes) {
        QWidget* widget = widgetOf(*form, box.control);
        ASSERT_NE(widget, nullptr);
        EXPECT_GE(widget->height(), widget->style()->pixelMetric(box.mark, nullptr, widget))
            << box.control.Name();
        EXPECT_NEAR(widget->geometry().center().y(),
                    pixelRect(dynamic_cast<const VisualControl&>(box.control)).center().y(), 1)
            << box.control.Name();
    }
    Unload(*form);
}

}  // namespace
}  // namespace gui
