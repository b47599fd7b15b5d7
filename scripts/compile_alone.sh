#!/usr/bin/env bash
# Compiles each source and library header of the product alone (the libraries, programs and
# benchmarks; not the tests' own code), for its syntax and declarations only (the nounity
# preset: no code is generated, nothing links): a source that leans on what another source of
# its unity batch included fails here, as it would in a build with -DOVANT_UNITY=OFF, and so
# does a header that compiles only after another's includes. The tests' own sources are left
# out: they are only ever built by this project's own test builds, and they were a third of the
# check's time. CI runs it beside the test suite.
# Started by another shell (sh scripts/compile_alone.sh, zsh): the same under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

script=compile_alone.sh
usage="usage: bash scripts/compile_alone.sh"
help="Compiles each source and library header of the product alone (not the
tests' own code), for its syntax and declarations only (the nounity preset, in
build/nounity: nothing is generated or linked), so that a source that leans on
what another source of its unity batch included fails, and a header that
compiles only after another's includes. CI runs it beside scripts/test.sh. It
installs the packages the build needs first (scripts/setup.sh).

$usage

Options:
  -h, --help        this text

Settings:
  OVANT_BUILD_JOBS  how many jobs compile: a whole number from 1 to 4096; unset,
                    every core the process may keep busy

Exit codes:
  0  every source and header compiled alone
  1  a source or header did not (named above)
  2  a command line that does not read"
source "$root/scripts/command_line.sh"
help_or_nothing "$@"
source scripts/cores.sh
source scripts/build_folder.sh

refuse_foreign_build_folder "$root/build/nounity" nounity
refuse_unwritable_build_places
jobs=$(build_jobs) || exit 1
bash scripts/setup.sh

export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
mkdir -p build/nounity
lock_build_folder build/nounity build
cmake --preset nounity >/dev/null
# Every source of the product, and each library header that no source of its library includes
# first (the headers target); nothing links (each library and program is an empty file).
cmake --build --preset nounity -j "$jobs" --target all headers
