#!/usr/bin/env bash
# The built programs and tests find their own libraries relative to themselves ($ORIGIN): a
# copy of bin/ and lib/ loads the copy's, never the build's, and each program starts there.
set -euo pipefail
build=$(cd "$1" && pwd)
t=$(mktemp -d "$build/relocated.XXXXXX")
trap 'rm -rf "$t"' EXIT
cp -al "$build/bin" "$build/lib" "$t/"  # hard links: the same files, another place

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for file in "$t"/bin/* "$t"/lib/*.so; do
    [[ -f $file && -x $file || $file == *.so ]] || continue
    head -c 4 "$file" | grep -q ELF || continue
    runpath=$(readelf -d "$file" | grep -E 'RUNPATH|RPATH' || true)
    if grep -qF "$build" <<<"$runpath"; then
        fail "$(basename "$file") names the build's folder: $runpath"
    fi
    if ldd "$file" 2>&1 | grep -F "$build/lib" >/dev/null; then
        fail "$(basename "$file") loads a library of the build, not of its copy"
    fi
    if ldd "$file" 2>&1 | grep -q "not found"; then
        fail "$(basename "$file") misses a library: $(ldd "$file" | grep 'not found')"
    fi
done
for program in ovant halvex-sim nrdiag ovant-trace; do
    "$t/bin/$program" --help >/dev/null 2>&1 || fail "the copy's $program does not start"
done
exit $((failures > 0))
