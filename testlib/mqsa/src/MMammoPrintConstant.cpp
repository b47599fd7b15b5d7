/*
 * Draws table rules on a report and builds the column format strings that go with them. The first
 * width picks the mode: zero means equal columns in ColumnsFormat and a horizontal rule in
 * ColumnsFormatEx. Vertical lines run from a given top to the report's current position, so top
 * has to be noted before the row is printed. Each vertical line is drawn in its own skipOnError,
 * so one that fails does not stop the others.
 */
#include "testlib/MMammoPrintConstant.h"

#include <automation/error.h>
#include <automation/numbers.h>
#include <host/IReport.h>

namespace testlib::MMammoPrintConstant {

namespace {

constexpr std::int32_t kTrue = -1;
// Width of the extra column put before the first real one in the formats built from given widths.
constexpr std::int32_t kBlankColumn = 600;

// A vertical line at x from top down to the current position.
void vertical(host::IReport& report, std::int32_t x, std::int32_t top) {
    const std::int32_t y = report.CurrentY();
    report.DrawLine(x, top, x, y);
}

// a + b, raising 6 (overflow) beyond 32 bits as the run-time's Long arithmetic does.
std::int32_t add(std::int32_t a, std::int32_t b) {
    std::int32_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        automation::raise(automation::err::kOverflow, "MMammoPrintConstant", "Overflow");
    }
    return sum;
}

std::int32_t width(const Widths& widths, std::int32_t i) {
    return automation::CLng(widths(i));
}

bool firstWidthIsZero(const Widths& widths) {
    return automation::conditionOrThen([&] { return automation::CDbl(widths(0)) == 0.0; });
}

// The width of each of N equal columns; 0 when it cannot be worked out.
std::int32_t equalWidth(host::IReport& report, std::int32_t columns) {
    std::int32_t w = 0;
    automation::skipOnError([&] {
        // Tested by hand because a floating-point division by 0 gives infinity or NaN and not an
        // error.
        if (columns == 0) {
            automation::raise(automation::err::kDivisionByZero, "MMammoPrintConstant",
                              "Division by zero");
        }
        w = automation::CLng(automation::Variant(static_cast<double>(report.PageWidth(kTrue)) /
                                                 static_cast<double>(columns)));
    });
    return w;
}

// Three columns of 3000 give <+3000|<+3000|<+3000 with no closing mark. A count of 0 or less gives
// an empty string.
std::string equalFormat(std::int32_t columns, std::int32_t w) {
    std::string format;
    for (std::int32_t i = 0; i < columns; ++i) {
        if (i > 0) {
            format += '|';
        }
        format += "<+" + std::to_string(w);
    }
    return format;
}

}  // namespace

void DrawRule(host::IReport& report) {
    // One scope for the whole rule: if any position cannot be read, no line is drawn.
    automation::skipOnError([&] {
        const std::int32_t left = report.PageLeft(kTrue);
        const std::int32_t y1 = report.CurrentY();
        const std::int32_t right = report.PageRight(kTrue);
        const std::int32_t y2 = report.CurrentY();
        report.DrawLine(left, y1, right, y2);
    });
}

std::string EqualColumnsFormat(host::IReport& report, std::int32_t columns) {
    return equalFormat(columns, equalWidth(report, columns));
}

std::string ColumnsFormat(host::IReport& report, std::int32_t columns, std::int32_t top,
                          const Widths& widths) {
    // Without columns only the two outer edges of the page are drawn, even when top is 0, and
    // widths is not read.
    if (columns == 0) {
        automation::skipOnError([&] { vertical(report, report.PageLeft(kTrue), top); });
        automation::skipOnError([&] { vertical(report, report.PageRight(kTrue), top); });
        return {};
    }
    if (firstWidthIsZero(widths)) {
        const std::int32_t w = equalWidth(report, columns);
        // A top of 0 means no lines; the format is returned all the same.
        if (top != 0) {
            // One line more than there are columns, since both outer edges count. A page 9000 wide
            // in 3 columns gets lines at 0, 3000, 6000 and 9000 from its left edge.
            for (std::int32_t k = 0; k <= columns; ++k) {
                automation::skipOnError(
                    [&] { vertical(report, add(report.PageLeft(kTrue), k * w), top); });
            }
        }
        return equalFormat(columns, w);
    }
    // With top 0 this bare prefix is the whole result.
    std::string format = "<+";
    if (top != 0 && automation::conditionOrThen([&] { return report.PageNumber() != 0; })) {
        std::int32_t x = 0;
        for (std::int32_t i = 0; i < columns; ++i) {
            // The line marks the column's left edge, so it is drawn before x takes in the width. A
            // width that cannot be read adds nothing to x, and the later lines stand further left
            // by that much.
            automation::skipOnError([&] { vertical(report, add(report.PageLeft(kTrue), x), top); });
            automation::skipOnError([&] { x = add(x, width(widths, i)); });
            if (i == 0) {
                format += std::to_string(kBlankColumn) + "|<+";
            }
            // Widths 1000 and 2000 give the format <+600|<+1000|<+2000; and lines at 0, 1000 and
            // 3000. The piece is built in full before it is appended, so a failed width leaves no
            // half-written text.
            automation::skipOnError([&] {
                format += std::to_string(width(widths, i)) + (i < columns - 1 ? "|<+" : ";");
            });
        }
        automation::skipOnError([&] { vertical(report, add(report.PageLeft(kTrue), x), top); });
    }
    return format;
}

// Draws either vertical lines or one horizontal line. The vertical ones need a nonzero first
// width, a nonzero top and atTop false; the horizontal one returns an empty format.
std::string ColumnsFormatEx(host::IReport& report, std::int32_t columns, std::int32_t leftSkip,
                            std::int32_t rightSkip, std::int32_t top, bool atTop,
                            const Widths& widths) {
    const bool lineMode = automation::conditionOrThen(
        [&] { return automation::CDbl(widths(0)) != 0.0 && top != 0 && !atTop; });
    if (lineMode) {
        std::string format = "<+";
        if (automation::conditionOrThen([&] { return report.PageNumber() != 0; })) {
            std::int32_t x = 0;
            for (std::int32_t i = 0; i < columns; ++i) {
                // A skipped column loses its left line but still moves x on. With 4 columns and
                // one skipped on each side, columns 1 and 2 keep their lines; the outer right edge
                // is drawn after the loop regardless of rightSkip.
                if (leftSkip <= i && i <= columns - 1 - rightSkip) {
                    automation::skipOnError(
                        [&] { vertical(report, add(report.PageLeft(kTrue), x), top); });
                }
                automation::skipOnError([&] { x = add(x, width(widths, i)); });
                if (i == 0) {
                    format += std::to_string(kBlankColumn) + "|<+";
                }
                // The last piece also ends with an open prefix, unlike in ColumnsFormat: 1000 and
                // 2000 give <+600|<+1000|<+2000|<+
                automation::skipOnError(
                    [&] { format += std::to_string(width(widths, i)) + "|<+"; });
            }
            automation::skipOnError([&] { vertical(report, add(report.PageLeft(kTrue), x), top); });
        }
        return format;
    }
    // The line ends after the last column that is not skipped on the right.
    std::int32_t from = 0;
    std::int32_t to = 0;
    // Widths 1000, 2000, 3000 and 4000 with one column skipped on each side give from = 1000 and
    // to = 6000, both measured from the page's left edge.
    for (std::int32_t i = 0; i < leftSkip; ++i) {
        automation::skipOnError([&] { from = add(from, width(widths, i)); });
    }
    for (std::int32_t i = 0; i < columns - rightSkip; ++i) {
        automation::skipOnError([&] { to = add(to, width(widths, i)); });
    }
    automation::skipOnError([&] {
        const std::int32_t left = report.PageLeft(kTrue);
        const std::int32_t y = atTop ? top : report.CurrentY();
        report.DrawLine(add(left, from), y, add(left, to), y);
    });
    return {};
}

}  // namespace testlib::MMammoPrintConstant
