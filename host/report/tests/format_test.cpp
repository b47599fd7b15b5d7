// The report's text grammar: column formats, table rows and cells, RTF groups.
#include <gtest/gtest.h>

#include "host/report/ColumnFormat.h"
#include "host/report/RichText.h"
#include "host/report/TableText.h"

namespace host::report {
namespace {

// The parts of a parsed column that the tests compare. An absent width is a value of its own and
// differs from a width of 0.
struct Column {
    Align align;
    bool wrap;
    bool gap;
    std::optional<std::int32_t> width;
};

std::vector<Column> columnsOf(const ColumnFormat& format) {
    std::vector<Column> out;
    for (const auto& spec : format.columns) {
        out.push_back({spec.align, spec.wrap, spec.gap, spec.width});
    }
    return out;
}

// Comparing two vectors of Column finds this operator through the namespace of Column, so it has
// to stay in the same namespace as the struct.
bool operator==(const Column& a, const Column& b) {
    return a.align == b.align && a.wrap == b.wrap && a.gap == b.gap && a.width == b.width;
}

// The cases pin the marks: "<", ">" and "^" align left, right and centre, "+" sets wrap and "!"
// sets gap. So ">+!504!" is a right-aligned, wrapping column with a gap, 504 wide. A closing ";"
// adds no column, and an empty format still gives one plain left column.
TEST(ColumnFormat, ReadsTheFormatsTheSystemBuilds) {
    constexpr auto L = Align::Left;
    constexpr auto R = Align::Right;
    constexpr auto C = Align::Centre;
    const struct {
        std::string text;
        std::vector<Column> columns;
    } cases[] = {
        {"<+560|<2440|>+1952|>+!504!|<+560;",
         {{L, true, false, 560},
          {L, false, false, 2440},
          {R, true, false, 1952},
          {R, true, true, 504},
          {L, true, false, 560}}},
        // The comment heading: a mark after a width starts the next column.
        {"<+560|<9680<+!560|^+560;",
         {{L, true, false, 560},
          {L, false, false, 9680},
          {L, true, true, 560},
          {C, true, false, 560}}},
        // A spec without a width shares the rest of the line.
        {"<+600|<+2160|<+", {{L, true, false, 600}, {L, true, false, 2160}, {L, true, false, {}}}},
        {"<+", {{L, true, false, {}}}},
        {"", {{L, false, false, {}}}},
        {"<+10800", {{L, true, false, 10800}}},
    };
    for (const auto& c : cases) {
        const ColumnFormat format = parseColumnFormat(c.text);
        // A failure here shows the parser's own problem text beside the format.
        EXPECT_TRUE(format.ok()) << c.text << ": " << format.problem;
        EXPECT_TRUE(columnsOf(format) == c.columns) << c.text;
    }
}

// Positions count from 1: in "<+56x0" the "x" is the fifth character. The width limit is met at
// the digit that passes it: the digits of "<+99999999999" start at position 3, six of them make
// 999999, and the seventh, at position 9, goes above 1000000. In "<+5 60" the blank ends the first
// width, so the 6 at position 5 begins a second.
TEST(ColumnFormat, MalformedFormatsSayWhatAndWhere) {
    const struct {
        std::string text;
        std::string problem;
    } cases[] = {
        {"<+56x0", "an unexpected character 'x' at position 5"},
        {"<+-300", "a negative column width at position 3"},
        {"<+99999999999", "a column width above 1000000 at position 9"},
        {"<+560;<+1", "text after the closing \";\" at position 7"},
        {"<>560", "two alignments in one column at position 2"},
        {"<+5 60", "a second width in one column at position 5"},
        {std::string(300, '|'), "more than 256 columns at position 300"},
    };
    for (const auto& c : cases) {
        const ColumnFormat format = parseColumnFormat(c.text);
        EXPECT_EQ(format.problem, c.problem) << c.text;
        // A malformed format yields no columns at all, not those read before the problem.
        EXPECT_TRUE(format.columns.empty());
    }
}

TEST(TableText, SplitsRowsAndCells) {
    using Rows = std::vector<TableRow>;
    // No text means no rows, whereas a lone ";" closes a row that holds one empty cell.
    EXPECT_EQ(splitTableRows(""), Rows{});
    EXPECT_EQ(splitTableRows(";"), (Rows{{""}}));
    EXPECT_EQ(splitTableRows(";;"), (Rows{{""}, {""}}));
    EXPECT_EQ(splitTableRows("|a|b;|c"), (Rows{{"", "a", "b"}, {"", "c"}}));
    EXPECT_EQ(splitTableRows("|"), (Rows{{"", ""}}));
    // Line breaks are part of the cell and do not end a row; only ";" does.
    EXPECT_EQ(splitTableRows("a\r\nb|c;"), (Rows{{"a\r\nb", "c"}}));
    // Separators inside a group belong to it; an escaped brace does not open one.
    EXPECT_EQ(splitTableRows("|{\\i a|b;c}|d;"), (Rows{{"", "{\\i a|b;c}", "d"}}));
    EXPECT_EQ(splitTableRows("{\\} a|b};x"), (Rows{{"{\\} a|b}"}, {"x"}}));
    // The same ";" that ends a row for splitTableRows stays in the text here.
    EXPECT_EQ(splitCells("Title; part|two"), (TableRow{"Title; part", "two"}));
}

// Writes lines as "[...]" and runs as "(...)", so an empty line reads "[]" and the borders between
// runs can be seen. The size appears only when it is not 7, the base size of the test below, and
// std::to_string gives it six decimals: "9.000000". The family is not shown.
std::string show(const std::vector<TextLine>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += "[";
        for (const auto& run : line) {
            out += "(" + run.text + (run.font.bold ? " b" : "") + (run.font.italic ? " i" : "") +
                   (run.font.size != 7 ? " " + std::to_string(run.font.size) : "") + ")";
        }
        out += "]";
    }
    return out;
}

// Covers text outside groups, where "\text" stays as it is, and groups, where formatting ends at
// the brace: "a{\b b}c" gives three runs. A group left open is read to the end of the text. In the
// Wingdings case the bytes C3 BB are U+00FB, which the symbol font shows as U+2717.
TEST(RichText, ReadsGroupsAndTheFailedMark) {
    // The size has to match the 7 in show(), or every run would carry its size.
    const TextFont base{"DejaVu Sans", 7, false, false};
    const struct {
        std::string cell;
        std::string shown;
    } cases[] = {
        {"plain \\text", "[(plain \\text)]"},
        {"{\\i\\b Result}", "[(Result b i)]"},
        {"{\\i\\b }", "[]"},
        {"a{\\b b}c", "[(a)(b b)(c)]"},
        {"\r\n\r\nremark\r\n", "[][][(remark)][]"},
        {"a\rb\nc", "[(a)][(b)][(c)]"},
        {"{x\\par y\\{\\}\\\\}", "[(x)][(y{}\\)]"},
        {"{\\b0\\i0\\fs18 small}", "[(small 9.000000)]"},
        {"{\\unknown\\'41}", "[(A)]"},
        {"{unclosed \\b bold", "[(unclosed )(bold b)]"},
        {"stray } brace", "[(stray } brace)]"},
        {"{{\\fonttbl{\\f0\\fcharset2 Wingdings}}\\f0\\fs18 \xC3\xBB}",
         "[(\xE2\x9C\x97 9.000000)]"},
        {"{{\\fonttbl\\f1\\fcharset0 Courier;}\\f1 mono}", "[(mono)]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(parseRichText(c.cell, base)), c.shown) << c.cell;
    }
    // Checked apart because show() leaves out the family: the font table must have given the run
    // its name, without the ";".
    const auto courier = parseRichText("{{\\fonttbl\\f1\\fcharset0 Courier;}\\f1 mono}", base);
    EXPECT_EQ(courier[0][0].font.family, "Courier");
}

}  // namespace
}  // namespace host::report
