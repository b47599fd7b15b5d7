// What every control shares: its name and index in a control array, the form or user
// control that holds it, Enabled and Tag. VisualControl adds what windows share: geometry in
// twips, visibility, font, colours, the container it sits in and keyboard focus.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <automation/event.h>
#include <automation/object.h>
#include <automation/variant.h>

#include "forms/FontMetric.h"
#include "forms/SystemColors.h"

namespace forms {

class ControlHost;

class Control : public virtual automation::Object, public std::enable_shared_from_this<Control> {
  public:
    ~Control() override = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    // Position in its control array; -1 when it is in none.
    std::int32_t Index() const { return index_; }
    // The form or user control whose Controls hold it (nullptr while it stands alone).
    ControlHost* Host() const { return host_; }
    // The kind of control ("TextBox", "ListView" ...).
    const std::string& TypeName() const { return typeName_; }

    bool Enabled() const { return enabled_; }
    virtual void Enabled(bool value) { enabled_ = value; }
    const automation::Variant& Tag() const { return tag_; }
    void Tag(automation::Variant value) { tag_ = std::move(value); }

  protected:
    explicit Control(std::string typeName) : typeName_(typeName), name_(std::move(typeName)) {}
    // Forms name themselves; other controls get their name from their host.
    void Name(std::string value) { name_ = std::move(value); }
    // The form holding it was unloaded (timers stop).
    virtual void onHostUnloaded() {}
    // It was taken out of its host's Controls (an unloaded array element, a removed
    // control): whatever unloading stops stops too.
    virtual void onRemoved() { onHostUnloaded(); }

  public:
    void hostUnloaded() { onHostUnloaded(); }
    // A new element of a control array takes the design of the array's first element.
    virtual void takeDesignFrom(const Control& first) { enabled_ = first.enabled_; }

  protected:
  private:
    friend class ControlHost;
    std::string typeName_;
    std::string name_;
    std::int32_t index_ = -1;
    ControlHost* host_ = nullptr;
    bool enabled_ = true;
    automation::Variant tag_;
};

enum Alignment : std::int16_t {
    alignNone = 0,
    alignTop = 1,
    alignBottom = 2,
};

class VisualControl : public Control {
  public:
    ~VisualControl() override;
    double Left() const { return left_; }
    void Left(double value) { Move(value); }
    double Top() const { return top_; }
    void Top(double value) { Move(left_, value); }
    double Width() const { return width_; }
    void Width(double value) { Move(left_, top_, value); }
    double Height() const { return height_; }
    void Height(double value) { Move(left_, top_, width_, value); }
    // A negative width or height raises 380.
    void Move(double left, std::optional<double> top = {}, std::optional<double> width = {},
              std::optional<double> height = {});

    bool Visible() const { return visible_; }
    void Visible(bool value);
    // Visible and every container up to the form visible too.
    bool isShowing() const;
    using Control::Enabled;
    void Enabled(bool value) override;

    // Docking along an edge of its host's client area (alignNone, alignTop, alignBottom): the
    // host keeps an aligned control there, full width, whenever the host is resized.
    std::int16_t Align() const { return align_; }
    void Align(std::int16_t value);

    // The container it sits in: a frame, picture box, tab page holder or its host (nullptr).
    // A control moved into another form's window (a page docked by handle) is shown, and
    // takes the keyboard focus, in that window.
    // A container that is gone (the window of another form the control was docked into) is
    // none: the control is back in its own form.
    VisualControl* Container() const;
    void Container(VisualControl* container);

    const forms::Font& Font() const { return font_; }
    void Font(const forms::Font& font);
    bool FontBold() const { return font_.Bold; }
    void FontBold(bool value);
    const std::string& FontName() const { return font_.Name; }
    void FontName(const std::string& value);
    double FontSize() const { return font_.Size; }
    void FontSize(double value);
    bool FontItalic() const { return font_.Italic; }
    void FontItalic(bool value);
    bool FontUnderline() const { return font_.Underline; }
    void FontUnderline(bool value);

    Color ForeColor() const { return foreColor_; }
    void ForeColor(Color value) { foreColor_ = value; }
    Color BackColor() const { return backColor_; }
    void BackColor(Color value) { backColor_ = value; }

    const std::string& ToolTipText() const { return toolTipText_; }
    void ToolTipText(std::string value) { toolTipText_ = std::move(value); }
    std::int32_t TabIndex() const { return tabIndex_; }
    void TabIndex(std::int32_t value) { tabIndex_ = value; }
    bool TabStop() const { return tabStop_; }
    void TabStop(bool value) { tabStop_ = value; }
    // An in-place editor stands in the tab order right after the control it edits, whatever
    // its TabIndex: Tab leaves it as from that control, Shift+Tab goes back to it. nullptr:
    // by its TabIndex again.
    void tabsAfter(const std::shared_ptr<VisualControl>& control) { tabsAfter_ = control; }
    VisualControl* tabsAfter() const { return tabsAfter_.lock().get(); }
    // The window handle, made on first use; controlFromHandle finds the control by it.
    std::int32_t hWnd() const;

    // Keyboard focus, kept by the window the control is shown in (the form at the end of its
    // containers). SetFocus on a control that is hidden, disabled or cannot take the focus
    // raises 5; on a user control it gives the focus to the first of its controls that can
    // take it. The control that had the focus gets LostFocus first, then this one GotFocus,
    // both before SetFocus returns.
    void SetFocus();
    bool hasFocus() const;
    virtual bool canTakeFocus() const { return false; }
    // Whether the control takes Enter itself rather than the window's Default button: a
    // command button presses itself, a multi-line text box starts a new line, and a control
    // the program marks so (an in-place editor that commits on Enter, a grid that opens its
    // editor on it).
    bool takesEnter() const { return takesEnter_ || takesEnterByKind(); }
    void takesEnter(bool value) { takesEnter_ = value; }
    // Whether the control takes Escape itself rather than the window's Cancel button: an
    // in-place editor the program marks so cancels its cell's edit, and a second Escape, with
    // the editor closed, is the window's.
    bool takesEscape() const { return takesEscape_; }
    void takesEscape(bool value) { takesEscape_ = value; }
    // The operator's click or pick: a control that can take the focus takes it first (the old
    // one's LostFocus, then GotFocus), as a person's click does; others leave it.
    void focusByOperator();

    // Brings the control to the front (0) or sends it to the back (1) among its siblings.
    void ZOrder(std::int32_t position = 0);
    std::int32_t zOrderRank() const { return zRank_; }
    void Refresh() {}

    void takeDesignFrom(const Control& first) override;

    automation::Event<> GotFocus;
    automation::Event<> LostFocus;

  protected:
    VisualControl(std::string typeName, double width, double height);
    virtual bool takesEnterByKind() const { return false; }
    // Tab brought the focus here (the control has it): a control readies itself for the keys
    // that follow, as a text box selects its text so that typing replaces it.
    virtual void onFocusedByTab() {}
    // A new handle of a further window of this control (a list view's header), found by
    // handle as this control until childWindowGone.
    std::int32_t newChildWindowHandle() const;
    static void childWindowGone(std::int32_t handle);
    // Geometry changed (after Move); hosts raise Resize.
    virtual void onMoved(bool resized) {}
    virtual void onFontChanged() {}

  private:
    friend class ControlHost;  // tells of the focus Tab brought
    double left_ = 0;
    double top_ = 0;
    double width_;
    double height_;
    bool visible_ = true;
    VisualControl* container_ = nullptr;
    // Tells whether container_ still lives, when something shares its ownership.
    std::weak_ptr<const Control> containerAlive_;
    bool containerShared_ = false;
    std::int16_t align_ = 0;
    forms::Font font_;
    Color foreColor_ = sysWindowText;
    Color backColor_ = sysWindowBackground;
    std::string toolTipText_;
    std::int32_t tabIndex_ = 0;
    bool tabStop_ = true;
    std::weak_ptr<VisualControl> tabsAfter_;
    bool takesEnter_ = false;
    bool takesEscape_ = false;
    mutable std::int32_t hWnd_ = 0;
    std::int32_t zRank_ = 0;
};

// The control whose window has the handle (a list view's header handle gives the list view),
// as a shared_ptr; nullptr for 0, an unknown handle, a control that is gone or one that no
// shared_ptr owns. The lookup itself keeps nothing alive (see controlByHandle).
std::shared_ptr<VisualControl> controlFromHandle(std::int32_t hwnd);

// Raises 380 (invalid property value) unless ok.
void requireValid(bool ok);
// Raises 9 (subscript out of range) unless ok.
void requireIndex(bool ok);

}  // namespace forms
