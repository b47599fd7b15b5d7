#!/usr/bin/env bash
# The command lines of scripts/run.sh, test.sh and setup.sh, against stand-ins of the tools
# they install and build with (cmake, ctest, dpkg-query, apt-get, sudo), which record being
# called: --help describes the script and its settings on the standard output in lines of 80
# columns, exit code 0; an argument a script does not take is refused with why and the usage,
# exit code 2; help that cannot be written is told, exit code 1; each is called from any
# folder and by any shell (sh, zsh), and runs under bash. A setting that does not read
# (OVANT_BUILD_JOBS), a build folder configured for another source folder (a clone moved
# after its build), a TMPDIR or compiler cache that cannot be written are told before anything
# is installed or built. Nothing is installed or built.
set -euo pipefail
scripts="$(cd "$(dirname "$0")/../../.." && pwd)/scripts"
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
mkdir "$fake/bin" "$fake/job" "$fake/empty"
for tool in cmake ctest dpkg-query apt-get sudo; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/called"\n' "$tool" "$fake" >"$fake/bin/$tool"
done
chmod 755 "$fake"/bin/*
touch "$fake/job/job.xml" "$fake/job/operator.txt"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# $1 the script, $2 its arguments (shell words), $3 the exit code, $4 a text its help (exit
# code 0) or its first line of error holds.
check() {
    local script=$1 args=$2 expected=$3 said=$4 code=0
    (cd "$fake" && eval "PATH='$fake/bin:$PATH' bash '$scripts/$script' $args" \
        >"$fake/out" 2>"$fake/err") || code=$?
    local case="$script $args"
    [[ $code == "$expected" ]] || fail "$case: exit code $code, not $expected: $(cat "$fake/err")"
    if ((expected == 0)); then
        grep -qF -- "$said" "$fake/out" || fail "$case: the help lacks \"$said\""
        grep -qF "usage: bash scripts/$script" "$fake/out" || fail "$case: no usage in the help"
        [[ -s $fake/err ]] && fail "$case: said $(cat "$fake/err")"
        awk 'length > 80 { exit 1 }' "$fake/out" || fail "$case: a help line over 80 columns"
    else
        [[ $(head -1 "$fake/err") == "$script: $said" ]] ||
            fail "$case: said \"$(head -1 "$fake/err")\", not \"$script: $said\""
        ((expected != 2)) || grep -qF "usage: bash scripts/$script" "$fake/err" ||
            fail "$case: no usage with the refusal"
        [[ -s $fake/out ]] && fail "$case: printed $(cat "$fake/out")"
    fi
    return 0
}

check run.sh "--help" 0 "OVANT_BUILD_JOBS"
check run.sh "-h" 0 "--built FOLDER"
check test.sh "--help" 0 "OVANT_BUILD_JOBS"
check setup.sh "--help" 0 "Installing needs root"
check compile_alone.sh "--help" 0 "OVANT_BUILD_JOBS"
check compile_alone.sh "all" 2 "it takes no argument, not \"all\""
check run.sh "--bogus" 2 "unknown option --bogus (a job folder whose name starts with - is named after --)"
check run.sh "a b" 2 "one job folder at most, not \"a\" and \"b\""
check run.sh "nowhere" 2 "nowhere is no folder: name a job folder"
check run.sh "''" 2 "the job folder's name is empty"
check run.sh "job" 2 "job has no exposures.txt: a job folder holds its template, operator.txt and exposures.txt"
check run.sh "empty" 2 "empty ($fake/empty) holds no template (.xml file): a job folder holds its template, operator.txt and exposures.txt"
# A file of the job that is there but no file is told as what it is; a name that is not UTF-8
# shows its bytes as the programs show them.
mkdir "$fake/job/exposures.txt"
check run.sh "job" 2 "job/exposures.txt is no file (it is a folder): a job folder holds its template, operator.txt and exposures.txt as files"
rmdir "$fake/job/exposures.txt"
ln -s nowhere "$fake/job/exposures.txt"
check run.sh "job" 2 "job/exposures.txt is no file (it is a link to nothing): a job folder holds its template, operator.txt and exposures.txt as files"
rm "$fake/job/exposures.txt"
mkdir "$fake/"$'M\xfcller'
check run.sh "\$'M\\xfcller'" 2 'M\xFCller ('"$fake"'/M\xFCller) holds no template (.xml file): a job folder holds its template, operator.txt and exposures.txt'
touch "$fake/job/job.results.xml"
check run.sh "job" 2 "job ($fake/job) holds 2 .xml files (job.results.xml, job.xml): a job folder holds one, its template; move the others out of it"
rm "$fake/job/job.results.xml"
check run.sh "--built" 2 "--built needs a build folder"
check run.sh "--built empty --built empty" 2 "--built is given twice"
check run.sh "--built empty" 2 "empty holds no built ovant and halvex-sim (in bin/): name a build folder"
check test.sh "--all" 2 "unknown option --all"
check test.sh "default" 2 "it takes no argument, not \"default\""
check test.sh "--help --help" 2 "--help is given twice"
check run.sh "--help --help" 2 "--help is given twice"
check run.sh "--help extra" 2 "--help takes no other argument, not \"extra\""
check run.sh "--built empty -h" 2 "--help takes no other argument, not --built"
check setup.sh "qt6-base-dev" 2 "it takes no argument, not \"qt6-base-dev\""
for script in run.sh test.sh setup.sh; do
    code=0
    err=$(PATH="$fake/bin:$PATH" bash "$scripts/$script" --help 2>&1 >/dev/full) || code=$?
    [[ $code == 1 && $err == "$script: cannot write the help to the standard output: No space left on device" ]] ||
        fail "$script --help >/dev/full: exit code $code, said \"$err\""
done
# Called by a relative name from any folder: from scripts/ itself and from the repository's
# parent folder.
repository=$(dirname "$scripts")
for script in run.sh test.sh setup.sh; do
    for place in "$scripts:$script" "$(dirname "$repository"):$(basename "$repository")/scripts/$script"; do
        code=0
        (cd "${place%%:*}" && PATH="$fake/bin:$PATH" bash "${place#*:}" --help >"$fake/out" 2>"$fake/err") ||
            code=$?
        [[ $code == 0 && ! -s $fake/err ]] ||
            fail "bash ${place#*:} --help in ${place%%:*}: exit code $code, said $(cat "$fake/err")"
    done
done

# Started by sh (dash here) or zsh, as a newcomer may: run under bash, the same words. A shell
# not installed is named, and the test is then skipped (exit code 77) once the rest passed.
missing=()
for shell in sh zsh; do
    if ! command -v "$shell" >/dev/null; then
        missing+=("$shell")
        continue
    fi
    for script in run.sh test.sh setup.sh; do
        code=0
        (cd "$fake" && PATH="$fake/bin:$PATH" "$shell" "$scripts/$script" --help >"$fake/out" 2>"$fake/err") ||
            code=$?
        [[ $code == 0 && ! -s $fake/err ]] && grep -qF "usage: bash scripts/$script" "$fake/out" ||
            fail "$shell $script --help: exit code $code, said $(cat "$fake/err")"
    done
    code=0
    err=$(cd "$fake" && PATH="$fake/bin:$PATH" "$shell" "$scripts/run.sh" --bogus 2>&1 >/dev/null) || code=$?
    [[ $code == 2 && $err == "run.sh: unknown option --bogus"* ]] ||
        fail "$shell run.sh --bogus: exit code $code, said \"$err\""
done

# OVANT_BUILD_JOBS that does not read: told first, nothing installed or built.
for script in run.sh test.sh; do
    code=0
    err=$(cd "$fake" && PATH="$fake/bin:$PATH" OVANT_BUILD_JOBS=many bash "$scripts/$script" 2>&1 >/dev/null) ||
        code=$?
    [[ $code == 1 && $err == "OVANT_BUILD_JOBS is \"many\": set it to a whole number of jobs from 1 to 4096, or unset it to use every core" ]] ||
        fail "$script with OVANT_BUILD_JOBS=many: exit code $code, said \"$err\""
done

# A clone moved (or copied) after its build: its build folder's cache names the source folder
# it was configured in. Told with what to do, before anything is installed or built, and
# nothing is removed.
clone=$fake/moved
mkdir -p "$clone/app/ovant/jobs/radiographic"
cp -r "$scripts" "$clone/scripts"
touch "$clone/app/ovant/jobs/radiographic/"{radiographic.xml,operator.txt,exposures.txt}
for preset in default asan; do
    mkdir -p "$clone/build/$preset"
    printf '# This is the CMakeCache file.\nCMAKE_HOME_DIRECTORY:INTERNAL=/home/someone/ovant\n' \
        >"$clone/build/$preset/CMakeCache.txt"
    script=run.sh
    [[ $preset == default ]] || script=test.sh
    code=0
    err=$(cd "$fake" && PATH="$fake/bin:$PATH" bash "$clone/scripts/$script" 2>&1 >/dev/null) || code=$?
    [[ $code == 1 && $err == "$script: $clone/build/$preset was configured for the source folder /home/someone/ovant, not for this one ($clone): the clone was moved or copied after its build; configure it anew here with \"cmake --preset $preset --fresh\""* ]] ||
        fail "a moved clone's $script: exit code $code, said \"$err\""
    [[ -f $clone/build/$preset/CMakeCache.txt ]] || fail "a moved clone's $script removed its cache"
    rm -r "$clone/build/$preset"
done

# A TMPDIR that cannot be written, where the compilers make their files: named with its
# variable before anything is installed or built.
for script in test.sh compile_alone.sh run.sh; do
    code=0
    err=$(cd "$fake" && PATH="$fake/bin:$PATH" TMPDIR=/proc bash "$scripts/$script" 2>&1 >/dev/null) ||
        code=$?
    [[ $code == 1 && $err == "$script: cannot make a temporary folder in /proc (TMPDIR): No such file or directory: set TMPDIR to a folder you can write, or unset it" ]] ||
        fail "$script with TMPDIR=/proc: exit code $code, said \"$err\""
done

# A compiler cache that cannot write its folder (HOME unwritable or unset for this user, or
# CCACHE_DIR naming such a folder): told with the setting and what to do, before anything is
# installed or built.
if command -v ccache >/dev/null; then
    for setting in "HOME=/proc:it is under HOME, /proc" "CCACHE_DIR=/proc/cache:CCACHE_DIR names it"; do
        folder=$(env -u CCACHE_DIR -u XDG_CACHE_HOME "${setting%%:*}" ccache -k cache_dir)
        for script in run.sh test.sh compile_alone.sh; do
            code=0
            err=$(cd "$fake" && env -u CCACHE_DIR -u XDG_CACHE_HOME PATH="$fake/bin:$PATH" \
                "${setting%%:*}" bash "$scripts/$script" 2>&1 >/dev/null) || code=$?
            [[ $code == 1 && $err == "$script: the compiler cache (ccache) cannot write its folder $folder ("*"; ${setting#*:}): set CCACHE_DIR to a folder you can write"* ]] ||
                fail "$script with ${setting%%:*}: exit code $code, said \"$err\""
        done
    done
fi

# The scripts the others source say so when run on their own.
for sourced in "cores.sh:run.sh, test.sh, compile_alone.sh" \
    "build_folder.sh:run.sh, test.sh, compile_alone.sh" \
    "command_line.sh:run.sh, test.sh, setup.sh, compile_alone.sh"; do
    by=${sourced#*:}
    sourced=${sourced%%:*}
    for args in "" "--help"; do
        code=0
        err=$(bash "$scripts/$sourced" $args 2>&1) || code=$?
        [[ $code == 2 && $err == "$sourced: it is sourced by the other scripts ($by), not run on its own: run one of them" ]] ||
            fail "$sourced $args: exit code $code, said \"$err\""
    done
done

[[ -e $fake/called ]] && fail "installed or built: $(cat "$fake/called")"
if [ "$failures" -eq 0 ] && [ ${#missing[@]} -ne 0 ]; then
    echo "not installed: ${missing[*]} (scripts/setup.sh installs it): the scripts started by it are not tried"
    exit 77
fi
[ "$failures" -eq 0 ] && echo "the scripts' command lines: every case as expected"
exit "$failures"
