// How a recorded call shows its arguments: texts in double quotes with CR, LF and '"'
// written as \r, \n and \"; Booleans as True and False.
#pragma once

#include <string>

namespace host::report {

inline std::string textArg(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"') {
            out += "\\\"";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

inline std::string boolText(bool value) {
    return value ? "True" : "False";
}

}  // namespace host::report
