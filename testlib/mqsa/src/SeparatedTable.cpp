/*
 * Packs a string table into one text, cells joined by a separator row by row, and unpacks it
 * again. Writer and reader walk the same kind of Block, built from the table's own bounds or from
 * given counts. The text carries no sizes, so it has to be read with the shape it was written
 * with. A separator inside a cell is replaced on writing and is not turned back on reading.
 */
#include "testlib/SeparatedTable.h"

#include <automation/error.h>
#include <automation/strings.h>

namespace testlib {

std::string WithoutTableSeparator(std::string cell) {
    for (auto at = cell.find(kTableSeparator); at != std::string::npos;
         at = cell.find(kTableSeparator, at)) {
        cell.replace(at, kTableSeparator.size(), "[]");
        // Steps past the replacement so that the search goes on in the rest of the cell.
        at += 2;
    }
    return cell;
}

namespace {

constexpr std::string_view kBrokenSeparator = "[\xC2\xA4 ]";

// Cells in writing order: (row, column), column -1 for a one-dimensional table.
struct Block {
    // Bounds are inclusive, so rowsTo below rowsFrom is an empty block. Columns -1 to -1 still run
    // once, which lets the same two loops serve one-dimensional tables.
    std::int32_t rowsFrom;
    std::int32_t rowsTo;
    std::int32_t columnsFrom;
    std::int32_t columnsTo;
};

Block wholeTable(const automation::Array<std::string>& table) {
    if (!table.isDimensioned()) {
        return {0, -1, -1, -1};
    }
    if (table.dimensions() == 1) {
        return {table.LBound(1), table.UBound(1), -1, -1};
    }
    return {table.LBound(1), table.UBound(1), table.LBound(2), table.UBound(2)};
}

Block fixedBlock(const automation::Array<std::string>& table, std::int32_t rows,
                 std::int32_t columns) {
    // A column count of 0 asks for one-dimensional addressing, not for an empty block. Indexes
    // start at 0 here, whatever the table's lower bounds are.
    if (table.dimensions() == 1 || columns == 0) {
        return {0, rows - 1, -1, -1};
    }
    return {0, rows - 1, 0, columns - 1};
}

// The deduced reference keeps the table's constness: writeBlock gets read-only cells, readBlock
// writable ones.
template <typename Table>
auto& cellOf(Table& table, std::int32_t row, std::int32_t column) {
    return column < 0 ? table(row) : table(row, column);
}

std::string writeBlock(const automation::Array<std::string>& table, const Block& block) {
    std::string text;
    // A flag and not a test for empty text: after an empty first cell the text is still empty, and
    // the separator before the second cell would be lost.
    bool first = true;
    for (std::int32_t row = block.rowsFrom; row <= block.rowsTo; ++row) {
        for (std::int32_t column = block.columnsFrom; column <= block.columnsTo; ++column) {
            if (!first) {
                text += kTableSeparator;
            }
            first = false;
            const std::string& cell = cellOf(table, row, column);
            for (std::size_t from = 0;;) {
                const std::size_t at = cell.find(kTableSeparator, from);
                if (at == std::string::npos) {
                    text.append(cell, from);
                    break;
                }
                text.append(cell, from, at - from);
                // A separator left in the cell would split it in two and shift the later cells by
                // one.
                text += kBrokenSeparator;
                from = at + kTableSeparator.size();
            }
        }
    }
    return text;
}

void readBlock(std::string_view text, automation::Array<std::string>& table, const Block& block,
               const TableCellReader& reader) {
    const auto pieces = automation::Split(text, kTableSeparator);
    // An undimensioned result counts as no pieces, so the first cell wanted raises the error
    // below.
    std::int32_t k = pieces.isDimensioned() ? pieces.LBound() : 0;
    const std::int32_t last = pieces.isDimensioned() ? pieces.UBound() : -1;
    for (std::int32_t row = block.rowsFrom; row <= block.rowsTo; ++row) {
        for (std::int32_t column = block.columnsFrom; column <= block.columnsTo; ++column, ++k) {
            // A block of 2 by 3 needs 6 pieces; with 5, cell (1, 2) raises after the five before
            // it were handled. Pieces beyond the last cell are ignored.
            if (k > last) {
                automation::raise(automation::err::kSubscriptOutOfRange, "SeparatedTable",
                                  "The stored table has fewer cells than the table");
            }
            const std::string& piece = pieces(k);
            std::string& cell = cellOf(table, row, column);
            if (!reader) {
                // A reader that returns nothing leaves the cell's old text in place. It is given
                // column -1 for a one-dimensional table.
                cell = piece;
            } else if (auto value = reader(row, column, piece)) {
                cell = std::move(*value);
            }
        }
    }
}

}  // namespace

std::string WriteSeparatedTable(const automation::Array<std::string>& table) {
    return writeBlock(table, wholeTable(table));
}

std::string WriteSeparatedBlock(const automation::Array<std::string>& table, std::int32_t rows,
                                std::int32_t columns) {
    return writeBlock(table, fixedBlock(table, rows, columns));
}

// The table has to be dimensioned beforehand, because its bounds say how many pieces are taken.
// With an undimensioned one nothing is stored.
void ReadSeparatedTable(std::string_view text, automation::Array<std::string>& table,
                        const TableCellReader& reader) {
    readBlock(text, table, wholeTable(table), reader);
}

void ReadSeparatedBlock(std::string_view text, automation::Array<std::string>& table,
                        std::int32_t rows, std::int32_t columns, const TableCellReader& reader) {
    readBlock(text, table, fixedBlock(table, rows, columns), reader);
}

}  // namespace testlib
