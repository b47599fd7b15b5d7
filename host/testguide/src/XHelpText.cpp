/*
 * Shows wrapped help text in a label that fills the control up to a margin, and can fit the
 * control's height to the text by counting the wrapped lines itself.
 */
#include "host/testguide/XHelpText.h"

#include <algorithm>
#include <sstream>

#include <automation/strings.h>

namespace host::testguide {

namespace {
constexpr double kMargin = 60;
}

XHelpText::XHelpText() : UserControl("XHelpText", 11265, 495) {
    lblText = add<forms::Label>("lblText");
    lblText->WordWrap(true);
    lblText->Move(kMargin, kMargin, Width() - 2 * kMargin, Height() - 2 * kMargin);
    Resize.connect([this] {
        // A control smaller than its two margins would otherwise give the label a negative size.
        lblText->Move(kMargin, kMargin, std::max(0.0, ScaleWidth() - 2 * kMargin),
                      std::max(0.0, ScaleHeight() - 2 * kMargin));
    });
}

void XHelpText::onCaptionChanged() {
    lblText->Caption(Caption());
}

int XHelpText::lineCount(double width) const {
    int lines = 0;
    for (const auto& paragraph : automation::Split(Caption(), "\n")) {
        ++lines;
        // Each line is measured whole, as it is drawn: the widths of its words, each rounded
        // to a pixel, need not add up to the line's.
        std::string line;
        std::istringstream words(paragraph);
        std::string word;
        while (words >> word) {
            std::string longer = line.empty() ? word : line + " " + word;
            // A word wider than the line gets a line of its own and is not split; the test for an
            // empty line keeps it from adding a blank line before itself.
            if (!line.empty() && TextWidth(longer) > width) {
                ++lines;
                line = word;
            } else {
                line = std::move(longer);
            }
        }
    }
    return std::max(lines, 1);
}

// The height passed in serves as the bottom edge, and the control grows upwards from it. For 5000
// and three lines of 195, the fitted height is 3 * 195 + 2 * 60 = 705, so the top returned is
// 4295.
float XHelpText::FitHeight(float& height) {
    const double lineHeight = TextHeight("X");
    const double fitted =
        lineCount(std::max(1.0, Width() - 2 * kMargin)) * lineHeight + 2 * kMargin;
    Move(Left(), height - fitted, Width(), fitted);
    return static_cast<float>(Top());
}

}  // namespace host::testguide
