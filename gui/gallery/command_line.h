// The galleries' one command line: the folder the pictures go in, or --help. Read before any
// window system is asked, so that the help needs no display.
#pragma once

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace gallery {

// The exit code when the program ends here (help given, or a command line refused); nothing
// when the folder argv[1] is to be drawn into.
inline std::optional<int> readCommandLine(const std::string& program, const std::string& what,
                                          int argc, char** argv) {
    const std::string usage = "usage: " + program + " FOLDER\n";
    const std::string arg = argc == 2 ? argv[1] : "";
    if (argc == 2 && (arg == "--help" || arg == "-h")) {
        std::cout << usage << what << "\n";
        std::cout.flush();
        if (!std::cout) {
            std::cerr << program << ": cannot write the help to the standard output\n";
            return 1;
        }
        return 0;
    }
    std::string refused;
    if (argc != 2) {
        refused = "it takes one folder";
    } else if (arg.empty()) {
        refused = "the folder's name is empty: name the folder the pictures go in";
    } else if (arg.front() == '-') {
        refused =
            "unknown option " + arg + " (a folder whose name starts with - is named ./" + arg + ")";
    }
    if (refused.empty()) {
        return std::nullopt;
    }
    std::cerr << program << ": " << refused << "\n" << usage;
    return 2;
}

}  // namespace gallery
