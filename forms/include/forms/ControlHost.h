// What forms and user controls share: the keyed Controls collection they hold, their
// client area, text measurement in their font, and (at the top of a window) the keyboard
// focus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/Control.h"

namespace forms {

class Menu;
class UserControl;
class ControlHost;

// The controls of other forms shown in a window's containers (pages docked by handle), by the
// container they sit in.
using DockedControls = std::vector<std::pair<const VisualControl*, VisualControl*>>;

// The window a control is shown in: the form at the end of its containers (its own form,
// unless it was docked into another form's window). That window keeps its keyboard focus.
ControlHost& focusWindow(const VisualControl& control);

// The controls of a form or user control, in the order they were added. Item takes a
// 0-based position or a name (without regard to case); a name that is not there raises
// 730, a position out of range 9.
class Controls {
  public:
    explicit Controls(ControlHost& host) : host_(host) {}

    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    Control& Item(const automation::Variant& indexOrName) const;
    Control& operator()(const automation::Variant& indexOrName) const { return Item(indexOrName); }
    // The element of a control array.
    Control& Item(std::string_view name, std::int32_t index) const;
    Control* find(std::string_view name, std::int32_t index = -1) const;

    // Creates a user control by programmatic identifier (through the class table) and
    // places it in container (the host when nullptr), hidden until its page shows it. A name
    // in use raises 727; an identifier that names no user control raises 429 / 13.
    std::shared_ptr<UserControl> Add(std::string_view progId, const std::string& name,
                                     VisualControl* container = nullptr);
    // Removes a control by name; 730 when there is none.
    void Remove(std::string_view name);

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    friend class ControlHost;
    ControlHost& host_;
    std::vector<std::shared_ptr<Control>> items_;
};

class ControlHost : public VisualControl {
  public:
    ~ControlHost() override;

    forms::Controls& Controls() { return controls_; }
    const forms::Controls& Controls() const { return controls_; }

    // Creates a control of type T named name (in a control array when index >= 0) inside
    // container (this host when nullptr). The name must be new (727).
    template <typename T, typename... CtorArgs>
    std::shared_ptr<T> add(const std::string& name, VisualControl* container = nullptr,
                           std::int32_t index = -1, CtorArgs&&... args) {
        auto control = std::make_shared<T>(std::forward<CtorArgs>(args)...);
        adopt(control, name, index, container);
        return control;
    }
    // Load name(index): a new element of a control array, made like its first element (same
    // container, geometry, font and colours; menus: same menu, caption and state), hidden
    // unless it is a menu. An array with no element raises 340, an index in use 360.
    template <typename T>
    std::shared_ptr<T> loadElement(const std::string& name, std::int32_t index) {
        const Control& first = firstElement(name, index);
        auto control = std::make_shared<T>();
        adopt(control, name, index, nullptr);
        control->takeDesignFrom(first);
        return control;
    }
    // Unload name(index); the element must exist (340).
    void unloadElement(const std::string& name, std::int32_t index);
    // The elements of a control array in index order.
    std::vector<Control*> elements(std::string_view name) const;

    // Takes a control made elsewhere (a user control declared on this one).
    void adopt(const std::shared_ptr<Control>& control, const std::string& name, std::int32_t index,
               VisualControl* container);
    void release(Control& control);

    // The client area in twips.
    virtual double ScaleWidth() const { return Width(); }
    virtual double ScaleHeight() const { return Height(); }

    // Text measured in this host's font, in twips.
    double TextWidth(std::string_view text) const { return textWidthTwips(Font(), text); }
    double TextHeight(std::string_view text) const { return textHeightTwips(Font(), text); }

    // Opens a pop-up menu of this form's or user control's menus (flags: PopupMenuFlags);
    // the operator's choice raises that item's Click before PopupMenu returns. defaultMenu
    // is drawn bold.
    void PopupMenu(Menu& menu, std::int32_t flags = 0, std::optional<double> x = {},
                   std::optional<double> y = {}, Menu* defaultMenu = nullptr);
    // Where a pop-up menu opened at (x, y) of the client area stands on the screen, in pixels
    // (none: at the mouse pointer), and whether the host still holds its menus open.
    virtual std::optional<std::pair<int, int>> popupScreenPoint(double x, double y) const {
        return std::nullopt;
    }
    virtual bool popupOwnerOpen() const { return true; }
    // The host this one sits on (a user control on a form); nullptr at the top.
    ControlHost* ParentHost() const;
    // The control that has the keyboard focus in the window this host is shown in (nullptr:
    // none).
    VisualControl* ActiveControl() const;
    // The first of its controls in tab order (those of pages docked into it included) that can
    // take the focus now (with TabStop set, when tabStopsOnly); nullptr when there is none.
    VisualControl* firstInTabOrder(bool tabStopsOnly) const;

    automation::Event<> Resize;
    // Places the aligned controls along their edges, then raises Resize.
    void raiseResize();
    // Places the controls aligned to an edge of the client area, in the order they were added.
    void alignControls();

    // A key pressed in control that its window takes: Tab and Shift+Tab move the focus in
    // TabIndex order (through the controls of a page docked into the window, at the place of
    // the control it is docked into, first when docked into the window itself); Enter presses
    // the Default button of the control's form (unless the control takes Enter itself),
    // Escape its Cancel button. A control of a page docked into another form's window, whose
    // form has no such button, reaches the window's. True when the window took the key.
    bool windowKey(VisualControl& control, std::int16_t keyCode, std::int16_t shift);

  protected:
    ControlHost(std::string typeName, double width, double height);
    void onMoved(bool resized) override;
    // The window is gone (its form unloaded): its next showing starts with nothing focused.
    void forgetFocus() { focused_.reset(); }

  private:
    friend class VisualControl;
    friend ControlHost& focusWindow(const VisualControl& control);
    const Control& firstElement(const std::string& name, std::int32_t index) const;
    ControlHost& topHost();
    // Focus bookkeeping of the window (focusWindow).
    void setFocusTo(VisualControl* control);
    void focusLeaving(VisualControl& control);
    VisualControl* nextInTabOrder(const VisualControl& after, bool forward = true) const;
    // The window's controls in tab order, what is docked into the window itself first.
    std::vector<VisualControl*> tabOrder() const;
    // This host's controls in tab order, user controls by their own controls, with the
    // controls of other forms docked into them (docked by container).
    void collectFocusable(std::vector<VisualControl*>& out, const DockedControls& docked) const;
    // A control in tab order (a user control by its own controls), then what is docked into it.
    static void collectInTabOrder(VisualControl& control, std::vector<VisualControl*>& out,
                                  const DockedControls& docked);
    static void collectDockedInto(const VisualControl& container, std::vector<VisualControl*>& out,
                                  const DockedControls& docked);
    // Presses this host's Default (Enter) or Cancel (Escape) button; false when it has none.
    bool pressWindowButton(std::int16_t keyCode);

    forms::Controls controls_;
    std::weak_ptr<Control> focused_;
};

}  // namespace forms
