#!/usr/bin/env bash
# cmake/number_locale_check.sh: on a made-up tree it names each read or write of a number
# through a locale in product code, and nothing else (integer formats, the system's own
# conversions, the classic locale, comments, tests, test support); then the project's own
# product code has none. With the compiler given (CXX), std::to_string of a floating value is
# refused by it under the rule every product source is compiled with, and of a whole number not.
#
# usage: number_locale_check_test.sh [CXX]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
check="$root/cmake/number_locale_check.sh"
compiler=${1:-}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/lib/src" "$tree/lib/tests" "$tree/lib/testing"
cat >"$tree/lib/src/bad.cpp" <<'CODE'
double a(const char* t) { return std::strtod(t, nullptr); }
float b(const char* t) { return strtof(t, nullptr); }
double c(const char* t) { return atof(t); }
double d(const std::string& t) { return std::stod(t); }
void e(char* out, double v) { std::snprintf(out, 32, "%g", v); }
void f(double v) {
    std::printf("kVp %s and %.2f\n",
                "x", v);
}
void g(const char* t, float* v) { std::sscanf(t, "%f", v); }
void h(const char* format, double v) { std::printf(format, v); }
void i(char* out, const std::string& format, double v) {
    std::snprintf(out, 32, format.c_str(), v);
}
void j(double v) { std::fprintf(stderr, "%-8.3Lf", v); }
void k(std::ostream& out) { out.imbue(std::locale("")); }
void l(std::ostringstream& out, const std::locale& theirs) { out.imbue(theirs); }
const std::locale german("de_DE.UTF-8");
void m() { std::locale::global(std::locale::classic()); }
void n(char* out, double v) { std::snprintf(out, 32, v > 1 ? "%g" : "%d", v); }
CODE
cat >"$tree/lib/src/good.cpp" <<'CODE'
// strtod would stop at the comma; printf("%g") writes one: the system's own conversions.
/* atof("2,5"), out.imbue(std::locale("")) */
void a(char* out, unsigned v) { std::snprintf(out, 16, "NR_%08u", v); }
void b(char* out, int e) { std::snprintf(out, 16, "%c%02d", e >= 0 ? '+' : '-', e); }
std::string c(int v) { return std::to_string(v) + "%"; }
double d(std::string_view t) { return automation::Val(t); }
void e() { std::printf("%s: %d%%\n", "done", 5); }
long f(const char* t) { return std::strtol(t, nullptr, 10); }
void g(std::uint64_t v) { std::printf("%" PRIu64 " bytes, %s\n", v, "http://x/y"); }
void h(std::ostream& out) { out.imbue(std::locale::classic()); }
void i(std::ostream& out) { out.imbue(std::locale("C")); }
void j(char* out, unsigned id) { std::snprintf(out, 16, "NR_%08u", id % 100'000'000); }
void k() { std::fprintf(stderr, "it said \"%s\", (%c)\n", "a, b", ')'); }
CODE
cp "$tree/lib/src/bad.cpp" "$tree/lib/tests/bad_test.cpp"
cp "$tree/lib/src/bad.cpp" "$tree/lib/testing/Fixture.cpp"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

code=0
said=$(bash "$check" "$tree" 2>/dev/null) || code=$?
[ "$code" -eq 1 ] || fail "a tree with such calls: exit code $code, not 1"
expected="lib/src/bad.cpp:1: a number read through the C locale
lib/src/bad.cpp:2: a number read through the C locale
lib/src/bad.cpp:3: a number read through the C locale
lib/src/bad.cpp:4: a number read through the C locale
lib/src/bad.cpp:5: a floating conversion of the C locale
lib/src/bad.cpp:7: a floating conversion of the C locale
lib/src/bad.cpp:10: a floating conversion of the C locale
lib/src/bad.cpp:11: a format that is no literal (what it converts cannot be seen)
lib/src/bad.cpp:13: a format that is no literal (what it converts cannot be seen)
lib/src/bad.cpp:15: a floating conversion of the C locale
lib/src/bad.cpp:16: a stream imbued with a locale other than the classic one
lib/src/bad.cpp:16: a locale made from a name (its numbers follow its settings)
lib/src/bad.cpp:17: a stream imbued with a locale other than the classic one
lib/src/bad.cpp:18: a locale made from a name (its numbers follow its settings)
lib/src/bad.cpp:19: the global C++ locale changed (every stream made later follows it)
lib/src/bad.cpp:20: a format that is no literal (what it converts cannot be seen)"
[ "$said" = "$expected" ] || fail "named:
$said"

rm "$tree/lib/src/bad.cpp"
code=0
said=$(bash "$check" "$tree" 2>&1) || code=$?
[ "$code" -eq 0 ] && [ -z "$said" ] || fail "a tree without them: exit code $code: $said"

code=0
said=$(bash "$check" "$root" 2>&1) || code=$?
[ "$code" -eq 0 ] || fail "the project's product code: $said"

# The compiler's refusal, under the options every product source is compiled with.
if [ -n "$compiler" ]; then
    rules=(-std=c++20 -fsyntax-only -include "$root/cmake/locale_free_numbers.h"
           -Werror=deprecated-declarations -x c++)
    floating='#include <string>
std::string a(double v) { return std::to_string(v); }
std::string b(float v) { return "kVp " + std::to_string(v * 2); }'
    whole='#include <cmath>
#include <string>
std::string a(double v) { return std::to_string(std::lround(v)) + std::to_string(3u); }'
    code=0
    said=$("$compiler" "${rules[@]}" - <<<"$floating" 2>&1) || code=$?
    [ "$code" -ne 0 ] || fail "the compiler took std::to_string of a floating value"
    [ "$(grep -c "is deprecated: writes through the C library's locale" <<<"$said")" -eq 2 ] ||
        fail "the compiler's words for std::to_string of a floating value: $said"
    code=0
    said=$("$compiler" "${rules[@]}" - <<<"$whole" 2>&1) || code=$?
    [ "$code" -eq 0 ] || fail "the compiler refused std::to_string of a whole number: $said"
fi

[ "$failures" -eq 0 ] && echo "number_locale_check.sh: every case as expected"
exit "$failures"
