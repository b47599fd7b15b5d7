#!/usr/bin/env bash
# fuzz_run.sh FUZZER WORK FINDINGS ARGS...: one short, repeatable run of a fuzz target over its
# seed corpus, as CI runs it. The run depends on nothing but the code, the corpus and ARGS: the
# work folder starts empty, the corpus is not reloaded on a timer, and addresses are not
# randomised (pointer values steer containers, and so the coverage that guides the mutations).
# The stack's addresses follow the size of the program's arguments and environment, so the
# program runs from a folder of links under names of fixed length, with a fixed environment:
# a clone anywhere, on any machine, runs the same inputs.
# An input that fails the target is named with its bytes, so that the log alone reproduces it.
set -u
fuzzer=$1 work=$2 findings=$3
shift 3
rm -rf "$work" "$findings"
mkdir -p "$work/run" "$findings"
ln -s "$(realpath "$fuzzer")" "$work/run/fuzzer"
ln -s "$(realpath "$findings")" "$work/run/findings"
mkdir "$work/run/found"
args=()
seeds=0
for arg in "$@"; do
    if [[ $arg == -* ]]; then
        args+=("$arg")
    else
        seeds=$((seeds + 1))
        ln -s "$(realpath "$arg")" "$work/run/seeds$seeds"
        args+=("seeds$seeds")
    fi
done
steady=(setarch "$(uname -m)" -R)
if ! "${steady[@]}" true 2>/dev/null; then
    echo "fuzz_run: addresses stay randomised here (setarch -R is refused): the inputs this run reaches may differ from another's" >&2
    steady=()
fi
# The work folder first: libFuzzer adds what it finds to the first folder named.
(cd "$work/run" && exec env -i PATH=/usr/bin:/bin LC_ALL=C "${steady[@]}" ./fuzzer \
    -artifact_prefix=findings/ -reload=0 found "${args[@]}")
status=$?
for input in "$findings"/*; do
    [ -f "$input" ] || continue
    echo "fuzz_run: $(basename "$fuzzer") failed on the input $input ($(stat -c %s "$input") bytes); in base64:"
    base64 -w 76 "$input"
    echo "fuzz_run: to run it alone, decode those lines (base64 -d) into a file and run: $fuzzer FILE"
done
exit "$status"
