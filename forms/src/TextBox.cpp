#include "forms/TextBox.h"

#include <algorithm>

#include <automation/strings.h>

namespace forms {

std::int32_t TextBox::length() const {
    return automation::Len(text_);
}

void TextBox::Text(std::string value) {
    if (value == text_) {
        return;
    }
    text_ = std::move(value);
    // The caret goes to the start, as after a write from code.
    selStart_ = 0;
    selLength_ = 0;
    Change.raise();
}

void TextBox::SelStart(std::int32_t value) {
    requireValid(value >= 0);
    selStart_ = std::min(value, length());
    selLength_ = 0;
}

void TextBox::SelLength(std::int32_t value) {
    requireValid(value >= 0);
    selLength_ = std::min(value, length() - selStart_);
}

std::string TextBox::SelText() const {
    return automation::Mid(text_, selStart_ + 1, selLength_);
}

void TextBox::SelText(const std::string& value) {
    replaceSelection(value);
}

void TextBox::MaxLength(std::int32_t value) {
    requireValid(value >= 0);
    maxLength_ = value;
}

void TextBox::Alignment(std::int16_t value) {
    requireValid(value >= alignLeft && value <= alignCenter);
    alignment_ = value;
}

void TextBox::BorderStyle(std::int16_t value) {
    requireValid(value == 0 || value == 1);
    borderStyle_ = value;
}

void TextBox::ScrollBars(std::int16_t value) {
    requireValid(value >= 0 && value <= 3);
    scrollBars_ = value;
}

void TextBox::replaceSelection(const std::string& with) {
    const std::string before = automation::Left(text_, selStart_);
    const std::string after = automation::Mid(text_, selStart_ + selLength_ + 1);
    const std::int32_t caret = selStart_ + automation::Len(with);
    const std::string changed = before + with + after;
    selLength_ = 0;
    if (changed == text_) {
        selStart_ = caret;
        return;
    }
    text_ = changed;
    selStart_ = caret;
    Change.raise();
}

void TextBox::onKeyDown(std::int16_t keyCode, std::int16_t shift) {
    if (keyCode == keyDelete && !locked_) {
        if (selLength_ == 0 && selStart_ < length()) {
            selLength_ = 1;
        }
        replaceSelection({});
    } else if (keyCode == keyLeft) {
        SelStart(std::max(0, selStart_ - 1));
    } else if (keyCode == keyRight) {
        SelStart(selStart_ + 1);
    } else if (keyCode == keyHome) {
        SelStart(0);
    } else if (keyCode == keyEnd) {
        SelStart(length());
    }
}

void TextBox::onCharacter(std::int32_t character) {
    if (locked_) {
        return;
    }
    if (character == keyBack) {
        if (selLength_ == 0 && selStart_ > 0) {
            selStart_ -= 1;
            selLength_ = 1;
        }
        replaceSelection({});
        return;
    }
    if (character == keyReturn && !multiLine_) {
        return;
    }
    if (character < 32 && character != keyReturn) {
        return;
    }
    if (maxLength_ > 0 && length() - selLength_ >= maxLength_) {
        return;
    }
    replaceSelection(character == keyReturn ? std::string("\r\n") : automation::ChrW(character));
}

}  // namespace forms
