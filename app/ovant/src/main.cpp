#include <iostream>
#include <string>
#include <vector>

#include <platform/standard_streams.h>

#include "Ovant.h"

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard descriptor is no file's to take, and
    // a closed reader or a file-size limit fails a write that is told.
    platform::startProgram();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return ovant::runCommand(args, std::cout, std::cerr);
}
