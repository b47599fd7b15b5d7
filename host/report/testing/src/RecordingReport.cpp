/*
 * Records a report as text instead of printing it. The engine lays the report out against a
 * surface that measures by a fixed rule and writes a line for each page, line, box and text it is
 * told to draw. The engine's observer adds every call to a separate list. Measuring and drawing go
 * through the same substitution of characters, so recorded texts have the widths they were laid
 * out with.
 */
#include "host/report/testing/RecordingReport.h"

#include <cmath>

#include <automation/error.h>
#include <automation/numbers.h>
#include <host/utf8.h>

#include "call_text.h"

namespace host::report {

namespace {

// Positions are rounded to whole units, so tiny floating-point differences do not show in the
// expected lines.
std::string point(double x, double y) {
    return std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y));
}

// A font size or an angle as the system writes a number: "8.5", "90", whatever the locale.
std::string number(double value) {
    return automation::generalNumberText(value, ".");
}

}  // namespace

class RecordingSurface : public ReportSurface {
  public:
    double textWidth(std::string_view text, const TextFont& font) override {
        double characters = 0;
        for (const char c : shownText(text, font)) {
            // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), that is,
            // characters rather than bytes. At 10 pt each is 100 wide, so "<U+0668>" with its 8
            // characters takes 800.
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        }
        return characters * font.size * 10;
    }

    // The recording face has no glyph for the Arabic-Indic digits: they show by their code
    // points, as a face without them does on paper.
    std::string shownText(std::string_view text, const TextFont& /*font*/) override {
        std::string shown;
        for (std::size_t i = 0; i < text.size();) {
            const Utf8Character c = readUtf8(text, i);
            if (c.valid && c.code >= 0x0660 && c.code <= 0x0669) {
                shown += automation::codePointText(c.code);
            } else {
                // Malformed bytes are copied unchanged.
                shown.append(text.substr(i, c.length));
            }
            i += c.length;
        }
        return shown;
    }

    FontMetrics fontMetrics(const TextFont& font) override {
        // With 20 units to a point, 24 per point is the line height of 1.2 times the size: 240 at
        // 10 pt.
        return {font.size * 19, font.size * 24};
    }

    void startPage(std::int32_t number) override {
        drawing_.push_back("page " + std::to_string(number));
    }

    void drawLine(double x1, double y1, double x2, double y2) override {
        drawing_.push_back("line " + point(x1, y1) + " - " + point(x2, y2));
    }

    void drawBox(double x1, double y1, double x2, double y2,
                 std::optional<std::uint32_t> fill) override {
        // A box without a fill differs from one filled with 0, which is recorded as " fill 0".
        drawing_.push_back("box " + point(x1, y1) + " - " + point(x2, y2) +
                           (fill ? " fill " + std::to_string(*fill) : std::string()));
    }

    void drawText(std::string_view text, double x, double y, const TextFont& font,
                  double angleDegrees) override {
        drawing_.push_back("text " + point(x, y) + " " + textArg(shownText(text, font)) + " " +
                           number(font.size) + "pt" + (font.bold ? " bold" : "") +
                           (font.italic ? " italic" : "") +
                           (angleDegrees != 0 ? " angle " + number(angleDegrees) : ""));
    }

    std::vector<std::string> drawing_;
};

// The call list is made here, before the engine, because the engine's observer needs it from the
// start.
RecordingReport::RecordingReport(LanguageService& language, ReportSettings settings)
    : RecordingReport(std::make_unique<RecordingSurface>(),
                      std::make_shared<std::vector<std::string>>(), language, std::move(settings)) {
}

// The base class is built before calls_, so the observer holds its own shared pointer to the list
// and does not go through the member.
RecordingReport::RecordingReport(std::unique_ptr<RecordingSurface> surface,
                                 std::shared_ptr<std::vector<std::string>> calls,
                                 LanguageService& language, ReportSettings settings)
    : ReportEngine(std::move(surface), language, std::move(settings),
                   [calls](const std::string& call) { calls->push_back(call); }),
      calls_(std::move(calls)) {}

// The cast holds because both constructors give the engine a RecordingSurface.
const std::vector<std::string>& RecordingReport::drawing() const {
    return static_cast<const RecordingSurface&>(surface()).drawing_;
}

// Empties the two records only; the page and the position are not reset here. References returned
// earlier by calls() and drawing() see the emptied lists.
void RecordingReport::clear() {
    calls_->clear();
    static_cast<RecordingSurface&>(surface()).drawing_.clear();
}

}  // namespace host::report
