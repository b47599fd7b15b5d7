// A label: a caption in the control's font; with AutoSize it takes the size of its text,
// keeping its left edge, or its right edge when right-aligned.
#pragma once

#include <string>

#include "forms/Captioned.h"
#include "forms/Control.h"
#include "forms/InputEvents.h"

namespace forms {

// Text alignment of labels, text boxes and check boxes.
enum TextAlignment : std::int16_t { alignLeft = 0, alignRight = 1, alignCenter = 2 };

// A new caption raises Change.
class Label : public VisualControl, public MouseInput, public Captioned {
  public:
    Label() : VisualControl("Label", 1215, 255) {
        BackColor(sysButtonFace);
        ForeColor(sysButtonText);
    }

    bool AutoSize() const { return autoSize_; }
    void AutoSize(bool value);
    std::int16_t Alignment() const { return alignment_; }
    void Alignment(std::int16_t value);
    bool WordWrap() const { return wordWrap_; }
    void WordWrap(bool value);
    std::int16_t BackStyle() const { return backStyle_; }  // 0 transparent, 1 opaque
    void BackStyle(std::int16_t value);
    std::int16_t BorderStyle() const { return borderStyle_; }
    void BorderStyle(std::int16_t value);

    automation::Event<> Change;

  private:
    void onFontChanged() override { fitToText(); }
    void onCaptionChanged() override;
    void fitToText();

    bool autoSize_ = false;
    std::int16_t alignment_ = alignLeft;
    bool wordWrap_ = false;
    std::int16_t backStyle_ = 1;
    std::int16_t borderStyle_ = 0;
};

}  // namespace forms
