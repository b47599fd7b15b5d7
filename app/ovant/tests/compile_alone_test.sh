#!/usr/bin/env bash
# Each library header compiled alone once where each source is (cmake/Ovant.cmake, the
# nounity preset that scripts/compile_alone.sh builds): a header that a source of its library
# includes before anything else (comments aside; a quoted name found in the source's folder
# first) is compiled alone by that source and gets no unit of its own; every other header gets
# one. The source first in its unity batch is left out there: the unity build compiles it with
# nothing before it. A header that compiles only after another's includes then fails either
# way.
set -euo pipefail
modules="$(cd "$(dirname "$0")/../../.." && pwd)/cmake"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/include/lib" "$t/src"
cat >"$t/CMakeLists.txt" <<LISTS
cmake_minimum_required(VERSION 3.25)
project(alone CXX)
list(APPEND CMAKE_MODULE_PATH "$modules")
set(OVANT_SYNTAX_ONLY ON)
include(Ovant)
add_library(lib SHARED src/first.cpp src/commented.cpp src/quoted.cpp src/later.cpp
                       src/conditional.cpp)
ovant_target_defaults(lib)
target_include_directories(lib PUBLIC include PRIVATE src)
LISTS
for name in first commented later conditional alone; do
    printf '#pragma once\n#include <string>\ninline std::string %s() { return "%s"; }\n' \
        "$name" "$name" >"$t/include/lib/$name.h"
done
printf '#pragma once\n#include <string>\ninline std::string quoted() { return "q"; }\n' >"$t/src/quoted.h"
printf '#include "lib/first.h"\n' >"$t/src/first.cpp"
printf '// The first include\n/* after comments,\n   of two kinds */\n#include <lib/commented.h>\n' \
    >"$t/src/commented.cpp"
printf '#include "quoted.h"\n' >"$t/src/quoted.cpp"
printf '#include <string>\n#include "lib/later.h"\n' >"$t/src/later.cpp"
printf '#if 1\n#include "lib/conditional.h"\n#endif\n' >"$t/src/conditional.cpp"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake -S "$t" -B "$t/build" -G Ninja -DOVANT_UNITY=OFF >"$t/log" 2>&1 || { cat "$t/log" >&2; exit 1; }
units=$(cd "$t/build/headers" 2>/dev/null && ls)
[[ $units == $'include_lib_alone_h.cpp\ninclude_lib_conditional_h.cpp\ninclude_lib_later_h.cpp' ]] ||
    fail "the header units are not those of the headers no source includes first: $units"
ninja -C "$t/build" all headers >"$t/log" 2>&1 || { cat "$t/log" >&2; exit 1; }
if ninja -C "$t/build" -t targets all | grep -q 'first\.cpp\.o'; then
    fail "the source first in its unity batch is compiled alone again"
fi
cmake -S "$t" -B "$t/unity" -G Ninja -DOVANT_UNITY=ON >"$t/log" 2>&1 || { cat "$t/log" >&2; exit 1; }

# Each header now leans on <string> that it no longer includes: the source that includes it
# first fails for it, or its own unit does.
for header in "$t"/include/lib/*.h "$t/src/quoted.h"; do
    sed -i '/#include <string>/d' "$header"
done
failed=$(ninja -C "$t/build" -k 0 all headers 2>&1 | sed -n 's|^FAILED: .*/\([^ /]*\) *$|\1|p' | sort) || true
expected="commented.cpp.o
conditional.cpp.o
include_lib_alone_h.cpp.o
include_lib_conditional_h.cpp.o
include_lib_later_h.cpp.o
quoted.cpp.o"
[[ $failed == "$expected" ]] || fail "headers that lean on another's include were let through: failed $failed"
# The unity build compiles the source it left out first in its unit, and so fails for its header.
unity=$(ninja -C "$t/unity" -k 0 all 2>&1) && fail "the unity build let first.h through"
first_error=$(grep -m1 'error:' <<<"$unity") || true
[[ $first_error == *"include/lib/first.h:"* ]] || fail "the unity build did not fail for first.h: $unity"

# Test sources that begin with the compiler's own headers, up to GoogleTest's or GoogleMock's,
# read those precompiled; one that includes a header of ours or defines anything first, or that
# never includes the framework, reads it as written, and so fails where it leans on another's.
f=$t/framework
mkdir -p "$f"
cat >"$f/CMakeLists.txt" <<LISTS
cmake_minimum_required(VERSION 3.25)
project(framework CXX)
list(APPEND CMAKE_MODULE_PATH "$modules")
set(OVANT_SYNTAX_ONLY ON)
set(OVANT_TESTS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
foreach(_rule CREATE_SHARED_LIBRARY LINK_EXECUTABLE ARCHIVE_CREATE ARCHIVE_APPEND ARCHIVE_FINISH)
    set(CMAKE_CXX_\${_rule} "<CMAKE_COMMAND> -E touch <TARGET>")
endforeach()
add_compile_options(-fsyntax-only)
include(Ovant)
find_package(GTest REQUIRED)
ovant_precompile_test_framework()
add_library(ovant_test_main INTERFACE)
ovant_add_tests(framework_tests LABEL framework
                SOURCES first.cpp plain.cpp mocked.cpp fixtured.cpp bare.cpp defined.cpp)
LISTS
printf '#include <gtest/gtest.h>\nTEST(First, Runs) {}\n' >"$f/first.cpp"
printf '// a test\n#include <string>\n\n#include <gtest/gtest.h>\nTEST(Plain, Reads) { EXPECT_EQ(std::string("a"), "a"); }\n' \
    >"$f/plain.cpp"
printf '#include <gmock/gmock.h>\n#include <gtest/gtest.h>\nTEST(Mocked, Matches) { EXPECT_THAT(1, ::testing::Eq(1)); }\n' \
    >"$f/mocked.cpp"
printf '#pragma once\nclass Fixture : public ::testing::Test {};\n' >"$f/fixture.h"
printf '#include "fixture.h"\n#include <gtest/gtest.h>\nTEST_F(Fixture, Runs) {}\n' >"$f/fixtured.cpp"
printf 'TEST(Bare, Runs) {}\n' >"$f/bare.cpp"
printf '#define GTEST_DONT_DEFINE_TEST 1\n#include <gtest/gtest.h>\nGTEST_TEST(Defined, Runs) {}\n' \
    >"$f/defined.cpp"
cmake -S "$f" -B "$f/build" -G Ninja -DOVANT_UNITY=OFF -DCMAKE_CXX_COMPILER=clang++ >"$t/log" 2>&1 ||
    { cat "$t/log" >&2; exit 1; }
for source in plain:gtest mocked:gmock fixtured: bare: defined:; do
    name=${source%%:*} framework=${source#*:}
    read=$(ninja -C "$f/build" -t commands "CMakeFiles/framework_tests.dir/$name.cpp.o" | tail -n 1 |
        sed -n 's|.* -include-pch [^ ]*/test_framework/\([a-z]*\)-pie\.pch .*|\1|p')
    [[ $read == "$framework" ]] || fail "$name.cpp reads the precompiled '${read}', not '${framework}'"
done
failed=$(ninja -C "$f/build" -k 0 all 2>&1 | sed -n 's|^FAILED: .*/\([^ /]*\) *$|\1|p' | sort) || true
[[ $failed == $'bare.cpp.o\nfixtured.cpp.o' ]] ||
    fail "test sources that lean on another's include of the framework were let through: failed $failed"

((failures == 0)) && echo "each header compiled alone: by the source that includes it first, or by its own unit"
exit $((failures > 0))
