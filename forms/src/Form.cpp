/*
 * Runs the life of a form: loading registers it, showing makes it visible and places it over an
 * owner, a modal show waits until it is hidden or unloaded, and unloading asks the handlers before
 * undoing this state. The lists of loaded forms and running modals supply the owner for the next
 * form shown. Handlers run in the middle of these steps and may hide or unload the form, so Show
 * tests its state again after raising events.
 */
#include "forms/Form.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <automation/error.h>

#include "forms/Application.h"
#include "forms/Menu.h"
#include "forms/Operator.h"
#include "forms/Screen.h"

namespace forms {
namespace {

// Window frame of a headless form: 4-pixel borders and a 19-pixel caption bar.
constexpr double kBorderTwips = 4 * kTwipsPerPixel;
constexpr double kCaptionTwips = 19 * kTwipsPerPixel;
constexpr std::int32_t kFormAlreadyShown = 400;

// Notifies a control before those inside it. A control that is itself a host keeps its own
// Controls(), so the walk goes down into it.
void notifyUnloaded(ControlHost& host, const std::function<void(Control&)>& notify) {
    for (const auto& control : host.Controls()) {
        notify(*control);
        if (auto* inner = dynamic_cast<ControlHost*>(control.get())) {
            notifyUnloaded(*inner, notify);
        }
    }
}

// Loaded forms in load order. Weak: the list never keeps a form alive.
std::vector<std::weak_ptr<Form>>& loadedForms() {
    static std::vector<std::weak_ptr<Form>> forms;
    return forms;
}

// The modal forms running, innermost last.
std::vector<std::weak_ptr<Form>>& runningModals() {
    static std::vector<std::weak_ptr<Form>> modals;
    return modals;
}

// Counts shows across all forms; ownerNow takes the highest shownOrder_ as the form shown last.
std::uint64_t shows = 0;

// Whole pixels, so a window placed from a centre stands on the pixel grid.
double onPixels(double twips) {
    return std::round(twips / kTwipsPerPixel) * kTwipsPerPixel;
}

// Drops expired entries along the way, so forms destroyed without an unload do not pile up in the
// list.
void forgetLoaded(const Form& form) {
    auto& forms = loadedForms();
    std::erase_if(forms, [&](const std::weak_ptr<Form>& entry) {
        const auto held = entry.lock();
        return !held || held.get() == &form;
    });
}

}  // namespace

std::vector<std::shared_ptr<Form>> Forms() {
    std::vector<std::shared_ptr<Form>> result;
    for (const auto& entry : loadedForms()) {
        if (auto form = entry.lock(); form && form->isLoaded()) {
            result.push_back(std::move(form));
        }
    }
    return result;
}

Form::Form(std::string name) : ControlHost("Form", 4800, 3600) {
    BackColor(sysButtonFace);
    Visible(false);
    // Must come before Caption, which moves the string away.
    Name(name);
    Caption(std::move(name));
}

double Form::ScaleWidth() const {
    // A form narrower than its borders has a client width of zero, not a negative one.
    return std::max(0.0, Width() - 2 * kBorderTwips);
}

double Form::ScaleHeight() const {
    return std::max(0.0, Height() - 2 * kBorderTwips - kCaptionTwips);
}

void Load(Form& form) {
    if (form.loaded_) {
        return;
    }
    // Set before the event is raised, so a Load handler that loads or shows this form again does
    // not raise Load a second time.
    form.loaded_ = true;
    forgetLoaded(form);
    // A form that no shared_ptr owns still loads, but stays out of the list.
    if (auto self = std::dynamic_pointer_cast<Form>(form.weak_from_this().lock())) {
        loadedForms().push_back(self);
    }
    form.Load.raise();
}

void Form::Show(std::int32_t mode) {
    if (mode != modeless && modal_) {
        automation::raise(kFormAlreadyShown);
    }
    // Holds the form for the whole call, as a handler may release the last other reference to it.
    const auto keepAlive = weak_from_this().lock();
    forms::Load(*this);
    if (!loaded_) {
        return;  // unloaded by its own Load handler
    }
    // Only a change from hidden to visible picks a new owner and order; showing a visible form
    // again leaves both alone.
    if (!Visible()) {
        owner_ = ownerNow();
        shownOrder_ = ++shows;
    }
    Visible(true);
    // Resize and placement happen once per load, so later shows keep the form's position.
    // Placement comes second, to centre the size the Resize handler leaves.
    if (!shownSinceLoad_) {
        shownSinceLoad_ = true;
        raiseResize();
        if (!loaded_ || !Visible()) {
            return;  // unloaded or hidden by its own Resize handler
        }
        placeOverOwner();
    }
    Activate.raise();
    // A window shown with nothing focused gives the focus to its first control in tab order:
    // the keyboard works from the start.
    if (loaded_ && Visible() && ActiveControl() == nullptr) {
        if (VisualControl* first = firstInTabOrder(true)) {
            first->SetFocus();
        }
    }
    if (mode == modeless) {
        return;
    }
    modal_ = true;
    runningModals().push_back(std::dynamic_pointer_cast<Form>(keepAlive));
    // The destructors undo the modal state even when the wait throws. They run in reverse order,
    // so the operator hears modalEnded while the form is still listed as modal, and keepAlive
    // outlasts both.
    struct Leave {
        Form& form;
        ~Leave() {
            form.modal_ = false;
            std::erase_if(runningModals(), [&](const std::weak_ptr<Form>& entry) {
                const auto held = entry.lock();
                return !held || held.get() == &form;
            });
        }
    } leave{*this};
    Operator& op = currentOperator();
    op.modalShown(*this);
    struct Ended {
        Operator& op;
        Form& form;
        ~Ended() { op.modalEnded(form); }
    } ended{op, *this};
    // Hiding ends the wait as well as unloading; a hidden form stays loaded.
    Application::instance().runUntil([this] { return !Visible() || !loaded_; },
                                     "the modal window " + Name());
}

// The innermost visible modal form wins; without one, the visible form shown last. The result is
// empty when no other form is showing.
std::weak_ptr<Form> Form::ownerNow() const {
    const auto showing = [this](const std::shared_ptr<Form>& form) {
        return form && form.get() != this && form->loaded_ && form->Visible();
    };
    const auto& modals = runningModals();
    for (auto it = modals.rbegin(); it != modals.rend(); ++it) {
        if (auto modal = it->lock(); showing(modal)) {
            return modal;
        }
    }
    std::shared_ptr<Form> latest;
    for (const auto& form : Forms()) {
        if (showing(form) && (!latest || form->shownOrder_ > latest->shownOrder_)) {
            latest = form;
        }
    }
    return latest;
}

void Form::placeOverOwner() {
    const auto owner = owner_.lock();
    if (!owner) {
        return;
    }
    const double left = owner->Left() + (owner->Width() - Width()) / 2;
    const double top = owner->Top() + (owner->Height() - Height()) / 2;
    // The inner max keeps the upper bound from falling below zero, which std::clamp forbids; a
    // form larger than the screen lands at 0.
    Move(onPixels(std::clamp(left, 0.0, std::max(0.0, Screen::Width() - Width()))),
         onPixels(std::clamp(top, 0.0, std::max(0.0, Screen::Height() - Height()))));
}

void Form::Hide() {
    Visible(false);
}

// Returns false, with the form still loaded, as soon as a QueryUnload or Unload handler sets
// cancel. A form that is not loaded counts as unloaded and raises nothing.
bool Unload(Form& form, std::int32_t unloadMode) {
    if (!form.loaded_) {
        return true;
    }
    std::int16_t cancel = 0;
    form.QueryUnload.raise(cancel, static_cast<std::int16_t>(unloadMode));
    if (cancel != 0) {
        return false;
    }
    form.Unload.raise(cancel);
    if (cancel != 0) {
        return false;
    }
    form.Visible(false);
    form.loaded_ = false;
    forgetLoaded(form);
    // Makes the next Show raise Resize and place the form again.
    form.shownSinceLoad_ = false;
    form.forgetFocus();
    notifyUnloaded(form, [](Control& control) { control.hostUnloaded(); });
    return true;
}

// With the form at 0, 0, the client point 0, 0 gives pixel 4, 23: the border, and the border plus
// the caption bar.
std::optional<std::pair<int, int>> Form::popupScreenPoint(double x, double y) const {
    // From the client area's twips to the screen: the form's place and its frame.
    return std::pair{static_cast<int>(twipsToPixels(Left() + x) + kBorderTwips / kTwipsPerPixel),
                     static_cast<int>(twipsToPixels(Top() + y) +
                                      (kBorderTwips + kCaptionTwips) / kTwipsPerPixel)};
}

}  // namespace forms
