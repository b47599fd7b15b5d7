// The column format of a report table: one column spec per column, joined by "|", optionally
// ended by ";". A spec is marks followed by a width in twips ("<+560", ">+1376", ">+!504!");
// a spec without a width takes an equal share of what the other columns leave of the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::report {

enum class Align { Left, Right, Centre };

struct ColumnSpec {
    Align align = Align::Left;
    bool wrap = false;  // "+": the cell wraps inside its column; otherwise it may run on
                        // over empty cells to its right before it wraps
    bool gap = false;   // "!": a gap column; accepted, laid out like any other
    std::optional<std::int32_t> width;
};

// Widths above this (about 700 inches) are refused as malformed.
inline constexpr std::int32_t kMaxColumnWidth = 1'000'000;
inline constexpr std::size_t kMaxColumns = 256;

struct ColumnFormat {
    std::vector<ColumnSpec> columns;
    // Empty for a well-formed format; else what is wrong and where, for the error message.
    std::string problem;

    bool ok() const { return problem.empty(); }
};

ColumnFormat parseColumnFormat(std::string_view text);

}  // namespace host::report
