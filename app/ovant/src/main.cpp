#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include <platform/standard_streams.h>

#include "Ovant.h"

int main(int argc, char** argv) {
    // Before anything opens a file: a closed standard descriptor is no file's to take.
    platform::openClosedStandardDescriptors();
    // A write past the file-size limit fails with EFBIG, as a full disk does, and is told;
    // the signal would end the program without a word and lose what it was saving.
    ::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return ovant::runCommand(args, std::cout, std::cerr);
}
