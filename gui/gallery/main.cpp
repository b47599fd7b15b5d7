// gui_gallery FOLDER: writes a picture of every control kind, a message box, a pop-up menu
// and the host's test-guide controls into FOLDER, drawn offscreen by the renderer.
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <automation/dates.h>
#include <forms/Application.h>
#include <forms/CheckBox.h>
#include <forms/ComboBox.h>
#include <forms/CommandButton.h>
#include <forms/DTPicker.h>
#include <forms/FlexGrid.h>
#include <forms/Form.h>
#include <forms/Frame.h>
#include <forms/GraphControl.h>
#include <forms/Image.h>
#include <forms/Label.h>
#include <forms/ListBox.h>
#include <forms/ListView.h>
#include <forms/Menu.h>
#include <forms/OptionButton.h>
#include <forms/PictureBox.h>
#include <forms/SurveyGrid.h>
#include <forms/TabStrip.h>
#include <forms/TextBox.h>
#include <forms/Toolbar.h>
#include <forms/UpDown.h>
#include <host/testguide/XTestWizard.h>
#include <host/testguide/XTgContentPane.h>
#include <host/testguide/XTgToolbar.h>

#include "Session.h"
#include "command_line.h"

using namespace forms;

namespace {

// A form with the basic controls, each given a caption, text or state where it has one to show.
// Everything is done in the constructor and nothing is touched later, so no member keeps a
// control.
class Intrinsics : public Form {
  public:
    Intrinsics() : Form("Intrinsics") {
        Caption("Intrinsic controls");
        // Places and sizes are in twips, 15 to a pixel: this form is 520 x 400 pixels.
        Move(0, 0, 7800, 6000);
        auto label = add<Label>("lblTitle");
        label->Move(150, 150, 3000, 255);
        label->Caption("Tube voltage [kV]:");
        auto text = add<TextBox>("txtValue");
        text->Move(3300, 120, 1500, 300);
        text->Text("28.5");
        auto memo = add<TextBox>("txtMemo");
        // Turned on before the text is set, since the text holds a line break.
        memo->MultiLine(true);
        memo->Move(150, 600, 3000, 900);
        memo->Text("Multi-line text\r\nsecond line");
        auto ok = add<CommandButton>("cmdOK");
        ok->Move(5000, 120, 1200, 375);
        ok->Caption("OK");
        ok->Default(true);
        auto check = add<CheckBox>("chkOn");
        check->Move(3300, 600, 1800, 255);
        check->Caption("Checked");
        check->Value(checkChecked);
        auto grayed = add<CheckBox>("chkGray");
        grayed->Move(3300, 900, 1800, 255);
        grayed->Caption("Grayed");
        grayed->Value(checkGrayed);
        auto frame = add<Frame>("fraMode");
        frame->Move(150, 1700, 3000, 1300);
        frame->Caption("Mode");
        // With the frame as container, places count from the frame's corner: 150, 300 here is 300,
        // 2000 on the form, the frame standing at 150, 1700. Both options share the frame and so
        // form one group, in which only the first is set.
        auto one = add<OptionButton>("optUSB", frame.get());
        one->Move(150, 300, 2000, 255);
        one->Caption("USB");
        one->Value(true);
        auto two = add<OptionButton>("optRadio", frame.get());
        two->Move(150, 700, 2000, 255);
        two->Caption("Radio");
        auto combo = add<ComboBox>("cboDetector", nullptr, -1, comboDropdownList);
        combo->Move(3300, 1300, 2400, 315);
        for (const char* item : {"Halvex Mammo", "Halvex Dental", "Halvex CT"}) {
            combo->AddItem(item);
        }
        // Chosen after the loop, as the entry has to be in the list before it can be picked.
        combo->ListIndex(0);
        auto list = add<ListBox>("lstDetectors", nullptr, -1, listCheckbox);
        list->Move(3300, 1800, 2400, 1200);
        for (const char* item : {"Serial 1001", "Serial 1002", "Serial 1003"}) {
            list->AddItem(item);
        }
        list->Selected(1, true);
        auto picture = add<PictureBox>("picWave");
        picture->Move(150, 3200, 3000, 1200);
        auto image = add<Image>("imgLogo");
        image->Move(3300, 3200, 480, 480);
        auto spin = add<UpDown>("updCount");
        spin->Move(6000, 600, 255, 300);
    }
};

// A report list and a grid with merged headings, filled with made-up results that vary by row, so
// that ticks, bold, colour, selection and merging all show in one picture.
class Lists : public Form {
  public:
    Lists() : Form("Lists") {
        Caption("List view and flex grid");
        Move(0, 0, 9000, 6600);
        auto list = add<ListView>("lvwResults");
        list->Move(150, 150, 8400, 2400);
        list->View(viewReport);
        list->Checkboxes(true);
        list->GridLines(true);
        list->FullRowSelect(true);
        list->ColumnHeaders().Add({}, {}, "Test", 3000);
        list->ColumnHeaders().Add({}, {}, "Result", 2000);
        list->ColumnHeaders().Add({}, {}, "Limit", 2000);
        for (int i = 1; i <= 12; ++i) {
            auto& item = list->ListItems().Add({}, {}, "kVp accuracy " + std::to_string(i));
            // The item's own text fills the first column, so SubItems 1 and 2 are the second and
            // third. The value cycles with i % 3: rows 1, 2 and 3 read 28.5, 29.5 and 27.5 kV,
            // then it repeats.
            item.SubItems(1, std::to_string(27 + i % 3) + ".5 kV");
            item.SubItems(2, "± 5 %");
            item.Checked(i % 2 == 1);
            if (i == 3) {
                item.Bold(true);
            }
            if (i == 4) {
                item.ForeColor(colorRed);
            }
        }
        list->ListItems()(2).Selected(true);
        auto grid = add<FlexGrid>("grdSurvey");
        grid->Move(150, 2700, 8400, 3000);
        grid->Rows(14);
        grid->Cols(5);
        grid->FixedRows(2);
        grid->MergeCells(mergeFree);
        // Equal neighbours in a merging row are drawn as one cell, so "Fatty" and "Dense" each
        // span two columns. Row 1 is not set to merge and keeps its cells apart.
        grid->MergeRow(0, true);
        const char* top[] = {"Thickness", "Fatty", "Fatty", "Dense", "Dense"};
        const char* second[] = {"Thickness", "Target", "kVp", "Target", "kVp"};
        for (int c = 0; c < 5; ++c) {
            grid->TextMatrix(0, c, top[c]);
            grid->TextMatrix(1, c, second[c]);
            grid->ColWidth(c, 1500);
        }
        // Joins the two "Thickness" headings of rows 0 and 1 into one cell. The rows below stay
        // separate because their texts all differ.
        grid->MergeCol(0, true);
        // Starts below the two fixed heading rows, so the labels run from "2 cm" to "13 cm".
        for (int r = 2; r < 14; ++r) {
            grid->TextMatrix(r, 0, std::to_string(r) + " cm");
            for (int c = 1; c < 5; ++c) {
                // Odd columns stand under "Target" and even ones under "kVp", where the number is
                // 24 + r: 26 in row 2 up to 37 in row 13.
                grid->TextMatrix(r, c, c % 2 ? "Mo/Mo" : std::to_string(24 + r));
            }
        }
        // Row and Col choose the current cell, and the Cell... calls act on that one alone: here
        // row 4, column 2, which reads "28". The current cell is then moved to row 3, column 1, so
        // it does not rest on the coloured one.
        grid->Row(4);
        grid->Col(2);
        grid->CellBackColor(RGB(255, 255, 160));
        grid->CellFontBold(true);
        grid->Row(3);
        grid->Col(1);
    }
};

// A form with the toolbar, tabs, date picker, survey grid and graph. The graph is driven through
// numbered properties, with the series and point given as an index list.
class Common : public Form {
  public:
    Common() : Form("Common") {
        Caption("Common controls");
        Move(0, 0, 9000, 6000);
        auto bar = add<Toolbar>("tbrMain");
        bar->Move(0, 0, 8800, 420);
        bar->Buttons().Add({}, "start", "Start");
        bar->Buttons().Add({}, "stop", "Stop");
        bar->Buttons().Add({}, "save", "Save");
        auto strip = add<TabStrip>("tabPages");
        strip->Move(150, 600, 5000, 2000);
        strip->Tabs().Add({}, "a", "Results");
        strip->Tabs().Add({}, "b", "Waveform");
        strip->Tabs().Add({}, "c", "Settings");
        auto picker = add<DTPicker>("dtpDate");
        picker->Move(5400, 600, 1800, 315);
        // A fixed date, so the picture does not change with the day it is drawn.
        picker->Value(automation::DateSerial(2026, 12, 14));
        auto survey = add<SurveyGrid>("sgdSurvey");
        survey->Move(150, 2800, 4200, 2400);
        survey->GridLines(true);
        survey->AddColumn("test", "Test");
        survey->AddColumn("value", "Value", headerRight);
        // Columns are addressed by key here but by number in CellText, counted from 1 in the order
        // they were added: 1 is "test", 2 is "value".
        survey->ColumnWidth("test", 160);
        for (int r = 1; r <= 5; ++r) {
            survey->CellText(r, 1, "Phantom image " + std::to_string(r));
            survey->CellText(r, 2, std::to_string(10 + r) + " mm");
        }
        survey->SelectCell(2, 1);
        auto graph = add<GraphControl>("grfWave");
        graph->Move(4500, 2800, 4200, 2400);
        // A kV waveform as the system draws one: a white curve of many points with time labels.
        const std::int32_t points = 2000;
        graph->property(graph::kSubTitle, automation::Variant(std::string("Exposure # 1")));
        graph->property(graph::kXAxisLabel, automation::Variant(std::string("Time [msec]")));
        graph->property(graph::kYAxisLabel, automation::Variant(std::string("kVp [KV]")));
        graph->property(graph::kSeriesColors, automation::Variant(std::int32_t{0xFFFFFF}), {0});
        graph->property(graph::kPoints, automation::Variant(points));
        for (std::int32_t p = 0; p < points; ++p) {
            // Ten points to a unit of time, so t runs from 0 to 199.9.
            const double t = p / 10.0;
            // A trapezoid: up from 0 to 1 until t = 20, level until 170, down to 0 at 190. Point
            // 100 has t = 10 and rise 0.5, giving 14; at t = 195 the slope would give -0.25, which
            // max() holds at 0.
            const double rise = t < 20 ? t / 20 : t > 170 ? std::max(0.0, (190 - t) / 20) : 1.0;
            // Every seventh point stands 0.6 higher, as a ripple: point 700 gives 28.6, its
            // neighbours 28. The ripple is added after the clamp, so it also shows on the flat
            // tail.
            const float kv = static_cast<float>(28 * rise + (p % 7 == 0 ? 0.6 : 0.0));
            graph->property(graph::kYData, automation::Variant(kv), {0, p});
            // The label is put together from whole numbers, so point 1234 reads exactly "123.4"
            // with no digits of a rounded fraction. It is indexed by point alone, while the values
            // above take series and point.
            graph->property(
                graph::kPointLabels,
                automation::Variant(std::to_string(p / 10) + "." + std::to_string(p % 10)), {p});
        }
        // Asked for once, after all points and labels are in, rather than for each of the 2000
        // points.
        graph->property(graph::kAction, automation::Variant(std::int16_t{graph::kActionRedraw}));
    }
};

// The host's test-guide controls, wired together as a page. The constructor only creates and
// places them; the Load handler connects them later, which is why they are kept as members.
class TestGuide : public Form {
  public:
    TestGuide() : Form("TestGuide") {
        Caption("Test guide controls");
        Move(0, 0, 9600, 7200);
        pane = add<host::testguide::XTgContentPane>("xtwWizard");
        details = add<host::testguide::XTestWizard>("xtwDetails");
        toolbar = add<host::testguide::XTgToolbar>("xtbToolbar");
        wave = add<PictureBox>("xdwWaveform");
        pane->Move(0, 0, 9600, 5175);
        details->Move(330, 450, 8550, 1700);
        // Starts at 5175, the height of the pane, so the toolbar sits directly beneath it. The two
        // have to change together.
        toolbar->Move(0, 5175, 9600, 630);
        // Runs when the form is loaded, which main() brings about by showing it. It captures this
        // and not a shared pointer, which would let the form's own handler keep the form alive.
        Load.connect([this] {
            details->ShowText("1. Click 'Start' to begin the test.");
            pane->DetailsControl(details);
            auto item = std::make_shared<host::testguide::TgPaneItem>();
            item->Caption("kVp [KV]");
            item->BackColor(16244694);
            // The same colour as the pane item above, so the waveform box matches its page; change
            // both together.
            wave->BackColor(16244694);
            pane->AddPage(item, wave);
            pane->Attach(*this);
            std::int32_t flags = 7;
            toolbar->CreateButtons(flags, 3);
        });
    }
    std::shared_ptr<host::testguide::XTgContentPane> pane;
    std::shared_ptr<host::testguide::XTestWizard> details;
    std::shared_ptr<host::testguide::XTgToolbar> toolbar;
    std::shared_ptr<PictureBox> wave;
};

// A form that exists to carry a pop-up menu. main() opens the menu through root, and the entries
// belong to it by their ParentMenu.
class MenuForm : public Form {
  public:
    MenuForm() : Form("MenuForm") {
        root = add<Menu>("mnuRoot");
        for (const char* caption : {"Wave settings", "-", "Grid", "Zoom"}) {
            // Named by a running number, mnu0 to mnu3, because a caption such as "-" (a separator
            // line) would not make a name. count is already 0 here: member initialisers run before
            // the constructor's body, although it is declared further down.
            auto item = add<Menu>(std::string("mnu") + std::to_string(count++));
            item->Caption(caption);
            item->ParentMenu(root.get());
            // Made a string first, because comparing the bare pointers would compare addresses and
            // not the text.
            if (std::string(caption) == "Grid") {
                item->Checked(true);
            }
            if (std::string(caption) == "Zoom") {
                item->Enabled(false);
            }
        }
    }
    std::shared_ptr<Menu> root;
    int count = 0;
};

}  // namespace

// Shows the four forms, then a message box and a menu, and unloads everything at the end. It never
// asks for a picture by name: once the folder is set, the session saves them itself and counts
// those that fail. Exit codes are 0 when all went well, 1 for a failure, and 2 from the command
// line when it is refused.
int main(int argc, char** argv) {
    // Tests whether a code is there, not its value, so the 0 returned for --help also ends the
    // program.
    if (const auto done = gallery::readCommandLine(
            "gui_gallery",
            "Draws the library's windows, a message box and a pop-up menu, and saves a picture "
            "of each in FOLDER (made when missing).",
            argc, argv)) {
        return *done;
    }
    try {
        // Built inside the try, so a failure to start is reported like any other, and before any
        // form is made.
        gui::Session session;
        session.setShotsFolder(argv[1], {});
        // Declared after the session and therefore destroyed before it, so the session's person is
        // no longer in use when the session ends.
        ScopedOperator person(session.person());
        auto& app = Application::instance();
        std::vector<std::shared_ptr<Form>> forms = {
            std::make_shared<Intrinsics>(), std::make_shared<Lists>(), std::make_shared<Common>(),
            std::make_shared<TestGuide>()};
        // Each form stays open while the next ones are shown, with a short run of the application
        // after each so that it can be drawn. All are unloaded together further down.
        for (const auto& form : forms) {
            form->Show();
            app.runFor(50);
            session.synchronize();
        }
        // A box and a menu, answered by a timer as a person would.
        app.setTimeout(100, [] {
            // The timer is set before MsgBox because that call returns only once the box is
            // answered, so the click has to come from within it. Widgets that are no message box,
            // or are hidden, are passed over.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    box->buttons().front()->click();
                }
            }
        });
        // The answer is not used, so it does not matter which button the timer presses.
        MsgBox("Save the results of this test?", yesNoCancel | iconQuestion, "Halvex");
        auto menuForm = std::make_shared<MenuForm>();
        menuForm->Show();
        app.setTimeout(100, [] {
            // PopupMenu likewise holds main() until the menu closes. Hiding the menu closes it
            // without choosing an entry; when no pop-up is open the cast gives null and nothing
            // happens.
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menu->hide();
            }
        });
        menuForm->PopupMenu(*menuForm->root, 0, 600.0, 600.0, nullptr);
        for (const auto& form : forms) {
            Unload(*form);
        }
        Unload(*menuForm);
        // Asked after the last window is gone, so that every picture of the run is counted. A
        // picture that could not be saved does not stop the run but still makes it end with 1.
        if (session.picturesNotSaved() > 0) {
            return 1;  // each told where it failed
        }
    } catch (const std::exception& error) {
        std::cerr << "gui_gallery: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
