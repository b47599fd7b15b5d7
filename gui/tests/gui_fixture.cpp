/*
 * Gives the test program its single offscreen QApplication and turns the events of a host's
 * controls into lines of text that tests can compare. A gtest environment, registered while the
 * program's globals are initialised, makes the application before the first test and destroys it
 * after the last. logEvents walks the controls once and connects handlers according to the classes
 * each control turns out to have. The handlers append to the caller's vector by reference, so it
 * must outlive every event the controls raise.
 */
#include "gui_fixture.h"

#include <forms/CheckBox.h>
#include <forms/ComboBox.h>
#include <forms/CommandButton.h>
#include <forms/DTPicker.h>
#include <forms/FlexGrid.h>
#include <forms/ListBox.h>
#include <forms/ListView.h>
#include <forms/OptionButton.h>
#include <forms/SurveyGrid.h>
#include <forms/TabStrip.h>
#include <forms/TextBox.h>
#include <forms/Toolbar.h>
#include <forms/UpDown.h>

namespace gui::testing {
namespace {

// One offscreen QApplication for the test program, gone before the process exits (Qt's own
// objects must not outlive it into the exit handlers).
class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Qt picks its platform plugin while QApplication is constructed, so the variable must be
        // set first; the 1 overrides a value from the user's environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

  private:
    // QApplication takes argc by reference and uses argv for as long as it lives. Both are
    // therefore members, declared before app_ so that they are destroyed after it.
    int argc_ = 1;
    // Nine characters and the terminator; a writable array because argv points to plain char.
    char name_[10] = "gui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);  // gtest owns it

// Logs an event whose arguments all convert to an integer. Each argument is followed by a comma,
// the last one too: 1 and 0 give "name(1,0,)", and no arguments give "name()". Fractions are cut
// off.
template <typename... Args>
void on(automation::Event<Args...>& event, std::vector<std::string>& log, std::string what) {
    event.connect([&log, what](Args... args) {
        std::string line = what + "(";
        ((line += std::to_string(static_cast<long long>(args)) + ","), ...);
        log.push_back(line + ")");
    });
}

}  // namespace

// Connects only the controls on the host at the time of the call, so call it after they are added
// and before the actions to be logged.
void logEvents(forms::ControlHost& host, std::vector<std::string>& log) {
    if (auto* form = dynamic_cast<forms::Form*>(&host)) {
        // The first argument is a reference through which a handler could answer; it is left
        // untouched, so that logging does not change how the form unloads.
        form->QueryUnload.connect([&log](std::int16_t&, std::int16_t mode) {
            log.push_back("QueryUnload(" + std::to_string(mode) + ")");
        });
        form->Unload.connect([&log](std::int16_t&) { log.push_back("Unload"); });
    }
    for (const auto& control : host.Controls()) {
        const std::string n = control->Name() + ".";
        // The tests from here on are separate ifs, not a chain, because one control can match
        // several of them, such as mouse input, keyboard input and its own class.
        if (auto* c = dynamic_cast<forms::VisualControl*>(control.get())) {
            on(c->GotFocus, log, n + "GotFocus");
            on(c->LostFocus, log, n + "LostFocus");
        }
        if (auto* m = dynamic_cast<forms::MouseInput*>(control.get())) {
            m->MouseDown.connect([&log, n](std::int16_t b, std::int16_t s, float x, float y) {
                // Positions come in twips and are logged in whole pixels, at 15 twips each: 130
                // becomes 8.
                log.push_back(n + "MouseDown(" + std::to_string(b) + "," + std::to_string(s) + "," +
                              std::to_string(static_cast<int>(x / 15)) + "," +
                              std::to_string(static_cast<int>(y / 15)) + ")");
            });
            m->MouseUp.connect([&log, n](std::int16_t b, std::int16_t s, float, float) {
                log.push_back(n + "MouseUp(" + std::to_string(b) + "," + std::to_string(s) + ")");
            });
            on(m->Click, log, n + "Click");
            m->MouseWheel.connect([&log, n](std::int32_t& r) {
                log.push_back(n + "MouseWheel(" + std::to_string(r) + ")");
            });
        }
        if (auto* k = dynamic_cast<forms::KeyboardInput*>(control.get())) {
            k->KeyDown.connect([&log, n](std::int16_t& code, std::int16_t s) {
                log.push_back(n + "KeyDown(" + std::to_string(code) + "," + std::to_string(s) +
                              ")");
            });
            k->KeyPress.connect([&log, n](std::int16_t& ascii) {
                log.push_back(n + "KeyPress(" + std::to_string(ascii) + ")");
            });
            k->KeyUp.connect([&log, n](std::int16_t& code, std::int16_t s) {
                log.push_back(n + "KeyUp(" + std::to_string(code) + "," + std::to_string(s) + ")");
            });
        }
        if (auto* t = dynamic_cast<forms::TextBox*>(control.get())) {
            // The text is read when the event is raised, not when it is connected. A raw pointer
            // is enough, as the handler belongs to the control's own event; a shared_ptr would
            // make the control keep itself alive.
            t->Change.connect([&log, n, t] { log.push_back(n + "Change(" + t->Text() + ")"); });
        }
        if (auto* c = dynamic_cast<forms::ComboBox*>(control.get())) {
            c->Change.connect([&log, n] { log.push_back(n + "Change"); });
        }
        if (auto* l = dynamic_cast<forms::ListBox*>(control.get())) {
            l->ItemCheck.connect([&log, n](std::int16_t& i) {
                log.push_back(n + "ItemCheck(" + std::to_string(i) + ")");
            });
        }
        if (auto* v = dynamic_cast<forms::ListView*>(control.get())) {
            v->ItemClick.connect([&log, n](forms::ListItem& i) {
                log.push_back(n + "ItemClick(" + i.Text() + ")");
            });
            v->ItemCheck.connect([&log, n](forms::ListItem& i) {
                log.push_back(n + "ItemCheck(" + i.Text() + ")");
            });
            v->ColumnClick.connect([&log, n](forms::ColumnHeader& c) {
                log.push_back(n + "ColumnClick(" + c.Text() + ")");
            });
            v->BeginColumnResize.connect([&log, n](forms::ColumnHeader& c, bool&) {
                log.push_back(n + "BeginColumnResize(" + c.Text() + ")");
            });
            v->ColumnHeaders();
            on(v->Scroll, log, n + "Scroll");
            on(v->HeaderMouseDown, log, n + "HeaderMouseDown");
            v->ListItems();
        }
        if (auto* g = dynamic_cast<forms::FlexGrid*>(control.get())) {
            on(g->EnterCell, log, n + "EnterCell");
            on(g->LeaveCell, log, n + "LeaveCell");
            // The event has no arguments, so the handler asks the grid for its current cell.
            g->RowColChange.connect([&log, n, g] {
                log.push_back(n + "RowColChange(" + std::to_string(g->Row()) + "," +
                              std::to_string(g->Col()) + ")");
            });
            on(g->SelChange, log, n + "SelChange");
            g->Scroll.connect(
                [&log, n, g] { log.push_back(n + "Scroll(" + std::to_string(g->TopRow()) + ")"); });
        }
        if (auto* s = dynamic_cast<forms::SurveyGrid*>(control.get())) {
            s->SelectionChange.connect([&log, n, s] {
                log.push_back(n + "SelectionChange(" + std::to_string(s->SelectedRow()) + "," +
                              std::to_string(s->SelectedCol()) + ")");
            });
        }
        if (auto* b = dynamic_cast<forms::Toolbar*>(control.get())) {
            b->ButtonClick.connect([&log, n](forms::Button& button) {
                log.push_back(n + "ButtonClick(" + button.Caption() + ")");
            });
        }
        if (auto* s = dynamic_cast<forms::TabStrip*>(control.get())) {
            // Logged without parentheses, unlike the argumentless events that go through on, which
            // end in "()"; expected lines must match this exactly.
            s->BeforeClick.connect([&log, n](std::int16_t&) { log.push_back(n + "BeforeClick"); });
        }
        if (auto* d = dynamic_cast<forms::DTPicker*>(control.get())) {
            d->Change.connect([&log, n, d] { log.push_back(n + "Change(" + d->text() + ")"); });
            on(d->CloseUp, log, n + "CloseUp");
        }
        if (auto* u = dynamic_cast<forms::UpDown*>(control.get())) {
            u->Change.connect(
                [&log, n, u] { log.push_back(n + "Change(" + std::to_string(u->Value()) + ")"); });
            on(u->UpClick, log, n + "UpClick");
            on(u->DownClick, log, n + "DownClick");
        }
    }
}

}  // namespace gui::testing
