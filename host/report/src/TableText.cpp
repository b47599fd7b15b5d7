/*
 * Cuts the text of a table into rows and cells. One scanner finds the separators that count and
 * reports each to a callback; the two splitters differ only in what they do with a ";". Cells keep
 * their groups and escapes as written.
 */
#include "host/report/TableText.h"

#include "host/IReport.h"

namespace host::report {

namespace {

// Walks the text and calls onSeparator(position, character) for every "|" and ";" outside
// RTF groups; inside a group a backslash escapes the next character, outside one only the
// characters of escapeReportText.
template <typename OnSeparator>
void scanSeparators(std::string_view text, OnSeparator&& onSeparator) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && (depth > 0 || (i + 1 < text.size() && isReportTextEscape(text[i + 1])))) {
            // Skipping the escaped character keeps "\}" from closing a group.
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // A stray "}" must not take the depth below 0, or later separators would be missed.
            if (depth > 0) {
                --depth;
            }
        } else if (depth == 0 && (c == '|' || c == ';')) {
            onSeparator(i, c);
        }
    }
}

}  // namespace

std::vector<TableRow> splitTableRows(std::string_view text) {
    std::vector<TableRow> rows;
    TableRow row;
    std::size_t start = 0;
    scanSeparators(text, [&](std::size_t at, char c) {
        row.emplace_back(text.substr(start, at - start));
        start = at + 1;
        if (c == ';') {
            rows.push_back(std::move(row));
            // A moved-from vector has no guaranteed content, so it is emptied before the next row.
            row.clear();
        }
    });
    // Text after the last ";" forms a row too, and so does a row already begun: "|" gives two
    // empty cells. A closing ";" adds none.
    if (start < text.size() || !row.empty()) {
        row.emplace_back(text.substr(start));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Here ";" is ordinary text, and there is at least one cell, even for empty text.
TableRow splitCells(std::string_view text) {
    TableRow row;
    std::size_t start = 0;
    scanSeparators(text, [&](std::size_t at, char c) {
        if (c == '|') {
            row.emplace_back(text.substr(start, at - start));
            start = at + 1;
        }
    });
    row.emplace_back(text.substr(start));
    return row;
}

}  // namespace host::report
