// The person at the screen, as the forms run-time meets them: message boxes, modal windows
// and pop-up menus are answered through an Operator. Tests and unattended runs install a
// ScriptedOperator; the Qt renderer installs one that asks a person.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace forms {

class Form;
class VisualControl;

// Message box styles (added together) and answers.
enum MsgBoxStyle : std::int32_t {
    okOnly = 0,
    okCancel = 1,
    abortRetryIgnore = 2,
    yesNoCancel = 3,
    yesNo = 4,
    retryCancel = 5,
    iconCritical = 16,
    iconQuestion = 32,
    iconExclamation = 48,
    iconInformation = 64,
    defaultButton1 = 0,
    defaultButton2 = 256,
    defaultButton3 = 512,
    applicationModal = 0,
    systemModal = 4096,
    setForeground = 0x10000,
};
enum MsgBoxResult : std::int32_t {
    answerOK = 1,
    answerCancel = 2,
    answerAbort = 3,
    answerRetry = 4,
    answerIgnore = 5,
    answerYes = 6,
    answerNo = 7,
};

struct MessageBoxRequest {
    std::string prompt;
    std::int32_t buttons = okOnly;
    std::string title;

    std::int32_t buttonSet() const { return buttons & 0x0F; }
    std::int32_t icon() const { return buttons & 0x70; }
    // The answer of the default button (defaultButton1 ... 3 of the button set).
    std::int32_t defaultAnswer() const;
};

// One entry of a pop-up menu as the operator sees it.
struct PopupEntry {
    std::int32_t command = 0;  // what choosing it returns; 0 for separators and submenus
    std::string caption;
    bool enabled = true;
    bool checked = false;
    bool isDefault = false;  // drawn bold
    bool separator = false;
    std::vector<PopupEntry> submenu;
};

struct PopupMenuRequest {
    std::string owner;  // name of the form or control that opens it
    std::vector<PopupEntry> entries;
    // Where the menu opens, in screen pixels; none: at the mouse pointer.
    std::optional<int> screenX;
    std::optional<int> screenY;
    // False once the menu was destroyed or its owner went away: an open menu closes (set by
    // the loop that tracks it).
    std::function<bool()> stillOpen;
    // The control it opens in (none: a form's menu) and the point there, in twips from its top
    // left: a renderer opens it where it draws that point (screenX and screenY are the same
    // point as the forms place it).
    const VisualControl* control = nullptr;
    float controlX = 0;
    float controlY = 0;
};

// The operator's choice: the command of an enabled entry, or 0 (dismissed), made afterMs
// of clock time after the menu opened; timers keep ticking meanwhile.
struct PopupMenuAnswer {
    std::int32_t command = 0;
    std::uint32_t afterMs = 0;
};

class Operator {
  public:
    virtual ~Operator() = default;
    // Shows a message box and returns the button pressed (answerOK ... answerNo).
    virtual std::int32_t messageBox(const MessageBoxRequest& request) = 0;
    // A form is being shown modally; the operator may act on it later (the modal loop runs
    // timers and posted messages meanwhile).
    virtual void modalShown(Form& form) = 0;
    // Its modal loop has ended (the form hid or unloaded).
    virtual void modalEnded(Form& form) {}
    virtual PopupMenuAnswer popupMenu(const PopupMenuRequest& request) = 0;
    // The choice of popupMenu is made now, on the menu as it now is; returns the command that
    // stands (0: nothing chosen).
    virtual std::int32_t popupChoiceMade(const PopupMenuRequest& menu, std::int32_t command) {
        return command;
    }
    // A box that another operator answered (a script) while this one looks on: a person's
    // operator pictures it.
    virtual void messageBoxAnswered(const MessageBoxRequest& request, std::int32_t answer) {}
    // Nobody waits for this operator any more (a run past its time-out): a message box it
    // holds open is answered with answer(request), an open menu is dismissed, and so are
    // later ones, at once.
    virtual void withdraw(std::function<std::int32_t(const MessageBoxRequest&)> answer) {}
};

// The installed operator. None installed: every request raises OperatorError.
Operator& currentOperator();
void setOperator(std::shared_ptr<Operator> op);

// Installs an operator for the scope of the object and restores the previous one after.
class ScopedOperator {
  public:
    explicit ScopedOperator(std::shared_ptr<Operator> op);
    ~ScopedOperator();
    ScopedOperator(const ScopedOperator&) = delete;
    ScopedOperator& operator=(const ScopedOperator&) = delete;

  private:
    std::shared_ptr<Operator> previous_;
};

// MsgBox(prompt, buttons, title): asks the installed operator.
std::int32_t MsgBox(const std::string& prompt, std::int32_t buttons = okOnly,
                    const std::string& title = {});

}  // namespace forms
