// The notice window of the outside notice server: a window that does not wait (Show
// returns at once) with a title, a heading, a message and one or two buttons. A click on a
// button is reported later, from the UI loop (Button1Click, Button2Click), as the server's
// events arrive; a window closed or released meanwhile reports nothing. Escape and the close
// box answer as the cancel button: the second button when it shows, else the first.
//
// The values after each text: (text, colour, size, bold, centred, last); 0 or -1 each.
// Colour 0 is the window's text colour, otherwise 0x00BBGGRR; size 0 the usual size,
// otherwise points. The last value marks a heading or message as a warning (drawn in red)
// and shows a button (-1) or hides it (0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <automation/event.h>
#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/Label.h>

namespace host::testguide {

class DisplayMessage : public forms::Form {
  public:
    DisplayMessage();

    void Show();
    // Closes the window (unloads it).
    void CloseWindow();
    void Heading(const std::string& text, std::int32_t color, std::int32_t size, std::int32_t bold,
                 std::int32_t centred, std::int32_t warning);
    void Message(const std::string& text, std::int32_t color, std::int32_t size, std::int32_t bold,
                 std::int32_t centred, std::int32_t warning);
    void Button1Caption(const std::string& text, std::int32_t color, std::int32_t size,
                        std::int32_t bold, std::int32_t centred, std::int32_t shown);
    void Button2Caption(const std::string& text, std::int32_t color, std::int32_t size,
                        std::int32_t bold, std::int32_t centred, std::int32_t shown);
    // The window's title and its place on the screen in twips (0, 0: centred).
    using forms::Form::Caption;
    void Caption(const std::string& text, std::int32_t left, std::int32_t top);

    automation::Event<> Button1Click;
    automation::Event<> Button2Click;

    std::shared_ptr<forms::Label> lblHeading;
    std::shared_ptr<forms::Label> lblMessage;
    std::shared_ptr<forms::CommandButton> cmdButton1;
    std::shared_ptr<forms::CommandButton> cmdButton2;

  private:
    // Raises event from the UI loop; closeUnanswered: the window closes after it when the
    // holder left it open.
    void report(automation::Event<>& event, bool closeUnanswered);
    const std::shared_ptr<forms::CommandButton>& cancelButton() const;
    void placeButtons();
};

}  // namespace host::testguide
