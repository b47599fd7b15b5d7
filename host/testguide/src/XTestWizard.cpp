/*
 * Shows a list of text lines in a read-only box, of which only the active ones are visible. New
 * text replaces the lines and makes them all active; SetActiveItems then narrows the choice by
 * line number. Both end in showActive, which rebuilds the whole text from lines_ and active_, two
 * vectors that must have the same length.
 */
#include "host/testguide/XTestWizard.h"

#include <algorithm>

#include <automation/array.h>
#include <automation/error.h>
#include <forms/SystemColors.h>

namespace host::testguide {

namespace {

const automation::VariantArray& requireArray(const automation::Variant& value) {
    if (!value.isArray()) {
        automation::raise(automation::err::kTypeMismatch);
    }
    return value.array();
}

}  // namespace

XTestWizard::XTestWizard() : UserControl("XTestWizard", 2775, 3015) {
    txtText = add<forms::TextBox>("txtText");
    txtText->MultiLine(true);
    txtText->Locked(true);
    txtText->ScrollBars(2);
    txtText->BorderStyle(0);
    txtText->BackColor(forms::sysButtonFace);
    txtText->Move(60, 60, Width() - 120, Height() - 120);
    Resize.connect([this] {
        // The lower bound of 0 keeps the size from going negative when the control is narrower or
        // lower than its borders.
        txtText->Move(60, 60, std::max(0.0, ScaleWidth() - 120),
                      std::max(0.0, ScaleHeight() - 120));
    });
}

// A single value is wrapped in an array of one, so it takes the same path as a list. A lone object
// is refused here, as objects within an array are in setLines.
void XTestWizard::ShowText(const automation::Variant& text) {
    if (text.isArray()) {
        setLines(text);
    } else if (text.isObject()) {
        automation::raise(automation::err::kTypeMismatch);
    } else {
        setLines(automation::VariantArray::fromVector({text}));
    }
}

void XTestWizard::ShowTextList(const automation::Variant& lines) {
    requireArray(lines);
    setLines(lines);
}

void XTestWizard::setLines(const automation::Variant& value) {
    // Collected apart from lines_, so that an element of the wrong type raises its error while the
    // old text is still whole.
    std::vector<std::string> lines;
    for (const auto& line : requireArray(value)) {
        if (line.isArray() || line.isObject()) {
            automation::raise(automation::err::kTypeMismatch);
        }
        lines.push_back(line.toString());
    }
    lines_ = std::move(lines);
    // Must follow each change of lines_, since showActive looks up active_ by the index of the
    // line.
    active_.assign(lines_.size(), true);
    showActive();
}

// Replaces the earlier choice and does not add to it. Numbers start at 1, and those out of range
// are ignored: with three lines, 1, 3 and 7 show the first and the third. Repeats do no harm, and
// an empty array hides everything.
void XTestWizard::SetActiveItems(const automation::Variant& items) {
    std::vector<bool> active(lines_.size(), false);
    for (const auto& item : requireArray(items)) {
        const std::int32_t number = item.toLong();
        if (number >= 1 && static_cast<std::size_t>(number) <= lines_.size()) {
            active[static_cast<std::size_t>(number - 1)] = true;
        }
    }
    active_ = std::move(active);
    showActive();
}

std::vector<std::int32_t> XTestWizard::ActiveItems() const {
    std::vector<std::int32_t> items;
    for (std::size_t i = 0; i < active_.size(); ++i) {
        if (active_[i]) {
            // Gives back the numbers SetActiveItems takes, in ascending order and without repeats.
            items.push_back(static_cast<std::int32_t>(i + 1));
        }
    }
    return items;
}

void XTestWizard::showActive() {
    std::string text;
    bool first = true;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!active_[i]) {
            continue;
        }
        // A flag is needed, as the text may still be empty after the first line: an empty line
        // followed by "b" must give a line break and then "b".
        if (!first) {
            text += "\r\n";
        }
        first = false;
        text += lines_[i];
    }
    txtText->Text(text);
}

bool XTestWizard::dispatch(std::int32_t dispid, const std::vector<automation::Variant>& arguments,
                           automation::Variant& result) {
    switch (dispid) {
        case kDispShowTextList:
            ShowTextList(argument(arguments, 0));
            return true;
        case kDispSetActiveItems:
            SetActiveItems(argument(arguments, 0));
            return true;
        default:
            return false;
    }
}

}  // namespace host::testguide
