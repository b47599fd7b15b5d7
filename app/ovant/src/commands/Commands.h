// The commands of `ovant`, one file each. Each returns its exit code; an error that ends it
// is thrown (CommandError, automation::Error).
#pragma once

#include <ostream>

#include "CommandLine.h"

namespace ovant {

int listTests(const Options& options, std::ostream& out, std::ostream& err);
int configure(const Options& options, std::ostream& out, std::ostream& err);
int run(const Options& options, std::ostream& out, std::ostream& err);
int report(const Options& options, std::ostream& out, std::ostream& err);
int setup(const Options& options, std::ostream& out);
int preferences(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace ovant
