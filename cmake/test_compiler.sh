#!/usr/bin/env bash
# The compiler launcher of test code in a build whose own compiler is another
# (cmake/Ovant.cmake): runs the words before "--" (the compiler cache, if any, and the
# tests' compiler) with the compile's arguments, leaving out the build's compiler that
# follows "--".
set -euo pipefail
command=()
while [[ $1 != -- ]]; do
    command+=("$1")
    shift
done
shift 2
exec "${command[@]}" "$@"
