#!/usr/bin/env bash
# The compilers' launcher where the build's paths hold a character that ninja's reader of
# dependency files takes for a separator (a single quote): it would split each path there,
# find none of the pieces and rebuild every object on every build. The compiler runs as asked
# (through ccache when it is there); its dependency file then names the build's and the
# sources' files by paths relative to the build folder, where ninja runs.
# usage: depfile_paths.sh BUILD_FOLDER SOURCE_FOLDER SOURCE_FROM_BUILD COMMAND...
set -euo pipefail
build=$1 source=$2 relative=$3
shift 3
depfile=""
previous=""
for arg; do
    [[ $previous != -MF ]] || depfile=$arg
    previous=$arg
done
"$@"
[[ -n $depfile && -f $depfile ]] || exit 0
# Each folder as the compiler writes it, its spaces escaped as make's "\ ".
replace() {
    local from=${1// /\\ }
    text=${text//"$from"/"$2"}
}
text=$(<"$depfile")
replace "$build/" ""
replace "$source/" "${relative%/}/"
printf '%s\n' "$text" >"$depfile"
