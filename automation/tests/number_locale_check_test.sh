#!/usr/bin/env bash
# cmake/number_locale_check.sh: on a made-up tree it names each read or write of a number
# through the C library's locale in product code, and nothing else (integer formats, the
# system's own conversions, comments, tests); then the project's own product code has none.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
check="$root/cmake/number_locale_check.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/lib/src" "$tree/lib/tests"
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
std::string h(double v) { return std::to_string(v / 1000.0); }
std::string i(float v) { return std::to_string(static_cast<double>(v)); }
void j(double v) { std::fprintf(stderr, "%-8.3Lf", v); }
CODE
cat >"$tree/lib/src/good.cpp" <<'CODE'
// strtod would stop at the comma; printf("%g") writes one: the system's own conversions.
/* atof("2,5") */
void a(char* out, unsigned v) { std::snprintf(out, 16, "NR_%08u", v); }
void b(char* out, int e) { std::snprintf(out, 16, "%c%02d", e >= 0 ? '+' : '-', e); }
std::string c(int v) { return std::to_string(v) + "%"; }
double d(std::string_view t) { return automation::Val(t); }
void e() { std::printf("%s: %d%%\n", "done", 5); }
long f(const char* t) { return std::strtol(t, nullptr, 10); }
CODE
cp "$tree/lib/src/bad.cpp" "$tree/lib/tests/bad_test.cpp"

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
lib/src/bad.cpp:11: std::to_string of a floating value (written through the C locale)
lib/src/bad.cpp:12: std::to_string of a floating value (written through the C locale)
lib/src/bad.cpp:13: a floating conversion of the C locale"
[ "$said" = "$expected" ] || fail "named: $said"

rm "$tree/lib/src/bad.cpp"
code=0
said=$(bash "$check" "$tree" 2>&1) || code=$?
[ "$code" -eq 0 ] && [ -z "$said" ] || fail "a tree without them: exit code $code: $said"

code=0
said=$(bash "$check" "$root" 2>&1) || code=$?
[ "$code" -eq 0 ] || fail "the project's product code: $said"

[ "$failures" -eq 0 ] && echo "number_locale_check.sh: every case as expected"
exit "$failures"
