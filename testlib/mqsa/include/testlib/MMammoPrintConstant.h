// Rules and column formats of the report tables that the survey pages and the configuration
// report draw. Each procedure works only through the report and keeps nothing; a statement
// that fails (a report call, a missing width, a division by 0) is skipped and the procedure
// goes on, so no error reaches the caller.
//
// Widths are whole report units in a list indexed from 0; a column format is one "<+" spec
// per column joined by "|". Explicit widths put a first column of 600 before the listed ones,
// which the callers' rows leave empty.
#pragma once

#include <cstdint>
#include <string>

#include <automation/array.h>
#include <automation/variant.h>

namespace host {
class IReport;
}

namespace testlib::MMammoPrintConstant {

using Widths = automation::Array<automation::Variant>;

// A horizontal line across the printable width at the current position.
void DrawRule(host::IReport& report);

// N equal columns over the page width: "<+W|<+W...".
std::string EqualColumnsFormat(host::IReport& report, std::int32_t columns);

// The format of a block of rows, drawing its vertical lines from top down to the current
// position. N = 0 draws the outer edges and gives "". A first width of 0 (or Empty) means
// equal columns (drawn only when top is not 0). Otherwise "<+600|<+w0|...|<+wN-1;", drawn
// only when top and the page number are not 0 (else just "<+").
std::string ColumnsFormat(host::IReport& report, std::int32_t columns, std::int32_t top,
                          const Widths& widths);

// Line mode (first width not 0, top not 0, atTop false): as ColumnsFormat's explicit widths,
// with the lines left of columns below leftSkip and in the last rightSkip columns left out,
// and "|<+" after every width. Rule mode otherwise: a horizontal line under (or, atTop, over)
// columns leftSkip to N - 1 - rightSkip, giving "".
std::string ColumnsFormatEx(host::IReport& report, std::int32_t columns, std::int32_t leftSkip,
                            std::int32_t rightSkip, std::int32_t top, bool atTop,
                            const Widths& widths);

}  // namespace testlib::MMammoPrintConstant
