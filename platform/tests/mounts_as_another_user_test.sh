#!/usr/bin/env bash
# The cases that mount a file system, run as a user who may mount none (nobody, from root):
# every one is skipped by the test framework with why, none passes unchecked, and the program
# passes. Skipped (exit code 77) unless run as root, which alone can become another user.
#
# usage: mounts_as_another_user_test.sh PLATFORM_TESTS
set -euo pipefail
tests=$(realpath "${1:?usage: mounts_as_another_user_test.sh PLATFORM_TESTS}")
if [ "$(id -u)" -ne 0 ]; then
    echo "running the cases as another user needs root"
    exit 77
fi
# A copy of the program and its libraries that nobody may read, in a folder of nobody's own.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
mkdir -p "$copy/bin" "$copy/lib" "$copy/tmp"
cp "$tests" "$copy/bin/"
libraries=$(dirname "$(dirname "$tests")")/lib
for library in $(ldd "$tests" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }'); do
    library=$(realpath "$library")
    [[ $library == "$libraries"/* ]] && cp "$library" "$copy/lib/"
done
chown -R 65534:65534 "$copy"
chmod 755 "$copy"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
mounting='Each/*FileSystems.*:SaveKeeps.AFileOfOverlays*'
listed=$("$tests" --gtest_list_tests --gtest_filter="$mounting" | grep -c '^  ' || true)
code=0
said=$(cd "$copy/tmp" && setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$copy/tmp" TMPDIR="$copy/tmp" "$copy/bin/$(basename "$tests")" \
    --gtest_filter="$mounting" 2>&1) || code=$?
[ "$code" -eq 0 ] || fail "exit code $code: $said"
cases=$(grep -c '^\[ RUN      \]' <<<"$said" || true)
skipped=$(grep -c '^\[  SKIPPED \] .* ([0-9]* ms)$' <<<"$said" || true)
[ "$listed" -gt 0 ] && [ "$cases" -eq "$listed" ] ||
    fail "$cases cases ran, not the $listed that mount a file system: $said"
[ "$skipped" -eq "$cases" ] || fail "$skipped of $cases cases skipped: $said"
grep -q '^\[       OK \]' <<<"$said" && fail "a case passed that could not mount: $said"
# Each says why, after the framework's "Skipped" line.
whys=$(grep -A1 ': Skipped$' <<<"$said" | grep -cE 'needs root|cannot be opened by uid 65534' || true)
[ "$whys" -eq "$cases" ] || fail "$whys of $cases cases say why: $said"

[ "$failures" -eq 0 ] && echo "the mounting cases as nobody: each of $cases skipped with why"
exit "$failures"
