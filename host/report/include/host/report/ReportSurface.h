// Where a report's pages go: measures text and draws on the current page. Coordinates are
// twips from the sheet's top left corner, y growing down.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/report/TextFont.h"

namespace host::report {

struct FontMetrics {
    double ascent = 0;  // from the top of a line to its baseline
    double height = 0;  // of one line
};

class ReportSurface {
  public:
    virtual ~ReportSurface() = default;

    virtual double textWidth(std::string_view text, const TextFont& font) = 0;
    // The text as the face shows it: a character it has no glyph for by its code point
    // ("<U+0668>"). Measuring and drawing take either form alike.
    virtual std::string shownText(std::string_view text, const TextFont& /*font*/) {
        return std::string(text);
    }
    virtual FontMetrics fontMetrics(const TextFont& font) = 0;

    // Output goes on on page number (1 for the first).
    virtual void startPage(std::int32_t number) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2) = 0;
    // Filled with the colour (0xBBGGRR) when given, outlined always.
    virtual void drawBox(double x1, double y1, double x2, double y2,
                         std::optional<std::uint32_t> fill) = 0;
    // The text's line box has its top left corner at (x, y) and is turned about that corner
    // counter-clockwise by the angle.
    virtual void drawText(std::string_view text, double x, double y, const TextFont& font,
                          double angleDegrees) = 0;
};

}  // namespace host::report
