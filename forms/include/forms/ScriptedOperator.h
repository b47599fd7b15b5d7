// An operator that follows a script: queued answers to message boxes, actions on modal
// windows and choices in pop-up menus, and a record of everything shown. A message box or
// menu that the script does not expect is a failure: it is recorded (failures()) and raised
// as OperatorError. Unattended runs give it a fallback that answers every box with its
// default button instead.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forms/Operator.h"

namespace forms {

class ScriptedOperator : public Operator {
  public:
    using ModalAction = std::function<void(Form&)>;
    using Fallback = std::function<std::int32_t(const MessageBoxRequest&)>;

    // The next message box is answered with answer; when promptPart is not empty the prompt
    // must contain it, else the box is a failure.
    ScriptedOperator& answerMessageBox(std::int32_t answer, std::string promptPart = {});
    // The next pop-up menu: choose the entry with this command (0 dismisses) afterMs later.
    ScriptedOperator& choosePopupCommand(std::int32_t command, std::uint32_t afterMs = 0);
    // The next pop-up menu: choose the enabled entry with this caption (searched in
    // submenus too); a menu without it is a failure.
    ScriptedOperator& choosePopupCaption(std::string caption, std::uint32_t afterMs = 0);
    // When a form of this name is next shown modally: run action afterMs later.
    ScriptedOperator& onModal(std::string formName, ModalAction action, std::uint32_t afterMs = 0);
    // Answers message boxes that the script does not expect instead of failing.
    ScriptedOperator& setFallback(Fallback fallback);
    // The fallback of unattended runs: the default button of every box.
    static std::int32_t defaultButton(const MessageBoxRequest& request);

    // What was shown, in order.
    const std::vector<MessageBoxRequest>& messageBoxes() const { return messageBoxes_; }
    const std::vector<PopupMenuRequest>& popupMenus() const { return popupMenus_; }
    const std::vector<std::string>& modalForms() const { return modalForms_; }
    const std::vector<std::string>& failures() const { return failures_; }
    // The failures so far, forgotten (for tests that provoke one).
    std::vector<std::string> takeFailures() { return std::exchange(failures_, {}); }
    // Script entries not used up.
    std::size_t pendingAnswers() const;
    // Throws OperatorError when something failed or scripted answers are left over.
    void verify() const;

    std::int32_t messageBox(const MessageBoxRequest& request) override;
    void modalShown(Form& form) override;
    // A scripted action still waiting when its form closes is a failure (and is dropped).
    void modalEnded(Form& form) override;
    PopupMenuAnswer popupMenu(const PopupMenuRequest& request) override;
    std::int32_t popupChoiceMade(const PopupMenuRequest& menu, std::int32_t command) override;

  private:
    struct BoxAnswer {
        std::int32_t answer;
        std::string promptPart;
    };
    struct PopupChoice {
        std::optional<std::int32_t> command;
        std::string caption;
        std::uint32_t afterMs;
    };
    struct ModalScript {
        std::string formName;
        ModalAction action;
        std::uint32_t afterMs;
    };

    [[noreturn]] void fail(const std::string& what);

    std::deque<BoxAnswer> boxAnswers_;
    std::deque<PopupChoice> popupChoices_;
    std::deque<ModalScript> modalScripts_;
    // Scheduled actions of forms being shown modally: form, timer.
    std::vector<std::pair<const Form*, std::uint64_t>> scheduled_;
    Fallback fallback_;
    std::vector<MessageBoxRequest> messageBoxes_;
    std::vector<PopupMenuRequest> popupMenus_;
    std::vector<std::string> modalForms_;
    std::vector<std::string> failures_;
};

}  // namespace forms
