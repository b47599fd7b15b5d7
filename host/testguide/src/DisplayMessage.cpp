/*
 * Shows a small modeless notice with a heading, a message and up to two buttons, and hands the
 * user's answer back to its holder as an event. The text setters share the styling helpers at the
 * top; the button setters also lay the button row out again, because which buttons are shown
 * decides both their places and which one cancels. Button clicks and the close box all go through
 * report, which raises the event later from the application's queue and not inside the click
 * itself.
 */
#include "host/testguide/DisplayMessage.h"

#include <forms/Application.h>
#include <forms/Screen.h>

namespace host::testguide {

namespace {

constexpr forms::Color kWarningColor = 0x000000FF;

// Color 0 means no choice and gives the system's window text colour, so black cannot be asked for
// by passing 0. A size of 0 or less leaves the font size as it is, so a size set by an earlier
// call stays; bold is set on each call.
void styleText(forms::VisualControl& control, std::int32_t color, std::int32_t size,
               std::int32_t bold) {
    control.ForeColor(color != 0 ? static_cast<forms::Color>(color) : forms::sysWindowText);
    if (size > 0) {
        control.FontSize(size);
    }
    control.FontBold(bold != 0);
}

// A warning overrides the colour the caller passed. The flags count as set for any value but 0, so
// both 1 and -1 work.
void styleLine(forms::Label& label, const std::string& text, std::int32_t color, std::int32_t size,
               std::int32_t bold, std::int32_t centred, std::int32_t warning) {
    styleText(label, warning != 0 ? static_cast<std::int32_t>(kWarningColor) : color, size, bold);
    label.Alignment(centred != 0 ? forms::alignCenter : forms::alignLeft);
    label.Caption(text);
}

void styleButton(forms::CommandButton& button, const std::string& text, std::int32_t color,
                 std::int32_t size, std::int32_t bold, std::int32_t shown) {
    styleText(button, color, size, bold);
    button.Caption(text);
    button.Visible(shown != 0);
}

}  // namespace

DisplayMessage::DisplayMessage() : Form("DisplayMessage") {
    Move(0, 0, 5400, 2700);
    lblHeading = add<forms::Label>("lblHeading");
    lblHeading->Move(240, 240, 4800, 375);
    lblHeading->WordWrap(true);
    lblMessage = add<forms::Label>("lblMessage");
    lblMessage->Move(240, 720, 4800, 975);
    lblMessage->WordWrap(true);
    cmdButton1 = add<forms::CommandButton>("cmdButton1");
    cmdButton1->Default(true);
    cmdButton2 = add<forms::CommandButton>("cmdButton2");
    // Needs both buttons to exist, since it reads and moves both of them.
    placeButtons();
    cmdButton1->Click.connect([this] { report(Button1Click, false); });
    cmdButton2->Click.connect([this] { report(Button2Click, false); });
    // The close box answers as the cancel button does (Wake Up's notice: Cancel; a notice
    // with one button: that one). The holder closes the window as it does for the button; one
    // that nobody closes goes all the same.
    QueryUnload.connect([this](std::int16_t& cancel, std::int16_t mode) {
        // Only the close box is answered here. The unload that CloseWindow starts must pass, or it
        // would be cancelled and reported all over again.
        if (mode != forms::unloadFromControlMenu) {
            return;
        }
        // Keeps the window loaded until the posted report runs; that report drops the answer when
        // the window is no longer loaded.
        cancel = 1;
        report(cancelButton() == cmdButton1 ? Button1Click : Button2Click, true);
    });
}

void DisplayMessage::report(automation::Event<>& event, bool closeUnanswered) {
    // The server reports a click after the fact: a holder that closes and releases the
    // window in its handler must not do so under the button's own click.
    std::weak_ptr<forms::Control> self = weak_from_this();
    // The event belongs to the window, so the reference to it is used only after the weak pointer
    // has been locked. From then on the local pointer keeps the window alive, even if the handler
    // releases the holder's last reference.
    forms::Application::instance().post([self, &event, closeUnanswered] {
        auto alive = self.lock();
        if (!alive || !static_cast<DisplayMessage&>(*alive).isLoaded()) {
            return;
        }
        event.raise();
        if (closeUnanswered) {
            static_cast<DisplayMessage&>(*alive).CloseWindow();
        }
    });
}

// The second button cancels when it is shown; otherwise the first one does, also when neither is
// visible.
const std::shared_ptr<forms::CommandButton>& DisplayMessage::cancelButton() const {
    return cmdButton2->Visible() ? cmdButton2 : cmdButton1;
}

void DisplayMessage::Show() {
    // Modeless, so the call does not wait for an answer; that arrives through the click events.
    forms::Form::Show(forms::modeless);
}

void DisplayMessage::CloseWindow() {
    forms::Unload(*this);
}

void DisplayMessage::Heading(const std::string& text, std::int32_t color, std::int32_t size,
                             std::int32_t bold, std::int32_t centred, std::int32_t warning) {
    styleLine(*lblHeading, text, color, size, bold, centred, warning);
}

void DisplayMessage::Message(const std::string& text, std::int32_t color, std::int32_t size,
                             std::int32_t bold, std::int32_t centred, std::int32_t warning) {
    styleLine(*lblMessage, text, color, size, bold, centred, warning);
}

void DisplayMessage::Button1Caption(const std::string& text, std::int32_t color, std::int32_t size,
                                    std::int32_t bold, std::int32_t centred, std::int32_t shown) {
    styleButton(*cmdButton1, text, color, size, bold, shown);
    placeButtons();
}

void DisplayMessage::Button2Caption(const std::string& text, std::int32_t color, std::int32_t size,
                                    std::int32_t bold, std::int32_t centred, std::int32_t shown) {
    styleButton(*cmdButton2, text, color, size, bold, shown);
    placeButtons();
}

void DisplayMessage::placeButtons() {
    // The shown buttons side by side, centred under the message.
    constexpr double kWidth = 1215;
    constexpr double kGap = 240;
    const bool both = cmdButton1->Visible() && cmdButton2->Visible();
    // With an inner width of 5400, two buttons take 2 * 1215 + 240 = 2670 and start at 1365, the
    // second at 2820; a single one starts at 2092.5.
    const double left = (ScaleWidth() - (both ? 2 * kWidth + kGap : kWidth)) / 2;
    cmdButton1->Move(left, 1800, kWidth, 375);
    // With the first button hidden, the second takes its place, so a lone button is centred
    // whichever it is.
    cmdButton2->Move(cmdButton1->Visible() ? left + kWidth + kGap : left, 1800, kWidth, 375);
    // Escape presses the cancel button, as the close box does.
    cmdButton1->Cancel(cancelButton() == cmdButton1);
    cmdButton2->Cancel(cancelButton() == cmdButton2);
}

void DisplayMessage::Caption(const std::string& text, std::int32_t left, std::int32_t top) {
    forms::Form::Caption(text);
    // Both coordinates 0 ask for the middle of the screen. One that is not 0 is enough for a fixed
    // place: left 0 and top 300 puts the window at the left edge.
    if (left != 0 || top != 0) {
        Move(left, top);
    } else {
        Move((forms::Screen::Width() - Width()) / 2, (forms::Screen::Height() - Height()) / 2);
    }
}

}  // namespace host::testguide
