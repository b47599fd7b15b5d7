#!/usr/bin/env bash
# The galleries' command lines, without a display: --help is printed (exit code 0), a folder
# name that is empty or reads as an option is refused (exit code 2), and nothing is drawn or
# made anywhere by either. Drawn offscreen, a folder whose parent is missing is refused by the
# one maker of the system's folders (exit code 1), and nothing is made. $1: the folder of the built galleries; then the galleries this build
# makes, each of which must be there.
set -euo pipefail
bin=$(cd "$1" && pwd)
shift
t=$(mktemp -d)
run=$(mktemp -d)
trap 'rm -rf "$t" "$run"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# arguments (shell words) | exit code | the first line said (out for 0, err otherwise)
cases=(
    "--help|0|usage: PROGRAM FOLDER"
    "-h|0|usage: PROGRAM FOLDER"
    "''|2|PROGRAM: the folder's name is empty: name the folder the pictures go in"
    "--bogus|2|PROGRAM: unknown option --bogus (a folder whose name starts with - is named ./--bogus)"
    "a b|2|PROGRAM: it takes one folder"
    "|2|PROGRAM: it takes one folder"
)
for program in "$@"; do
    [[ -x $bin/$program ]] || { fail "$bin/$program is not built"; continue; }
    for case in "${cases[@]}"; do
        IFS='|' read -r args expected said <<<"$case"
        said=${said//PROGRAM/$program}
        code=0
        (cd "$t" && eval "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '$bin/$program' $args" \
            >"$t.out" 2>"$t.err") || code=$?
        [[ $code == "$expected" ]] || fail "$program $args: exit code $code, not $expected: $(cat "$t.err")"
        first=$(head -1 "$t.$( ((expected == 0)) && echo out || echo err)")
        [[ $first == "$said" ]] || fail "$program $args: said \"$first\", not \"$said\""
        [[ -z $(ls -A "$t") ]] || fail "$program $args: made $(ls -A "$t")"
        rm -rf "${t:?}"/* "${t:?}"/.[!.]* 2>/dev/null || true
    done
done
for program in "$@"; do
    [[ -x $bin/$program ]] || continue
    code=0
    (cd "$t" && env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$run" "$bin/$program" g/a/b/c \
        >"$t.out" 2>"$t.err") || code=$?
    [[ $code == 1 ]] || fail "$program g/a/b/c: exit code $code, not 1: $(cat "$t.err")"
    said="$program: cannot make the pictures' folder g/a/b/c: the folder g/a/b does not exist: name a folder of your own that exists"
    grep -qxF "$said" "$t.err" || fail "$program g/a/b/c: did not say \"$said\": $(cat "$t.err")"
    [[ -z $(ls -A "$t") ]] || fail "$program g/a/b/c: made $(ls -A "$t")"
    rm -rf "${t:?}"/* 2>/dev/null || true
done
rm -f "$t.out" "$t.err"
[ "$failures" -eq 0 ] && echo "the galleries' command lines: every case as expected"
exit "$failures"
