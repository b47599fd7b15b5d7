// The system's report code as it drives the report object: the ruled-table procedures, the
// exposure table, the result table's probes and the survey comments, with the literal
// formats and texts the system passes. The tests run them on the recording report (exact
// positions) and on the PDF report (what a reader sees).
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "host/IReport.h"
#include "host/IReportFont.h"

namespace host::report::drivers {

// The column format of a ruled table, drawing the column lines of the rows printed since
// top: at PageLeft plus the widths of the columns before each one, and the closing line.
// With skipFirst the line at PageLeft is left out and the format ends in a column for the
// rest of the line (the trainee log's form).
inline std::string columnsFormat(IReport& report, const std::vector<std::int32_t>& widths,
                                 std::int32_t top, bool skipFirst = false) {
    std::string format = "<+600";
    std::int32_t x = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (top != 0 && !(skipFirst && i == 0)) {
            const std::int32_t left = report.PageLeft(-1);
            report.DrawLine(left + x, top, left + x, report.CurrentY());
        }
        x += widths[i];
        format += "|<+" + std::to_string(widths[i]);
    }
    if (top != 0) {
        const std::int32_t left = report.PageLeft(-1);
        report.DrawLine(left + x, top, left + x, report.CurrentY());
    }
    return format + (skipFirst ? "|<+" : ";");
}

inline void printTable(IReport& report, std::string format, std::string header, std::string body) {
    report.PrintTable(format, header, body, 0, 0, 0);
}

// A ruled table: the header at 5 points, the rows at 7, each row's lines drawn after it; a
// row that went on on a new page gets its top rule 225 below the page top, as the
// configuration report draws it.
struct RuledTable {
    const char* what;
    std::vector<std::int32_t> widths;
    std::string header;
    std::vector<std::string> rows;
    bool skipFirst = false;
};

inline void printRuledTable(IReport& report, const RuledTable& table) {
    report.Indent(0);
    report.FontSize(5);
    report.TextStyle(0);
    std::int32_t width = 0;
    for (const auto w : table.widths) {
        width += w;
    }
    const auto rule = [&](std::int32_t y) {
        const std::int32_t left = report.PageLeft(-1);
        report.DrawLine(left, y, left + width, y);
    };
    rule(report.CurrentY());
    std::int32_t top = report.CurrentY();
    std::string format = columnsFormat(report, table.widths, top, table.skipFirst);
    printTable(report, format, "", table.header);
    columnsFormat(report, table.widths, top, table.skipFirst);
    rule(report.CurrentY());
    report.FontSize(7);
    for (const std::string& row : table.rows) {
        top = report.CurrentY();
        printTable(report, format, "", row);
        if (top > report.CurrentY()) {
            top = report.PageTop(report.FontSize()) + 225;
            rule(top);
        }
        columnsFormat(report, table.widths, top, table.skipFirst);
        rule(report.CurrentY());
    }
}

// The result table: its format and header for a 10800 page with limit columns.
inline const std::string kResultFormat =
    "<+560|<2440|>+190|>+1390|>+1090|>+1140|>+1190|>+1690|<+!554|<+560;";
inline const std::string kResultHeader =
    "|{\\i\\b Result:}|{\\i\\b }|{\\i\\b Value}|{\\i\\b Unit}|{\\i\\b Low limit}|"
    "{\\i\\b High limit}|{\\i\\b Standard};";
inline const std::string kFailedMark =
    "{{\\fonttbl{\\f0\\fcharset2 Wingdings}}\\f0\\fs18 \xC3\xBB}";

// The result table's row procedure: a probe of one empty row, then the row where the probe
// stood, or on a new page below a 35 margin, an empty row and the header.
struct ResultTablePrinter {
    IReport& report;
    std::int32_t savedPage;

    explicit ResultTablePrinter(IReport& r) : report(r), savedPage(r.PageNumber()) {}

    void row(const std::string& text) {
        report.FontSize(7);
        report.Indent(0);
        report.TableBorder(1);
        const std::int32_t y = report.CurrentY();
        printTable(report, kResultFormat, "", ";");
        if (report.PageNumber() != savedPage) {
            report.CurrentY(report.PageTop(-1) + 35);
            printTable(report, kResultFormat, "", ";");
            printTable(report, kResultFormat, kResultHeader, text);
            savedPage = report.PageNumber();
        } else {
            report.CurrentY(y);
            printTable(report, kResultFormat, "", text);
        }
    }
};

// The survey's comments: a heading row, then the comment beside a rule at PageRight - 560.
inline void printComment(IReport& report, const std::string& heading, std::string comment) {
    report.FontSize(9);
    const auto font = report.Font();
    font->Italic(true);
    font->Bold(true);
    font->Size(8);
    std::string format = "<+560|<" + std::to_string(report.PageWidth(-1) - 1120) + "<+!560|^+560;";
    std::string header = "|" + heading + ":";
    std::string empty;
    report.PrintTable(format, header, empty, 0, 0, 0);
    report.TextStyle(9);
    report.FontSize(11);
    report.PrintRuledParagraph(comment, report.PageRight(-1) - 560);
}

// Texts the recording report drew: "text x,y \"...\" 7pt ...".
struct DrawnText {
    int page = 0;
    long x = 0;
    long y = 0;
    std::string text;
    double size = 0;

    // Every character is half the font size wide in the recording.
    double right() const {
        std::size_t characters = 0;
        for (const char c : text) {
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        }
        return static_cast<double>(x) + static_cast<double>(characters) * size * 10;
    }
};

inline std::vector<DrawnText> drawnTexts(const std::vector<std::string>& drawing) {
    static const std::regex page("^page (\\d+)$");
    static const std::regex text("^text (-?\\d+),(-?\\d+) \"(.*)\" ([0-9.]+)pt.*$");
    std::vector<DrawnText> out;
    int current = 1;
    for (const std::string& line : drawing) {
        std::smatch m;
        if (std::regex_match(line, m, page)) {
            current = std::stoi(m[1]);
        } else if (std::regex_match(line, m, text)) {
            out.push_back({current, std::stol(m[1]), std::stol(m[2]), m[3], std::stod(m[4])});
        }
    }
    return out;
}

}  // namespace host::report::drivers
