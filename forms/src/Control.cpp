/*
 * Implements what visible controls share: place and size, container, visibility, font, window
 * handle and focus. A control's own handle is made when first asked for and registered, and the
 * destructor withdraws it. Changes that can take the focus away (hiding, disabling, another
 * container) are reported to the window that focusWindow finds, and that window picks the
 * successor.
 */
#include "forms/Control.h"

#include <automation/error.h>

#include "forms/Application.h"
#include "forms/ControlHost.h"
#include "forms/WindowPlacement.h"

namespace forms {
namespace {
// Shared by all controls: front ranks count up from 0 and back ranks count down, so the latest
// ZOrder call goes beyond the earlier ones on its side. Positions 0, 1, 0 give ranks 1, -1, 2.
std::int32_t gFrontRank = 0;
std::int32_t gBackRank = 0;
}  // namespace

void requireValid(bool ok) {
    if (!ok) {
        automation::raise(automation::err::kInvalidPropertyValue);
    }
}

void requireIndex(bool ok) {
    if (!ok) {
        automation::raise(automation::err::kSubscriptOutOfRange);
    }
}

namespace detail {
void windowHandleGiven(std::int32_t hWnd, VisualControl* control);
void windowHandleGone(std::int32_t hWnd);
}  // namespace detail

VisualControl::VisualControl(std::string typeName, double width, double height)
    : Control(std::move(typeName)), width_(width), height_(height) {}

VisualControl::~VisualControl() {
    if (hWnd_ != 0) {
        detail::windowHandleGone(hWnd_);
    }
}

void VisualControl::Move(double left, std::optional<double> top, std::optional<double> width,
                         std::optional<double> height) {
    // Checked before a field is written, so a refused size leaves the control as it was.
    requireValid((!width || *width >= 0) && (!height || *height >= 0));
    // Must be compared before the new size is stored. A pure move passes false to onMoved, and a
    // ControlHost then raises no Resize.
    const bool resized = (width && *width != width_) || (height && *height != height_);
    left_ = left;
    top_ = top.value_or(top_);
    width_ = width.value_or(width_);
    height_ = height.value_or(height_);
    onMoved(resized);
}

void VisualControl::Align(std::int16_t value) {
    requireValid(value >= alignNone && value <= alignBottom);
    align_ = value;
    if (Host() != nullptr && value != alignNone) {
        Host()->alignControls();
    }
}

VisualControl* VisualControl::Container() const {
    // A container owned by a shared_ptr reads as nullptr once it is gone. containerShared_ tells
    // that case from a container without a shared owner, whose weak pointer was empty from the
    // start.
    return containerShared_ && containerAlive_.expired() ? nullptr : container_;
}

void VisualControl::Container(VisualControl* container) {
    if (container == Container()) {
        return;
    }
    // The focus of a control that leaves a window stays behind no longer.
    if (Host()) {
        // Has to run while container_ still names the old place: focusWindow walks the containers
        // and would otherwise end at the new window.
        focusWindow(*this).focusLeaving(*this);
    }
    container_ = container;
    containerAlive_ = container ? container->weak_from_this() : std::weak_ptr<const Control>{};
    containerShared_ = !containerAlive_.expired();
}

bool VisualControl::isShowing() const {
    if (!visible_) {
        return false;
    }
    // The container's answer is final; the host is asked only when there is no container. A docked
    // control therefore shows or hides with the place it is docked in.
    if (const VisualControl* container = Container()) {
        return container->isShowing();
    }
    return Host() == nullptr || Host()->isShowing();
}

void VisualControl::Visible(bool value) {
    if (visible_ == value) {
        return;
    }
    visible_ = value;
    if (!value && Host()) {
        focusWindow(*this).focusLeaving(*this);
    }
}

void VisualControl::Enabled(bool value) {
    const bool was = Enabled();
    Control::Enabled(value);
    if (was && !value && Host()) {
        focusWindow(*this).focusLeaving(*this);
    }
}

void VisualControl::Font(const forms::Font& font) {
    font_ = font;
    onFontChanged();
}
void VisualControl::FontBold(bool value) {
    font_.Bold = value;
    onFontChanged();
}
void VisualControl::FontName(const std::string& value) {
    font_.Name = value;
    onFontChanged();
}
void VisualControl::FontSize(double value) {
    requireValid(value > 0);
    font_.Size = value;
    onFontChanged();
}
void VisualControl::FontItalic(bool value) {
    font_.Italic = value;
    onFontChanged();
}
void VisualControl::FontUnderline(bool value) {
    font_.Underline = value;
    onFontChanged();
}

std::int32_t VisualControl::hWnd() const {
    if (hWnd_ == 0) {
        // 0 means no handle yet. The registry keeps a non-const pointer, hence the cast in this
        // const getter.
        hWnd_ = Application::instance().newWindowHandle();
        detail::windowHandleGiven(hWnd_, const_cast<VisualControl*>(this));
    }
    return hWnd_;
}

std::int32_t VisualControl::newChildWindowHandle() const {
    const std::int32_t handle = Application::instance().newWindowHandle();
    detail::windowHandleGiven(handle, const_cast<VisualControl*>(this));
    return handle;
}

void VisualControl::childWindowGone(std::int32_t handle) {
    detail::windowHandleGone(handle);
}

std::shared_ptr<VisualControl> controlFromHandle(std::int32_t hwnd) {
    VisualControl* control = controlByHandle(hwnd);
    if (control == nullptr) {
        return nullptr;
    }
    // Gives nullptr too when no shared_ptr owns the control, since there is then no ownership to
    // share.
    return std::dynamic_pointer_cast<VisualControl>(control->weak_from_this().lock());
}

void VisualControl::SetFocus() {
    if (!canTakeFocus()) {
        // A user control hands the focus to its first control that can take it.
        auto* user = dynamic_cast<ControlHost*>(this);
        // Passing false lets controls with TabStop off qualify as well. The one found has passed
        // canTabTo, so the nested SetFocus does not search again.
        VisualControl* first =
            user && Host() && isShowing() && Enabled() ? user->firstInTabOrder(false) : nullptr;
        if (first == nullptr) {
            automation::raise(automation::err::kInvalidProcedureCall);
        }
        first->SetFocus();
        return;
    }
    if (!isShowing() || !Enabled()) {
        automation::raise(automation::err::kInvalidProcedureCall);
    }
    if (Host()) {
        focusWindow(*this).setFocusTo(this);
    } else {
        // Without a host nothing records the focus: the event is raised, but hasFocus stays false.
        GotFocus.raise();
    }
}

void VisualControl::focusByOperator() {
    // Where SetFocus raises an error, this does nothing, so a click on a control that cannot take
    // the focus is harmless.
    if (Host() && canTakeFocus() && Enabled() && isShowing()) {
        focusWindow(*this).setFocusTo(this);
    }
}

bool VisualControl::hasFocus() const {
    if (!Host()) {
        return false;
    }
    return focusWindow(*this).ActiveControl() == this;
}

void VisualControl::takeDesignFrom(const Control& first) {
    Control::takeDesignFrom(first);
    if (const auto* visual = dynamic_cast<const VisualControl*>(&first)) {
        left_ = visual->left_;
        top_ = visual->top_;
        width_ = visual->width_;
        height_ = visual->height_;
        // The three container fields belong together and are copied directly, because the setter
        // would also move the focus.
        container_ = visual->container_;
        containerAlive_ = visual->containerAlive_;
        containerShared_ = visual->containerShared_;
        font_ = visual->font_;
        foreColor_ = visual->foreColor_;
        backColor_ = visual->backColor_;
        tabStop_ = visual->tabStop_;
    }
    // The copy starts hidden even when the first control is visible.
    visible_ = false;
}

void VisualControl::ZOrder(std::int32_t position) {
    zRank_ = position == 0 ? ++gFrontRank : --gBackRank;
}

}  // namespace forms
