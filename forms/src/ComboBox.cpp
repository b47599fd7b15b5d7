/*
 * Keeps a combo box's text and its selected row in step from both sides. Selecting a row copies
 * its string into text_, while new edit text goes through setEditText, which selects an equal row
 * or none and then raises Change. In the comboDropdownList style an assigned text must name an
 * existing row, and typed characters are ignored.
 */
#include "forms/ComboBox.h"

#include <algorithm>

#include <automation/error.h>
#include <automation/strings.h>

namespace forms {
namespace {
constexpr std::int32_t kTextReadOnly = 383;
}

void ComboBox::onListIndexChanged() {
    // The chosen item shows in the text part (no Change: that is the edit part's event).
    text_ = List(ListIndex());
}

void ComboBox::Text(const std::string& value) {
    if (style_ == comboDropdownList) {
        for (std::int32_t i = 0; i < ListCount(); ++i) {
            // Case is ignored here, unlike the exact comparison in setEditText; the first matching
            // row wins.
            if (automation::StrComp(List(i), value, automation::CompareMode::Text) == 0) {
                ListIndex(i);
                return;
            }
        }
        automation::raise(kTextReadOnly);
    }
    setEditText(value);
}

void ComboBox::setEditText(const std::string& value) {
    if (value == text_) {
        return;
    }
    text_ = value;
    std::int32_t match = -1;
    for (std::int32_t i = 0; i < ListCount() && match < 0; ++i) {
        if (List(i) == value) {
            match = i;
        }
    }
    // Settled before Change is raised, so a handler finds the row that equals the new text, or -1.
    setListIndexQuietly(match);
    Change.raise();
}

void ComboBox::chooseItem(std::int32_t index) {
    if (Locked()) {
        return;
    }
    focusByOperator();
    // Raised before the choice, so a handler that fills the list does so before index is applied.
    DropDown.raise();
    ListIndex(index);
}

void ComboBox::onKeyDown(std::int16_t keyCode, std::int16_t shift) {
    if (locked_ || ListCount() == 0 || (shift & (ctrlMask | altMask)) != 0) {
        return;
    }
    const std::int32_t last = ListCount() - 1;
    std::int32_t next = ListIndex();
    if (keyCode == keyUp) {
        // With nothing selected (-1), Up and Down both lead to row 0: max(0, -2) and min(last, 0).
        next = std::max(0, next - 1);
    } else if (keyCode == keyDown) {
        next = std::min(last, next + 1);
    } else if (style_ == comboDropdownList && keyCode == keyHome) {
        next = 0;
    } else if (style_ == comboDropdownList && keyCode == keyEnd) {
        next = last;
    }
    if (next != ListIndex()) {
        ListIndex(next);
    }
}

void ComboBox::onCharacter(std::int32_t character) {
    if (locked_ || style_ == comboDropdownList) {
        return;
    }
    if (character == keyBack) {
        setEditText(automation::Left(text_, std::max(0, automation::Len(text_) - 1)));
    } else if (character >= 32) {
        setEditText(text_ + automation::ChrW(character));
    }
}

}  // namespace forms
