#!/usr/bin/env bash
# An X program that is installed and does not start fails every X case, naming it and what it
# said, never skipping or passing one: a stand-in Xvfb that exits with 1, then a stand-in
# openbox that does, each found first on PATH, as the X tests find their programs. A stand-in
# xdotool that exits with 1 fails a case that clicks, naming xdotool, within a bounded time.
#
# usage: x_server_fails_test.sh X_TESTS CLICKING_TESTS   (programs of X cases, x_fixture.cpp's;
#        CLICKING_TESTS holds XDisplayTest.EveryWindowComesUpInTheMiddleWithTheKeysRoundAfterRound)
set -euo pipefail
usage="usage: x_server_fails_test.sh X_TESTS CLICKING_TESTS"
tests=${1:?$usage}
clicking=${2:?$usage}
standins=$(mktemp -d)
trap 'rm -rf "$standins"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
for program in Xvfb openbox; do
    rm -f "$standins"/*
    printf '#!/bin/sh\necho "the stand-in %s does not start" >&2\nexit 1\n' "$program" \
        >"$standins/$program"
    chmod 755 "$standins/$program"
    code=0
    said=$(PATH="$standins:$PATH" "$tests" 2>&1) || code=$?
    [ "$code" -ne 0 ] || fail "$program exiting with 1: the X cases passed"
    cases=$(grep -c '^\[ RUN      \]' <<<"$said" || true)
    failed=$(grep -c '^\[  FAILED  \] .* ([0-9]* ms)$' <<<"$said" || true)
    [ "$cases" -gt 0 ] && [ "$failed" -eq "$cases" ] ||
        fail "$program exiting with 1: $failed of $cases cases failed: $said"
    grep -qE '^\[       OK \]|^\[  SKIPPED \]' <<<"$said" &&
        fail "$program exiting with 1: a case passed or was skipped: $said"
    case $program in
        Xvfb) words="$standins/Xvfb ended before it gave a display: exit code 1; it said: the stand-in Xvfb does not start" ;;
        openbox) words="$standins/openbox did not start on :[0-9]*: it ended with exit code 1; it said: the stand-in openbox does not start" ;;
    esac
    named=$(grep -c "Which is: \"$words" <<<"$said" || true)
    [ "$named" -eq "$cases" ] || fail "$program exiting with 1: $named of $cases cases name it: $said"
done

rm -f "$standins"/*
printf '#!/bin/sh\necho "the stand-in xdotool does not run" >&2\nexit 1\n' >"$standins/xdotool"
chmod 755 "$standins/xdotool"
clicks=XDisplayTest.EveryWindowComesUpInTheMiddleWithTheKeysRoundAfterRound
code=0
said=$(PATH="$standins:$PATH" timeout 120 "$clicking" --gtest_filter="$clicks" 2>&1) || code=$?
[ "$code" -ne 124 ] || fail "xdotool exiting with 1: $clicks did not end within 120 s: $said"
[ "$code" -ne 0 ] || fail "xdotool exiting with 1: $clicks passed: $said"
grep -q "^\[  FAILED  \] $clicks ([0-9]* ms)\$" <<<"$said" ||
    fail "xdotool exiting with 1: $clicks did not fail: $said"
grep -q "xdotool mousemove .* failed (exit code 1)" <<<"$said" ||
    fail "xdotool exiting with 1: the failure does not name xdotool: $said"

[ "$failures" -eq 0 ] &&
    echo "an X program that does not start or run: the X cases failed naming it"
exit "$failures"
