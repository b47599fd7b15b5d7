// The text of a table cell: plain UTF-8 text with RTF groups. Inside a group, "\b", "\b0",
// "\i", "\i0", "\fsN" (half points), "\fN" (a font of the group's "\fonttbl"), "\par" and
// "\line", "\tab", "\'hh" and the escapes "\\", "\{", "\}" are read; other control words are
// skipped. Outside groups a backslash is plain text. A font of charset 2 named "Wingdings"
// is a symbol font: its characters are shown as the symbols they stand for (0xFB the ballot
// cross of the failed mark). An unclosed group ends with the cell; a stray "}" is text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/report/TextFont.h"

namespace host::report {

struct TextRun {
    std::string text;
    TextFont font;

    bool operator==(const TextRun&) const = default;
};

using TextLine = std::vector<TextRun>;

// The cell's lines (split at CR LF, a lone CR or LF, "\par" and "\line"); never empty.
std::vector<TextLine> parseRichText(std::string_view cell, const TextFont& base);

// Plain text split into lines the same way, one run each.
std::vector<TextLine> plainTextLines(std::string_view text, const TextFont& font);

}  // namespace host::report
