#!/usr/bin/env bash
# The build in a folder whose path holds a single quote (cmake/DepfilePaths.cmake): a second
# build has nothing to do, and a changed header rebuilds what includes it. Ninja's reader of
# dependency files would split every path at the quote, find none of the pieces and rebuild
# every object each time.
set -euo pipefail
modules="$(cd "$(dirname "$0")/../../.." && pwd)/cmake"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
source="$t/o'brien's checkout"
mkdir -p "$source/include"
cat >"$source/CMakeLists.txt" <<LISTS
cmake_minimum_required(VERSION 3.20)
project(quoted C CXX)
list(APPEND CMAKE_MODULE_PATH "$modules")
include(DepfilePaths)
ovant_compiler_launcher()
add_executable(quoted main.cpp)
target_include_directories(quoted PRIVATE include)
LISTS
echo 'inline int answer() { return 0; }' >"$source/include/answer.h"
printf '#include "answer.h"\nint main() { return answer(); }\n' >"$source/main.cpp"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake -S "$source" -B "$source/build" -G Ninja >"$t/log" 2>&1 || { cat "$t/log" >&2; exit 1; }
ninja -C "$source/build" >"$t/log" 2>&1 || { cat "$t/log" >&2; exit 1; }
again=$(ninja -C "$source/build" -n -d explain 2>&1)
grep -q "no work to do" <<<"$again" || fail "the second build rebuilds: $again"
touch "$source/include/answer.h"
changed=$(ninja -C "$source/build" -n 2>&1)
grep -q "Building CXX object CMakeFiles/quoted.dir/main.cpp.o" <<<"$changed" ||
    fail "a changed header rebuilds nothing: $changed"
((failures == 0)) && echo "a path with a quote: nothing rebuilt twice, a changed header rebuilt"
exit $((failures > 0))
