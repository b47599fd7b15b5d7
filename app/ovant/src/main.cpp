#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "Ovant.h"

int main(int argc, char** argv) {
    // A write past the file-size limit fails with EFBIG, as a full disk does, and is told;
    // the signal would end the program without a word and lose what it was saving.
    ::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return ovant::runCommand(args, std::cout, std::cerr);
}
