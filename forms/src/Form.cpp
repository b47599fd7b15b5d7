#include "forms/Form.h"

#include <algorithm>
#include <functional>

#include <automation/error.h>

#include "forms/Application.h"
#include "forms/Menu.h"
#include "forms/Operator.h"

namespace forms {
namespace {

// Window frame of a headless form: 4-pixel borders and a 19-pixel caption bar.
constexpr double kBorderTwips = 4 * kTwipsPerPixel;
constexpr double kCaptionTwips = 19 * kTwipsPerPixel;
constexpr std::int32_t kFormAlreadyShown = 400;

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
    Name(name);
    Caption(std::move(name));
}

double Form::ScaleWidth() const {
    return std::max(0.0, Width() - 2 * kBorderTwips);
}

double Form::ScaleHeight() const {
    return std::max(0.0, Height() - 2 * kBorderTwips - kCaptionTwips);
}

void Load(Form& form) {
    if (form.loaded_) {
        return;
    }
    form.loaded_ = true;
    forgetLoaded(form);
    if (auto self = std::dynamic_pointer_cast<Form>(form.weak_from_this().lock())) {
        loadedForms().push_back(self);
    }
    form.Load.raise();
}

void Form::Show(std::int32_t mode) {
    if (mode != modeless && modal_) {
        automation::raise(kFormAlreadyShown);
    }
    const auto keepAlive = weak_from_this().lock();
    forms::Load(*this);
    if (!loaded_) {
        return;  // unloaded by its own Load handler
    }
    Visible(true);
    if (!shownSinceLoad_) {
        shownSinceLoad_ = true;
        raiseResize();
        if (!loaded_ || !Visible()) {
            return;  // unloaded or hidden by its own Resize handler
        }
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
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{modal_};
    Operator& op = currentOperator();
    op.modalShown(*this);
    struct Ended {
        Operator& op;
        Form& form;
        ~Ended() { op.modalEnded(form); }
    } ended{op, *this};
    Application::instance().runUntil([this] { return !Visible() || !loaded_; },
                                     "the modal window " + Name());
}

void Form::Hide() {
    Visible(false);
}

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
    form.shownSinceLoad_ = false;
    form.forgetFocus();
    notifyUnloaded(form, [](Control& control) { control.hostUnloaded(); });
    return true;
}

std::optional<std::pair<int, int>> Form::popupScreenPoint(double x, double y) const {
    // From the client area's twips to the screen: the form's place and its frame.
    return std::pair{static_cast<int>(twipsToPixels(Left() + x) + kBorderTwips / kTwipsPerPixel),
                     static_cast<int>(twipsToPixels(Top() + y) +
                                      (kBorderTwips + kCaptionTwips) / kTwipsPerPixel)};
}

}  // namespace forms
