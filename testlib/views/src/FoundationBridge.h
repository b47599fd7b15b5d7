// The foundation procedures this folder calls, reached through one place.
#pragma once
#include <string>
#include <string_view>

namespace testlib::views {

// The leading number of a text, "," read as "." and "%" ignored; 0 when there is none.
double parseInvariantNumber(std::string_view text);
// One line to the trace viewer, when one listens.
void traceLine(const std::string& line);

}  // namespace testlib::views
