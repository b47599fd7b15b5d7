// A toolbar: Buttons by index or key. A click on an enabled, visible button raises
// ButtonClick(button); a check button toggles its Value first, a button of a group presses
// and releases the others of its group.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "forms/Captioned.h"
#include "forms/CollectionItems.h"
#include "forms/Control.h"
#include "forms/InputEvents.h"

namespace forms {

class ImageList;

enum ButtonStyle : std::int16_t {
    buttonDefault = 0,
    buttonCheck = 1,
    buttonGroup = 2,
    buttonSeparator = 3,
    buttonPlaceholder = 4,
    buttonDropdown = 5,
};
enum ButtonValue : std::int16_t { buttonUnpressed = 0, buttonPressed = 1 };

class Button : public CollectionItem, public Captioned {
  public:
    std::int16_t Style() const { return style_; }
    void Style(std::int16_t value);
    std::int16_t Value() const { return value_; }
    void Value(std::int16_t value);
    bool Enabled() const { return enabled_; }
    void Enabled(bool value) { enabled_ = value; }
    bool Visible() const { return visible_; }
    void Visible(bool value) { visible_ = value; }
    const automation::Variant& Image() const { return image_; }
    void Image(automation::Variant value) { image_ = std::move(value); }
    const std::string& ToolTipText() const { return toolTipText_; }
    void ToolTipText(std::string value) { toolTipText_ = std::move(value); }
    const std::string& Description() const { return description_; }
    void Description(std::string value) { description_ = std::move(value); }
    double Width() const { return width_; }
    void Width(double value);

  private:
    friend class Buttons;
    std::int16_t style_ = buttonDefault;
    std::int16_t value_ = buttonUnpressed;
    bool enabled_ = true;
    bool visible_ = true;
    automation::Variant image_;
    std::string toolTipText_;
    std::string description_;
    double width_ = 0;
};

class Buttons : public CollectionItems<Button> {
  public:
    Button& Add(std::optional<std::int32_t> index = {}, const std::string& key = {},
                const std::string& caption = {}, std::int16_t style = buttonDefault,
                const automation::Variant& image = {});
};

// Where a button is drawn, in twips from the toolbar's top left corner.
struct ToolbarButtonRect {
    std::int32_t index = 0;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// The keyboard works a toolbar that has the focus (it is in the tab order): Left and Right
// (Up and Down, Home and End) choose its hot button among those a click would reach, Space
// and Enter press it as a click does. A hot button that can no longer be pressed (its command
// took it back) leaves none until an arrow chooses one from its place.
class Toolbar : public VisualControl, public MouseInput, public KeyboardInput {
  public:
    Toolbar() : VisualControl("Toolbar", 4800, 420) { BackColor(sysButtonFace); }

    bool canTakeFocus() const override { return true; }
    bool takesEnterByKind() const override { return true; }
    // The button the keyboard presses (1-based index; 0: none can be pressed): the one last
    // chosen (by the arrows, a click or code), else the first that can be pressed.
    std::int32_t hotButton() const;  // 0: none
    void hotButton(std::int32_t index);
    // The button the focus frame stands on while the toolbar has the focus: the hot one, or
    // the place of one its own command took back (Space does nothing there, the arrows go on
    // from it), so the keys are never where no frame shows (0: none).
    std::int32_t framedButton() const;

    forms::Buttons& Buttons() { return buttons_; }
    const forms::Buttons& Buttons() const { return buttons_; }
    forms::ImageList* ImageList() const { return imageList_; }
    void ImageList(forms::ImageList* value) { imageList_ = value; }
    double ButtonWidth() const { return buttonWidth_; }
    void ButtonWidth(double value);
    double ButtonHeight() const { return buttonHeight_; }
    void ButtonHeight(double value);
    std::int16_t Style() const { return style_; }  // 0 standard, 1 flat
    void Style(std::int16_t value);

    // The visible buttons laid out for a width: from the left, in rows of ButtonHeight that
    // wrap where a button would pass the width (a row holds one button at least). A button
    // is as wide as its own Width, else as the toolbar's ButtonWidth or its caption,
    // whichever is wider. A painter's read; the host's toolbar counts its rows by it.
    std::vector<ToolbarButtonRect> buttonRects(double width) const;

    // The operator clicks a button.
    void clickButton(const automation::Variant& indexOrKey);

    automation::Event<Button&> ButtonClick;

  private:
    void onKeyDown(std::int16_t keyCode, std::int16_t shift) override;
    // Reached by Tab, the keys start at its first button a click would press, as a person
    // counts them, wherever a click or a command last left them.
    void onFocusedByTab() override { hot_ = 0; }
    // Whether a click on the button would press it.
    bool pressable(const Button& button) const;

    forms::Buttons buttons_;
    std::int32_t hot_ = 0;
    forms::ImageList* imageList_ = nullptr;
    double buttonWidth_ = 345;
    double buttonHeight_ = 330;
    std::int16_t style_ = 0;
};

}  // namespace forms
