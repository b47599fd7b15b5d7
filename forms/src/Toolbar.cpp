/*
 * Lays out a row-wrapping strip of buttons and turns keys and clicks into button presses. Setters
 * check their values before storing them. Arrow, Home and End keys move hot_, the 1-based position
 * the keyboard acts on, while Space and Return pass that position to clickButton, which updates
 * pressed states and then raises ButtonClick. Keyboard and click paths share pressable, so both
 * refuse the same buttons.
 */
#include "forms/Toolbar.h"

#include <algorithm>

#include "forms/FontMetric.h"

namespace forms {
namespace {
constexpr int kCaptionPaddingPixels = 12;
}  // namespace

void Button::Style(std::int16_t value) {
    requireValid(value >= buttonDefault && value <= buttonDropdown);
    style_ = value;
}

void Button::Value(std::int16_t value) {
    requireValid(value == buttonUnpressed || value == buttonPressed);
    value_ = value;
}

void Button::Width(double value) {
    requireValid(value >= 0);
    width_ = value;
}

Button& Buttons::Add(std::optional<std::int32_t> index, const std::string& key,
                     const std::string& caption, std::int16_t style,
                     const automation::Variant& image) {
    auto button = std::make_shared<Button>();
    button->Style(style);
    button->Caption(caption);
    button->image_ = image;
    return insert(index, key, button);
}

void Toolbar::ButtonWidth(double value) {
    requireValid(value >= 0);
    buttonWidth_ = value;
}

void Toolbar::ButtonHeight(double value) {
    requireValid(value >= 0);
    buttonHeight_ = value;
}

void Toolbar::Style(std::int16_t value) {
    requireValid(value == 0 || value == 1);
    style_ = value;
}

std::vector<ToolbarButtonRect> Toolbar::buttonRects(double width) const {
    std::vector<ToolbarButtonRect> rects;
    double left = 0;
    double top = 0;
    // Hidden buttons take no space and yield no rectangle, so a position in the result can differ
    // from the button's index; each rectangle carries its own index for that reason.
    for (const auto& button : buttons_) {
        if (!button->Visible()) {
            continue;
        }
        double w = button->Width();
        // A width of 0 means automatic: the caption's width plus padding, but at least the
        // toolbar's button width.
        if (w <= 0) {
            const int caption = button->Caption().empty()
                                    ? 0
                                    : fontMetric().textWidthPixels(Font(), button->Caption()) +
                                          kCaptionPaddingPixels;
            w = std::max(buttonWidth_, pixelsToTwips(caption));
        }
        // A button that would cross the right edge starts a new row. With width 1000 and buttons
        // of 400, the third would end at 1200, so it goes to left 0 one row down. The left > 0
        // test keeps a button wider than the toolbar from leaving an empty row before it.
        if (left > 0 && left + w > width) {
            left = 0;
            top += buttonHeight_;
        }
        rects.push_back({button->Index(), left, top, w, buttonHeight_});
        left += w;
    }
    return rects;
}

bool Toolbar::pressable(const Button& button) const {
    return Enabled() && button.Enabled() && button.Visible() && button.Style() != buttonSeparator &&
           button.Style() != buttonPlaceholder;
}

std::int32_t Toolbar::hotButton() const {
    if (hot_ >= 1 && hot_ <= buttons_.Count()) {
        // A hot button that went (its own command took it back) leaves none, not another
        // command for the next Space; the arrows go on from its place.
        return pressable(buttons_.Item(hot_)) ? hot_ : 0;
    }
    // Reached when hot_ names no existing position, such as 0 or one past a shortened list; the
    // first pressable button stands in.
    for (std::int32_t i = 1; i <= buttons_.Count(); ++i) {
        if (pressable(buttons_.Item(i))) {
            return i;
        }
    }
    return 0;
}

// Unlike hotButton, this keeps a visible button framed even while it can't be pressed.
std::int32_t Toolbar::framedButton() const {
    if (hot_ >= 1 && hot_ <= buttons_.Count() && buttons_.Item(hot_).Visible()) {
        return hot_;
    }
    return hotButton();
}

void Toolbar::hotButton(std::int32_t index) {
    requireIndex(index >= 1 && index <= buttons_.Count());
    hot_ = index;
}

void Toolbar::onKeyDown(std::int16_t keyCode, std::int16_t) {
    const std::int32_t hot = hotButton();
    if (keyCode == keySpace || keyCode == keyReturn) {
        if (hot != 0) {
            hot_ = hot;
            clickButton(hot);
        }
        return;
    }
    const std::int32_t count = buttons_.Count();
    // When the hot button can't be pressed, hot is 0 and the search starts from its remembered
    // place instead.
    std::int32_t from = hot != 0 ? hot : hot_;
    std::int32_t step = 0;
    switch (keyCode) {
        case keyLeft:
        case keyUp:
            step = -1;
            break;
        case keyRight:
        case keyDown:
            step = 1;
            break;
        case keyHome:
            // Home and End start one place outside the list, so the first step lands on button 1
            // or the last button.
            from = 0;
            step = 1;
            break;
        case keyEnd:
            from = count + 1;
            step = -1;
            break;
        default:
            return;
    }
    // Buttons that can't be pressed are skipped: from 1, with a separator at 2, Right lands on 3.
    // If the search runs off the end, hot_ stays as it was; there is no wrapping.
    for (std::int32_t i = from + step; i >= 1 && i <= count; i += step) {
        if (pressable(buttons_.Item(i))) {
            hot_ = i;
            return;
        }
    }
}

void Toolbar::clickButton(const automation::Variant& indexOrKey) {
    Button& button = buttons_.Item(indexOrKey);
    if (!pressable(button)) {
        return;
    }
    // The button clicked is the one the keyboard presses next, not one it never pointed at.
    hot_ = button.Index();
    if (button.Style() == buttonCheck) {
        button.Value(button.Value() == buttonPressed ? buttonUnpressed : buttonPressed);
    } else if (button.Style() == buttonGroup) {
        // The group is the run of group buttons around this one.
        const std::int32_t count = buttons_.Count();
        // Walk back to the start of the run, then release it going forward. With styles default,
        // group, group, separator, group, a click on 3 releases 2 and 3 and presses 3; button 5
        // belongs to another run and keeps its value.
        std::int32_t first = button.Index();
        while (first > 1 && buttons_.Item(first - 1).Style() == buttonGroup) {
            --first;
        }
        for (std::int32_t i = first; i <= count && buttons_.Item(i).Style() == buttonGroup; ++i) {
            buttons_.Item(i).Value(buttonUnpressed);
        }
        button.Value(buttonPressed);
    }
    // Raised last, so handlers already see the new pressed states and hot button.
    ButtonClick.raise(button);
}

}  // namespace forms
