/*
 * Measures text in pixels and twips from a table of character advances. The twips functions split
 * the text into lines, ask the current metric for pixels and convert the result once at the end.
 * That metric is shared by the whole program, can be replaced through setFontMetric, and is read
 * and swapped under one mutex.
 */
#include "forms/FontMetric.h"

#include "Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <mutex>
#include <vector>

namespace forms {
namespace {

// Advances in pixels at 8.25 pt for the printable ASCII characters 32 to 126.
constexpr std::array<int, 95> kAdvance = {3, 3, 4, 7, 6, 9, 7,  2,  4, 4, 5, 7, 3, 4, 3,
                                          4,  // space ! " # $ % & ' ( ) * + , - . /
                                          6, 6, 6, 6, 6, 6, 6,  6,  6, 6,  // 0-9
                                          3, 3, 6, 7, 6, 6, 11,            // : ; < = > ? @
                                          7, 7, 7, 8, 7, 6, 8,  8,  3, 5, 7, 6, 9, 8, 8,  // A-O
                                          7, 8, 8, 7, 7, 8, 7,  11, 7, 7, 7,              // P-Z
                                          3, 4, 3, 5, 6, 3,  // [ \ ] ^ _ `
                                          6, 6, 5, 6, 6, 3, 6,  6,  2, 2, 5, 2, 8, 6, 6,  // a-o
                                          6, 6, 4, 5, 3, 6, 5,  8,  5, 5, 5,              // p-z
                                          4, 3, 4, 7};                                    // { | } ~

constexpr int kOtherAdvance = 6;  // characters outside printable ASCII
constexpr int kFixedAdvance = 7;
constexpr double kReferenceSize = 8.25;

// Compares the whole name without regard to case: "Courier New" matches, "Courier New Bold" does
// not.
bool isFixedPitch(const std::string& name) {
    std::string lower;
    for (char c : name) {
        // std::tolower is undefined for negative values, which a plain char can hold for bytes
        // above 127.
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return lower == "courier" || lower == "courier new" || lower == "lucida console";
}

// CR, LF and CR LF each end one line, so "a\r\nb\n" gives "a", "b" and "". Empty text gives one
// empty line. The views point into text and must not outlive it.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::mutex gMetricMutex;
std::shared_ptr<const FontMetric> gMetric = std::make_shared<TableFontMetric>();

}  // namespace

int TableFontMetric::textWidthPixels(const Font& font, std::string_view text) const {
    const bool fixed = isFixedPitch(font.Name);
    int units = 0;
    for (char32_t c : detail::codePoints(text)) {
        if (fixed) {
            units += kFixedAdvance;
        } else if (c >= 32 && c <= 126) {
            // The table starts at the space: 'A' is 65, so it reads entry 33, which is 7.
            units += kAdvance[c - 32];
        } else {
            units += kOtherAdvance;
        }
    }
    // Scales and rounds the line as a whole, so rounding errors do not add up per character. Ten
    // digits are 60 units: 120 pixels at 16.5 pt, 132 in bold.
    double width = units * font.Size / kReferenceSize;
    if (font.Bold) {
        width *= 1.1;
    }
    return static_cast<int>(std::lround(width));
}

int TableFontMetric::lineHeightPixels(const Font& font) const {
    // Points to pixels at 96 dpi, plus a fifth for line spacing: 8.25 pt is 11 pixels, times 1.2
    // is 13.2, so 13.
    return static_cast<int>(std::lround(font.Size * 96.0 / 72.0 * 1.2));
}

const FontMetric& fontMetric() {
    std::lock_guard lock(gMetricMutex);
    return *gMetric;
}

void setFontMetric(std::shared_ptr<const FontMetric> metric) {
    std::lock_guard lock(gMetricMutex);
    // Null brings the built-in table back, so gMetric is never null and fontMetric can dereference
    // it unchecked.
    gMetric = metric ? std::move(metric) : std::make_shared<TableFontMetric>();
}

double textWidthTwips(const Font& font, std::string_view text) {
    int widest = 0;
    for (std::string_view line : splitLines(text)) {
        widest = std::max(widest, fontMetric().textWidthPixels(font, line));
    }
    return pixelsToTwips(widest);
}

double textHeightTwips(const Font& font, std::string_view text) {
    // A trailing line break counts as a further line: "a\n" is two lines high.
    const auto lines = static_cast<int>(splitLines(text).size());
    return pixelsToTwips(lines * fontMetric().lineHeightPixels(font));
}

}  // namespace forms
