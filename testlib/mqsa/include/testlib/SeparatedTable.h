// Survey tables kept as one text: the cells in order (rows outer, columns inner), each followed
// by the separator "[", U+00A4, "]", with the separator behind the last cell cut off. No
// header, count or escape: the table's bounds come from its owner, never from the text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <automation/array.h>

namespace testlib {

inline constexpr std::string_view kTableSeparator = "[\xC2\xA4]";

// A cell text with every separator in it written "[]", so that the cell stays one piece.
std::string WithoutTableSeparator(std::string cell);

// A one- or two-dimensional table as its text. A cell holding the separator is written with
// it broken ("[", U+00A4, " ", "]"), so that the cells after it keep their places.
std::string WriteSeparatedTable(const automation::Array<std::string>& table);
// The same for rows 0 to rows - 1 and columns 0 to columns - 1 of a two-dimensional table, or
// elements 0 to rows - 1 of a one-dimensional one (columns 0); a cell the table lacks raises 9.
std::string WriteSeparatedBlock(const automation::Array<std::string>& table, std::int32_t rows,
                                std::int32_t columns);

// What a reader makes of the piece for cell (row, column): the new cell text, or nothing to
// leave the cell as it is. One-dimensional tables pass column -1.
using TableCellReader = std::function<std::optional<std::string>(
    std::int32_t row, std::int32_t column, const std::string& piece)>;

// Gives the pieces of text to the cells of table in writing order; pieces beyond the last cell
// are ignored. A cell without a piece (an empty text has none) raises 9; the cells read before
// it keep their new values.
void ReadSeparatedTable(std::string_view text, automation::Array<std::string>& table,
                        const TableCellReader& reader = nullptr);
// The same into the block that WriteSeparatedBlock writes; a cell the table lacks raises 9.
void ReadSeparatedBlock(std::string_view text, automation::Array<std::string>& table,
                        std::int32_t rows, std::int32_t columns,
                        const TableCellReader& reader = nullptr);

}  // namespace testlib
