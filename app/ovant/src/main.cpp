#include <iostream>
#include <string>
#include <vector>

#include "Ovant.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return ovant::runCommand(args, std::cout, std::cerr);
}
