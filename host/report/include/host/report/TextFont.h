// The font of a piece of report text.
#pragma once

#include <string>

namespace host::report {

struct TextFont {
    std::string family;
    double size = 10;  // points
    bool bold = false;
    bool italic = false;

    bool operator==(const TextFont&) const = default;
};

}  // namespace host::report
