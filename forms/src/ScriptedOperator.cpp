/*
 * Plays the part of the person at the screen from a script prepared in advance. Message box
 * answers and pop-up choices are queues used in order, while modal actions are found by form name
 * and run from a timer. Each request is recorded before it is answered, and whatever departs from
 * the script is kept as a failure. A final call to verify reports the first failure or any answers
 * left unused.
 */
#include "forms/ScriptedOperator.h"

#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/OperatorError.h"

namespace forms {
namespace {

// The first entry at a level with this command decides by its own enabled flag. A disabled match
// inside a submenu does not end the outer search, which goes on to later entries.
bool isChoosable(const std::vector<PopupEntry>& entries, std::int32_t command) {
    for (const PopupEntry& entry : entries) {
        if (!entry.separator && entry.submenu.empty() && entry.command == command) {
            return entry.enabled;
        }
        if (isChoosable(entry.submenu, command)) {
            return true;
        }
    }
    return false;
}

// Searches depth first and matches disabled entries too. The result points into the given entries
// and is valid as long as they are.
const PopupEntry* findCaption(const std::vector<PopupEntry>& entries, const std::string& caption) {
    for (const PopupEntry& entry : entries) {
        if (entry.submenu.empty() && !entry.separator && entry.caption == caption) {
            return &entry;
        }
        if (const PopupEntry* inner = findCaption(entry.submenu, caption)) {
            return inner;
        }
    }
    return nullptr;
}

}  // namespace

ScriptedOperator& ScriptedOperator::answerMessageBox(std::int32_t answer, std::string promptPart) {
    boxAnswers_.push_back(BoxAnswer{answer, std::move(promptPart)});
    return *this;
}

ScriptedOperator& ScriptedOperator::choosePopupCommand(std::int32_t command,
                                                       std::uint32_t afterMs) {
    popupChoices_.push_back(PopupChoice{command, {}, afterMs});
    return *this;
}

ScriptedOperator& ScriptedOperator::choosePopupCaption(std::string caption, std::uint32_t afterMs) {
    popupChoices_.push_back(PopupChoice{std::nullopt, std::move(caption), afterMs});
    return *this;
}

ScriptedOperator& ScriptedOperator::onModal(std::string formName, ModalAction action,
                                            std::uint32_t afterMs) {
    modalScripts_.push_back(ModalScript{std::move(formName), std::move(action), afterMs});
    return *this;
}

ScriptedOperator& ScriptedOperator::setFallback(Fallback fallback) {
    fallback_ = std::move(fallback);
    return *this;
}

std::int32_t ScriptedOperator::defaultButton(const MessageBoxRequest& request) {
    return request.defaultAnswer();
}

// A modal action leaves this count once its form is shown, even if its timer has yet to fire.
std::size_t ScriptedOperator::pendingAnswers() const {
    return boxAnswers_.size() + popupChoices_.size() + modalScripts_.size();
}

void ScriptedOperator::verify() const {
    if (!failures_.empty()) {
        throw OperatorError(failures_.front());
    }
    if (pendingAnswers() != 0) {
        throw OperatorError("the operator script has " + std::to_string(pendingAnswers()) +
                            " answers left over");
    }
}

// The failure is stored as well as thrown, so that verify still reports it if code in between
// catches the exception.
void ScriptedOperator::fail(const std::string& what) {
    failures_.push_back(what);
    throw OperatorError(what);
}

std::int32_t ScriptedOperator::messageBox(const MessageBoxRequest& request) {
    messageBoxes_.push_back(request);
    // The fallback serves boxes that come when the queue is empty; it does not rescue a queued
    // answer whose prompt part fails to match.
    if (boxAnswers_.empty()) {
        if (fallback_) {
            return fallback_(request);
        }
        fail("unexpected message box \"" + request.prompt + "\" (title \"" + request.title +
             "\", style " + std::to_string(request.buttons) + ")");
    }
    BoxAnswer answer = boxAnswers_.front();
    boxAnswers_.pop_front();
    // An empty prompt part accepts any box. Otherwise the part must occur somewhere in the prompt,
    // with case counting.
    if (!answer.promptPart.empty() && request.prompt.find(answer.promptPart) == std::string::npos) {
        fail("message box \"" + request.prompt + "\" where the script expects one with \"" +
             answer.promptPart + "\"");
    }
    return answer.answer;
}

void ScriptedOperator::modalShown(Form& form) {
    modalForms_.push_back(form.Name());
    // The first script with the form's name is used up, so two scripts for one form serve two
    // showings in turn. A form without a script is just recorded.
    for (auto it = modalScripts_.begin(); it != modalScripts_.end(); ++it) {
        if (it->formName == form.Name()) {
            ModalScript script = std::move(*it);
            modalScripts_.erase(it);
            // The action runs inside the form's modal loop, which keeps the form alive;
            // modalEnded drops it if the loop ends first.
            Form* target = &form;
            const auto timer = Application::instance().setTimeout(
                script.afterMs, [this, target, action = std::move(script.action)] {
                    // The entry goes before the action runs: the action may close the form, and
                    // modalEnded would otherwise report it as closed too early.
                    std::erase_if(scheduled_, [&](const auto& s) { return s.first == target; });
                    action(*target);
                });
            scheduled_.emplace_back(target, timer);
            return;
        }
    }
}

// Stops the timers still waiting for this form, because their actions hold a bare pointer to it,
// and records each as a failure without throwing.
void ScriptedOperator::modalEnded(Form& form) {
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
        if (it->first == &form) {
            Application::instance().killTimer(it->second);
            failures_.push_back("the modal window " + form.Name() +
                                " closed before the operator's scripted action");
            it = scheduled_.erase(it);
        } else {
            ++it;
        }
    }
}

PopupMenuAnswer ScriptedOperator::popupMenu(const PopupMenuRequest& request) {
    popupMenus_.push_back(request);
    if (popupChoices_.empty()) {
        fail("unexpected pop-up menu of " + request.owner);
    }
    PopupChoice choice = popupChoices_.front();
    popupChoices_.pop_front();
    std::int32_t command = 0;
    // A choice by command is passed on without a look at the entries; a choice by caption must
    // find its entry now.
    if (choice.command) {
        command = *choice.command;
    } else {
        const PopupEntry* entry = findCaption(request.entries, choice.caption);
        if (!entry) {
            fail("the pop-up menu of " + request.owner + " has no entry \"" + choice.caption +
                 "\"");
        }
        command = entry->command;
    }
    // Whether the entry can be chosen is judged when the choice is made (popupChoiceMade):
    // an entry may be enabled or disabled while the menu is open.
    return PopupMenuAnswer{command, choice.afterMs};
}

// Checks the choice against the menu as it is given here. Command 0 passes without a check.
std::int32_t ScriptedOperator::popupChoiceMade(const PopupMenuRequest& menu, std::int32_t command) {
    if (command != 0 && !isChoosable(menu.entries, command)) {
        fail("the pop-up menu of " + menu.owner + " has no enabled entry " +
             std::to_string(command));
    }
    return command;
}

}  // namespace forms
