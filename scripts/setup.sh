#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing, and the comma
# locale the tests use. Installing needs root: run by another user, it names what is missing
# and ends with 1.
# Started by another shell (sh scripts/setup.sh, zsh): the same under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

script=setup.sh
usage="usage: bash scripts/setup.sh"
help="Installs the Debian packages the build and the tests need (compilers, CMake,
the test and benchmark libraries, Qt 6, Xvfb, the FAT and exFAT drivers for FUSE
...), when any is missing, and generates the locale de_DE.UTF-8 the tests of a
comma locale use.
Installing needs root: run by another user, it names the packages missing and
ends with 1; nothing missing, it does nothing.

$usage

Options:
  -h, --help   this text

Exit codes:
  0  every package is there (installed now, or before)
  1  packages are missing and the user is not root, or installing failed
  2  a command line that does not read"
source "$(dirname "$0")/command_line.sh"
help_or_nothing "$@"

packages=(
    cmake ninja-build g++ pkg-config ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    libpugixml-dev libcli11-dev libcairo2-dev fonts-dejavu-core poppler-utils libxml2-utils
    qt6-base-dev libglib2.0-dev libxcb1-dev fonts-liberation2 xvfb xauth
    openbox xdotool locales
    fuse fusefat exfat-fuse dosfstools exfatprogs
    # The scripts' tests start them from zsh too, as a newcomer may.
    zsh
)
# The comma locale the tests of numbers run under, generated from the locales package.
comma_locale=de_DE.UTF-8
has_comma_locale() {
    locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'
}

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "$(id -u)" -ne 0 ]; then
    if ! has_comma_locale; then
        echo "setup: the locale $comma_locale is missing: the tests of a comma locale skip; \"sudo bash scripts/setup.sh\" generates it" >&2
    fi
    if [ ${#missing[@]} -eq 0 ]; then
        exit 0
    fi
    echo "setup: these packages are missing: ${missing[*]}" >&2
    echo "setup: installing them needs root: run \"sudo bash scripts/setup.sh\" (or run it as root)" >&2
    exit 1
fi
if [ ${#missing[@]} -ne 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ! has_comma_locale; then
    echo "generating the locale $comma_locale"
    localedef -i de_DE -f UTF-8 "$comma_locale"
fi
