#!/usr/bin/env bash
# The built programs and tests find their own libraries relative to themselves ($ORIGIN): a
# copy of bin/ and lib/ loads the copy's, never the build's, and each program starts there; in
# a folder whose name holds a blank and quotes, the command setup suggests reads in a shell.
set -euo pipefail
build=$(cd "$1" && pwd)
t=$(mktemp -d "$build/relocated it's \"q\" \$HOME.XXXXXX")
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

# Preferences that name another template are kept, and setup suggests the command that names
# the copy's own: pasted into a shell, it does.
export OVANT_REGISTRY=$t/registry
cp "$t/lib/Ovant Halvex.mpc" "$t/other.mpc"
"$t/bin/ovant" setup --template "$t/other.mpc" >/dev/null
said=$("$t/bin/ovant" setup)
suggested=${said#*kept; \"}
suggested=${suggested%\" names this one}
[[ $suggested == "ovant setup --template "* ]] || fail "setup suggested no command: $said"
named=$(PATH="$t/bin:$PATH" bash -c "$suggested" 2>&1) ||
    fail "the suggested command does not read in a shell: $suggested: $named"
[[ $named == "Configuration set to $t/lib/Ovant Halvex.mpc" ]] ||
    fail "the suggested command $suggested did: $named"
exit $((failures > 0))
