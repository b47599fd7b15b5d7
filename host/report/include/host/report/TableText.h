// The row texts of a report table: cells separated by "|", rows ended by ";" (the last row
// may lack it). Separators inside an RTF group ("{\i\b a|b}") belong to the group.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::report {

using TableRow = std::vector<std::string>;

// "" gives no row, ";" one row with one empty cell, "|a;" the cells "" and "a".
std::vector<TableRow> splitTableRows(std::string_view text);
// One row: only "|" separates; ";" is text.
TableRow splitCells(std::string_view text);

}  // namespace host::report
