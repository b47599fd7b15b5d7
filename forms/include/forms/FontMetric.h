// Fonts and text measurement. Text widths come from an injectable font metric; the default
// one is a fixed table per font and size, so layouts come out the same on every machine.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace forms {

// Headless screens have 15 twips to a pixel in both directions.
inline constexpr int kTwipsPerPixel = 15;

inline double pixelsToTwips(double pixels) {
    return pixels * kTwipsPerPixel;
}
inline double twipsToPixels(double twips) {
    return twips / kTwipsPerPixel;
}

// A control's font. Size in points; Bold is weight 700, plain 400.
struct Font {
    std::string Name = "MS Sans Serif";
    double Size = 8.25;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;

    int Weight() const { return Bold ? 700 : 400; }
    void Weight(int weight) { Bold = weight >= 600; }
    bool operator==(const Font&) const = default;
};

// Measures text in pixels.
class FontMetric {
  public:
    virtual ~FontMetric() = default;
    // Width of one line of text.
    virtual int textWidthPixels(const Font& font, std::string_view text) const = 0;
    // Height of one line.
    virtual int lineHeightPixels(const Font& font) const = 0;
};

// The headless metric: a fixed advance per character at 8.25 pt, scaled by size, widened
// for bold; fixed-pitch families ("Courier", "Courier New", "Lucida Console") use one
// advance for every character. Characters are counted, not bytes.
class TableFontMetric final : public FontMetric {
  public:
    int textWidthPixels(const Font& font, std::string_view text) const override;
    int lineHeightPixels(const Font& font) const override;
};

// The installed metric (a TableFontMetric unless replaced).
const FontMetric& fontMetric();
void setFontMetric(std::shared_ptr<const FontMetric> metric);

// TextWidth / TextHeight in twips, as forms and controls report them: the widest line and
// the number of lines times the line height (lines split at CR LF, CR or LF).
double textWidthTwips(const Font& font, std::string_view text);
double textHeightTwips(const Font& font, std::string_view text);

}  // namespace forms
