#!/usr/bin/env bash
# Builds the system and runs the whole test suite: the plain build, the address and
# undefined-behaviour sanitizer build, the thread sanitizer build of the threaded layers,
# and a short run of every fuzz target. Each build makes only what its tests run.
# Started by another shell (sh scripts/test.sh, zsh): the same under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

script=test.sh
usage="usage: bash scripts/test.sh"
help="Builds the system and runs the whole test suite: the plain build, the address
and undefined-behaviour sanitizer build, the thread sanitizer build of the
threaded layers, and a short run of every fuzz target (about an hour on 2 busy
cores the first time). It first installs the packages the build needs
(scripts/setup.sh).

$usage

Options:
  -h, --help        this text

Settings:
  OVANT_BUILD_JOBS  how many jobs build, and (three for each, as far as other
                    work leaves cores idle) run the tests: a whole number from 1
                    to 4096 (on a machine shared with other work); unset, every
                    core the process may keep busy

Exit codes:
  0  every build and every test passed
  1  a build or a test failed (the failing one is named above)
  2  a command line that does not read"
source "$root/scripts/command_line.sh"
help_or_nothing "$@"
source scripts/cores.sh
source scripts/build_folder.sh
# The output ends with the tests skipped, each with why (scripts/skipped_tests.sh).
source scripts/skipped_tests.sh

# What stops a build is told before anything is installed or built. OVANT_BUILD_JOBS=N builds
# with N jobs, as for run.sh, and runs the tests by it too.
for preset in default asan tsan; do
    refuse_foreign_build_folder "$root/build/$preset" "$preset"
done
refuse_unwritable_build_places
jobs=$(build_jobs) || exit 1

bash scripts/setup.sh
# Most cases wait on real time (the simulator's exposures, radio scans, the programs they
# start): with three test processes per core the cores stay busy. More starve the cases that
# wait on the simulator, as on a machine whose quota allows fewer cores than it shows, or
# whose other cores other work keeps busy: the cores are those left idle when the tests
# start, after the build. The fuzz targets compute throughout and get one each.
test_jobs() {
    echo $(($(idle_cores "$jobs") * 3))
}
# The sanitizers' cases spend most of their processor time starting and ending programs (page
# faults, the loader), which contend with one another in the kernel: at three a core the same
# cases took 15 % more processor time than at one and a half, on 2 cores. Fewer run side by
# side; the time they leave idle goes to the build beside them.
sanitizer_test_jobs() {
    echo $((($(idle_cores "$jobs") * 3 + 1) / 2))
}
# Compiled objects are shared between presets and clones of the repository.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
# Each build folder alone while it builds, then shared while its tests run its programs (a
# run.sh of them meanwhile may run; one that would build there is refused).
run_preset() {
    local preset=$1; shift
    echo "=== $preset build"
    mkdir -p "build/$preset"
    lock_build_folder "build/$preset" build
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" "$@"
    share_build_folder "build/$preset"
}

# The next preset is built beside the tests of the one before: they mostly wait on the
# simulator's time and leave cores idle, which the build takes at a lower priority, so the
# tests' waits stay as they are. Its output is kept in build/<preset>-build.log and shown when
# it is waited for; the script ends it if it ends first.
beside=
beside_preset=
build_beside() {
    beside_preset=$1
    mkdir -p build
    (
        renice -n 10 -p "$BASHPID" >/dev/null 2>&1 || true
        run_preset "$@"
    ) >"build/$beside_preset-build.log" 2>&1 &
    beside=$!
}
# Waits for the build begun beside, shows what it wrote, and holds its folder for its tests.
await_build() {
    local code=0
    wait "$beside" || code=$?
    beside=
    cat "build/$beside_preset-build.log"
    if ((code != 0)); then
        echo "=== the $beside_preset build failed (its output above)"
        exit 1
    fi
    lock_build_folder "build/$beside_preset" run
}
# The build begun beside and every process under it (cmake, ninja, the compilers).
end_beside() {
    [[ -n $beside ]] || return 0
    local pids=("$beside") i=0 child
    while ((i < ${#pids[@]})); do
        for child in $(ps -o pid= --ppid "${pids[i]}" 2>/dev/null); do
            pids+=("$child")
        done
        i=$((i + 1))
    done
    kill -- "${pids[@]}" 2>/dev/null || true
}
trap 'end_beside; list_skipped' EXIT

run_preset default --target tests
default_test_jobs=$(test_jobs)
# One build serves the address and undefined-behaviour sanitizers and the fuzz targets: clang,
# its libraries carrying the fuzzers' coverage.
build_beside asan --target tests fuzzers
ctest --test-dir build/default -j "$default_test_jobs" --output-on-failure
await_build

asan_test_jobs=$(sanitizer_test_jobs)
# The thread sanitizer runs the threaded layers and the instrument library, which drives the
# protocol library's threads in the process; only their tests are built.
build_beside tsan --target tests.platform tests.protocol tests.devices tests.instrument
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan -j "$asan_test_jobs" --output-on-failure -LE fuzz
await_build
ctest --test-dir build/asan -j "$(idle_cores "$jobs")" --output-on-failure -L fuzz

TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build/tsan -j "$(test_jobs)" --output-on-failure -L 'platform|protocol|devices|instrument'
