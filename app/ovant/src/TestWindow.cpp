/*
 * Works out what a window is waiting for from the controls it holds, keeping nothing between
 * calls, so an answer holds only for the moment of asking. awaitedIn, testWindowOf and
 * offeredCommands start from toolbarOf, which looks among the window's direct controls; the
 * toolbar's run mode, buttons and test element then decide. awaitedIn also uses checklistIn to
 * tell a survey from a test not yet started, and awaitedText puts its result into words.
 */
#include "TestWindow.h"

#include <memory>

#include <forms/Form.h>
#include <forms/SurveyGrid.h>
#include <forms/Timer.h>
#include <host/testguide/XTgToolbar.h>

namespace ovant {

namespace {

// The test-guide toolbar a window holds; nullptr when it holds none.
const host::testguide::XTgToolbar* toolbarOf(const forms::Form& window) {
    for (const auto& control : window.Controls()) {
        if (const auto* toolbar = dynamic_cast<const host::testguide::XTgToolbar*>(control.get())) {
            return toolbar;
        }
    }
    return nullptr;
}

}  // namespace

Awaited awaitedIn(const forms::Form& window) {
    const auto* toolbar = toolbarOf(window);
    if (toolbar == nullptr) {
        return Awaited::action;
    }
    // The run mode goes before the checklist: a running window gives detector even when it holds a
    // survey grid.
    switch (toolbar->RunMode()) {
        case host::testguide::kRunRunning:
            return Awaited::detector;
        case host::testguide::kRunEvaluated:
            return Awaited::next;
        default:
            break;
    }
    // The survey offers Next once every item of its checklist has a mark, and no Start.
    if (checklistIn(window).empty()) {
        return Awaited::start;
    }
    const auto next = toolbar->Button(host::testguide::kButtonNext);
    // A missing Next button counts like a disabled or hidden one: the marks are still awaited.
    return next && next->Enabled() && next->Visible() ? Awaited::next : Awaited::checklist;
}

std::string checklistIn(const forms::Form& window) {
    for (const auto& control : window.Controls()) {
        const auto* view = dynamic_cast<const forms::ControlHost*>(control.get());
        // A Form is a ControlHost too, so it needs its own check to be passed over. The search
        // goes one level down, so a grid placed directly on the window is not found.
        if (view == nullptr || dynamic_cast<const forms::Form*>(view) != nullptr) {
            continue;
        }
        for (const auto& inner : view->Controls()) {
            if (dynamic_cast<const forms::SurveyGrid*>(inner.get()) != nullptr) {
                return control->Name() + "." + inner->Name();
            }
        }
    }
    return {};
}

bool mayCloseItself(const forms::Form& window) {
    for (const auto& control : window.Controls()) {
        // Looks at the window's direct controls alone; a timer inside a user control does not
        // count.
        if (const auto* timer = dynamic_cast<const forms::Timer*>(control.get());
            timer != nullptr && timer->Enabled()) {
            return true;
        }
    }
    return false;
}

const forms::Form* testWindowOf(const host::ITestElement& element) {
    for (const auto& form : forms::Forms()) {
        if (!form->Visible()) {
            continue;
        }
        const auto* toolbar = toolbarOf(*form);
        // Matches by address: the toolbar must hold this very element, not an equal one.
        if (toolbar != nullptr && toolbar->TestElement().get() == &element) {
            return form.get();
        }
    }
    return nullptr;
}

std::vector<std::string> offeredCommands(const forms::Form& window) {
    std::vector<std::string> captions;
    if (const auto* toolbar = toolbarOf(window)) {
        for (const auto& button : toolbar->callerButtons()) {
            if (button->Enabled() && button->Visible() && !button->Caption().empty()) {
                captions.push_back(button->Caption());
            }
        }
    }
    return captions;
}

std::string awaitedText(Awaited awaited, const forms::Form* window) {
    switch (awaited) {
        case Awaited::detector:
            return "the detector's exposures";
        case Awaited::start:
            return "Start";
        case Awaited::next:
            return "Next";
        case Awaited::checklist: {
            // With no window given, grid stays empty and the phrase names no checklist.
            const std::string grid = window ? checklistIn(*window) : std::string();
            return "a mark on every item of its checklist" + (grid.empty() ? "" : " " + grid) +
                   ", then Next";
        }
        default:
            return "an action";
    }
}

}  // namespace ovant
