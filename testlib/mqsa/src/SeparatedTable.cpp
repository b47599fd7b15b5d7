#include "testlib/SeparatedTable.h"

#include <automation/error.h>
#include <automation/strings.h>

namespace testlib {

std::string WithoutTableSeparator(std::string cell) {
    for (auto at = cell.find(kTableSeparator); at != std::string::npos;
         at = cell.find(kTableSeparator, at)) {
        cell.replace(at, kTableSeparator.size(), "[]");
        at += 2;
    }
    return cell;
}

std::string WriteSeparatedTable(const automation::Array<std::string>& table) {
    std::string text;
    if (!table.isDimensioned()) {
        return text;
    }
    bool first = true;
    const auto add = [&](const std::string& cell) {
        if (!first) {
            text += kTableSeparator;
        }
        first = false;
        text += cell;
    };
    if (table.dimensions() == 1) {
        for (std::int32_t i = table.LBound(1); i <= table.UBound(1); ++i) {
            add(table(i));
        }
        return text;
    }
    for (std::int32_t row = table.LBound(1); row <= table.UBound(1); ++row) {
        for (std::int32_t column = table.LBound(2); column <= table.UBound(2); ++column) {
            add(table(row, column));
        }
    }
    return text;
}

void ReadSeparatedTable(std::string_view text, automation::Array<std::string>& table,
                        const TableCellReader& reader) {
    const auto pieces = automation::Split(text, kTableSeparator);
    const bool twoDimensions = table.dimensions() == 2;
    const std::int32_t rowsFrom = table.LBound(1);
    const std::int32_t rowsTo = table.UBound(1);
    const std::int32_t columnsFrom = twoDimensions ? table.LBound(2) : -1;
    const std::int32_t columnsTo = twoDimensions ? table.UBound(2) : -1;
    std::int32_t k = pieces.isDimensioned() ? pieces.LBound() : 0;
    const std::int32_t last = pieces.isDimensioned() ? pieces.UBound() : -1;
    for (std::int32_t row = rowsFrom; row <= rowsTo; ++row) {
        for (std::int32_t column = columnsFrom; column <= columnsTo; ++column, ++k) {
            if (k > last) {
                automation::raise(automation::err::kSubscriptOutOfRange, "SeparatedTable",
                                  "The stored table has fewer cells than the table");
            }
            const std::string& piece = pieces(k);
            std::string& cell = twoDimensions ? table(row, column) : table(row);
            if (!reader) {
                cell = piece;
            } else if (auto value = reader(row, column, piece)) {
                cell = std::move(*value);
            }
        }
    }
}

}  // namespace testlib
