#include "forms/TextBox.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include <automation/strings.h>

#include "Utf8.h"
#include "forms/FontMetric.h"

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
    caretAtStart_ = false;
    Change.raise();
}

void TextBox::SelStart(std::int32_t value) {
    requireValid(value >= 0);
    selStart_ = std::min(value, length());
    selLength_ = 0;
    caretAtStart_ = false;
}

void TextBox::SelLength(std::int32_t value) {
    requireValid(value >= 0);
    selLength_ = std::min(value, length() - selStart_);
    caretAtStart_ = false;
}

void TextBox::operatorSelect(std::int32_t anchor, std::int32_t caret) {
    const std::int32_t end = length();
    anchor = std::clamp(anchor, 0, end);
    caret = std::clamp(caret, 0, end);
    selStart_ = std::min(anchor, caret);
    selLength_ = std::abs(caret - anchor);
    caretAtStart_ = caret < anchor;
}

void TextBox::onFocusedByTab() {
    // A line's value is selected to be typed over; a multi-line text (a comment) is kept, the
    // caret at its end to go on writing.
    operatorSelect(MultiLine() ? length() : 0, length());
}

void TextBox::moveCaret(std::int32_t position, bool extend) {
    operatorSelect(extend ? anchor() : position, position);
}

std::int32_t TextBox::wordStep(std::int32_t position, bool forward) const {
    // A word is a run of letters, digits and underscores (a character beyond ASCII counts as a
    // letter).
    const auto characters = detail::codePoints(text_);
    const auto isWord = [&](std::int32_t i) {
        const char32_t c = characters[static_cast<std::size_t>(i)];
        return c >= 0x80 || std::isalnum(static_cast<int>(c)) != 0 || c == U'_';
    };
    const auto end = static_cast<std::int32_t>(characters.size());
    std::int32_t at = std::clamp(position, 0, end);
    if (forward) {
        while (at < end && isWord(at)) {
            ++at;
        }
        while (at < end && !isWord(at)) {
            ++at;
        }
    } else {
        while (at > 0 && !isWord(at - 1)) {
            --at;
        }
        while (at > 0 && isWord(at - 1)) {
            --at;
        }
    }
    return at;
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
    caretAtStart_ = false;
    if (changed == text_) {
        selStart_ = caret;
        return;
    }
    text_ = changed;
    selStart_ = caret;
    Change.raise();
}

void TextBox::onKeyDown(std::int16_t keyCode, std::int16_t shift) {
    const bool extend = (shift & shiftMask) != 0;
    const bool words = (shift & ctrlMask) != 0;
    const std::int32_t at = caret();
    if (keyCode == keyDelete && !locked_) {
        if (selLength_ == 0 && selStart_ < length()) {
            selLength_ = 1;
        }
        replaceSelection({});
    } else if (keyCode == 'A' && words && !extend) {
        operatorSelect(0, length());
    } else if (keyCode == keyLeft) {
        // Without Shift, a selection collapses to its start.
        moveCaret(words            ? wordStep(at, false)
                  : extend         ? std::max(0, at - 1)
                  : selLength_ > 0 ? selStart_
                                   : std::max(0, at - 1),
                  extend);
    } else if (keyCode == keyRight) {
        moveCaret(words            ? wordStep(at, true)
                  : extend         ? std::min(length(), at + 1)
                  : selLength_ > 0 ? selStart_ + selLength_
                                   : std::min(length(), at + 1),
                  extend);
    } else if ((keyCode == keyUp || keyCode == keyDown) && multiLine_) {
        moveCaret(lineStep(at, keyCode == keyDown), extend);
    } else if ((keyCode == keyPageUp || keyCode == keyPageDown) && multiLine_) {
        moveCaret(pageStep(at, keyCode == keyPageDown), extend);
    } else if (keyCode == keyHome) {
        moveCaret(0, extend);
    } else if (keyCode == keyEnd) {
        moveCaret(length(), extend);
    }
}

std::int32_t TextBox::lineStep(std::int32_t position, bool forward) const {
    const std::vector<char32_t> chars = detail::codePoints(text_);
    const auto count = static_cast<std::int32_t>(chars.size());
    const auto breaks = [&](std::int32_t i) {
        const char32_t c = chars[static_cast<std::size_t>(i)];
        return c == U'\r' || c == U'\n';
    };
    const auto crLf = [&](std::int32_t i) {
        return i + 1 < count && chars[static_cast<std::size_t>(i)] == U'\r' &&
               chars[static_cast<std::size_t>(i + 1)] == U'\n';
    };
    const auto lineEnd = [&](std::int32_t from) {
        while (from < count && !breaks(from)) {
            ++from;
        }
        return from;
    };
    std::int32_t start = position;
    while (start > 0 && !breaks(start - 1)) {
        --start;
    }
    const std::int32_t column = position - start;
    if (forward) {
        const std::int32_t end = lineEnd(position);
        if (end == count) {
            return position;
        }
        const std::int32_t next = end + (crLf(end) ? 2 : 1);
        return std::min(next + column, lineEnd(next));
    }
    if (start == 0) {
        return position;
    }
    std::int32_t previousEnd = start - 1;  // the break before this line
    if (previousEnd > 0 && crLf(previousEnd - 1)) {
        --previousEnd;
    }
    std::int32_t previous = previousEnd;
    while (previous > 0 && !breaks(previous - 1)) {
        --previous;
    }
    return std::min(previous + column, previousEnd);
}

std::int32_t TextBox::pageStep(std::int32_t position, bool forward) const {
    const int rowHeight = std::max(1, fontMetric().lineHeightPixels(Font()));
    const int rows = std::max(1, static_cast<int>(twipsToPixels(Height())) / rowHeight - 1);
    std::int32_t at = position;
    for (int passed = 0;;) {
        const std::int32_t next = lineStep(at, forward);
        if (next == at) {
            return at;
        }
        passed += rowsOfLine(forward ? at : next);
        if (passed > rows && at != position) {
            return at;
        }
        at = next;
    }
}

int TextBox::rowsOfLine(std::int32_t position) const {
    if (scrollBars_ & 1) {
        return 1;  // a horizontal bar: lines do not wrap
    }
    const std::vector<char32_t> chars = detail::codePoints(text_);
    const auto count = static_cast<std::int32_t>(chars.size());
    const auto breaks = [&](std::int32_t i) {
        return chars[static_cast<std::size_t>(i)] == U'\r' ||
               chars[static_cast<std::size_t>(i)] == U'\n';
    };
    std::int32_t start = std::clamp(position, 0, count);
    while (start > 0 && !breaks(start - 1)) {
        --start;
    }
    std::int32_t end = start;
    while (end < count && !breaks(end)) {
        ++end;
    }
    // The room a line has: the box less its frame, the margins a text area keeps and a
    // vertical scroll bar, all taken wide.
    constexpr int kTakenPixels = 40;
    const int room = std::max(1, static_cast<int>(twipsToPixels(Width())) - kTakenPixels);
    const FontMetric& metric = fontMetric();
    int rows = 1;
    int used = 0;
    for (std::int32_t word = start; word < end;) {
        std::int32_t after = word;
        while (after < end && chars[static_cast<std::size_t>(after)] != U' ') {
            ++after;
        }
        after = std::min(end, after + 1);  // with its space
        const int width =
            metric.textWidthPixels(Font(), automation::Mid(text_, word + 1, after - word));
        if (used > 0 && used + width > room) {
            ++rows;
            used = 0;
        }
        rows += (used + width) / room;  // a word wider than the room breaks within it
        used = (used + width) % room;
        word = after;
    }
    return rows;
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
