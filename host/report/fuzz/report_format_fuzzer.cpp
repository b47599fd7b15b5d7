// Feeds arbitrary bytes to the report's text parsers and to a recording report: the first
// line is a column format, the rest table text. Malformed input may raise a run-time error;
// anything else (a crash, a hang, a sanitizer report) is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <automation/error.h>

#include "host/LanguageService.h"
#include "host/report/ColumnFormat.h"
#include "host/report/RichText.h"
#include "host/report/TableText.h"
#include "host/report/testing/RecordingReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    std::string format(input.substr(0, newline));
    std::string table(newline == std::string_view::npos ? std::string_view()
                                                        : input.substr(newline + 1));

    (void)host::report::parseColumnFormat(format);
    const host::report::TextFont font{"DejaVu Sans", 7, false, false};
    for (const auto& row : host::report::splitTableRows(table)) {
        for (const auto& cell : row) {
            (void)host::report::parseRichText(cell, font);
        }
    }

    static host::LanguageService language;
    host::report::RecordingReport report(language);
    std::string empty;
    // Near the foot of the page, and again where it began, as the system prints a row where
    // its probe stood.
    report.CurrentY(14900);
    try {
        report.PrintTable(format, empty, table, 0, 0, 0);
    } catch (const automation::Error&) {
    }
    report.CurrentY(14900);
    try {
        report.PrintText(format, table);
    } catch (const automation::Error&) {
    }
    return 0;
}
