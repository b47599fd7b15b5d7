#include "forms/Label.h"

namespace forms {

void Label::onCaptionChanged() {
    fitToText();
    Change.raise();
}

void Label::AutoSize(bool value) {
    autoSize_ = value;
    fitToText();
}

void Label::Alignment(std::int16_t value) {
    requireValid(value >= alignLeft && value <= alignCenter);
    alignment_ = value;
}

void Label::WordWrap(bool value) {
    wordWrap_ = value;
    fitToText();
}

void Label::BackStyle(std::int16_t value) {
    requireValid(value == 0 || value == 1);
    backStyle_ = value;
}

void Label::BorderStyle(std::int16_t value) {
    requireValid(value == 0 || value == 1);
    borderStyle_ = value;
}

void Label::fitToText() {
    if (!autoSize_) {
        return;
    }
    // With WordWrap the width stays and only the height follows the text.
    const double height = textHeightTwips(Font(), Caption());
    if (wordWrap_) {
        Move(Left(), Top(), Width(), height);
    } else {
        // A right-aligned label keeps its right edge, so a longer caption grows leftwards.
        const double width = textWidthTwips(Font(), Caption());
        const double left = alignment_ == alignRight ? Left() + Width() - width : Left();
        Move(left, Top(), width, height);
    }
}

}  // namespace forms
