# Sourced by the build scripts: a build folder made for another source folder, a temporary
# folder or compiler cache that cannot be written, and the lock that keeps a build and the
# programs run from its folder apart. The script sets script (its file name) and root (the
# repository) first.

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    echo "${0##*/}: it is sourced by the other scripts (run.sh, test.sh, compile_alone.sh), not run on its own: run one of them" >&2
    exit 2
fi

# A build folder configured for another source folder (the clone was moved or copied after its
# build) is refused by CMake with its cache's words: told here with what to do, exit code 1.
# $1: the build folder, $2: its preset.
refuse_foreign_build_folder() {
    local folder=$1 preset=$2 made
    [[ -f $folder/CMakeCache.txt ]] || return 0
    made=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$folder/CMakeCache.txt")
    [[ -z $made || $made -ef $root ]] && return 0
    tell "$script: $folder was configured for the source folder $made, not for this one ($root): the clone was moved or copied after its build; configure it anew here with \"cmake --preset $preset --fresh\" (in $root; what it built is kept and rebuilt as needed), or remove it, then run again"
    exit 1
}

# The compiler cache (ccache, which the build uses when it is there) that cannot write its
# folder fails every compile with its own words alone: told with the setting that names the
# folder and what to do, exit code 1. Its folder is made as ccache would make it.
refuse_unwritable_compiler_cache() {
    command -v ccache >/dev/null || return 0
    local dir probe why
    dir=$(ccache -k cache_dir 2>/dev/null) && [[ -n $dir ]] || return 0
    if probe=$(mkdir -p -- "$dir" 2>&1 && mktemp -p "$dir" .writable.XXXXXX 2>&1); then
        rm -f -- "$probe"
        return 0
    fi
    if [[ -n ${CCACHE_DIR:-} ]]; then
        why="CCACHE_DIR names it"
    elif [[ -n ${XDG_CACHE_HOME:-} ]]; then
        why="it is under XDG_CACHE_HOME, $XDG_CACHE_HOME"
    elif [[ -z ${HOME:-} ]]; then
        why="HOME is unset"
    else
        why="it is under HOME, $HOME"
    fi
    tell "$script: the compiler cache (ccache) cannot write its folder $dir (${probe##*: }; $why): set CCACHE_DIR to a folder you can write (export CCACHE_DIR=/tmp/ccache-$(id -un)), or HOME to your home folder, then run again"
    exit 1
}

# Makes a temporary folder in TMPDIR (/tmp when unset), its name starting $1 (tmp when none),
# and prints its name; one that cannot be made (the compilers, too, make their files there) is
# told with the variable and what to do, and fails.
make_temporary_folder() {
    local made
    if made=$(mktemp -d -t "${1:-tmp}.XXXXXXXXXX" 2>&1); then
        printf '%s\n' "$made"
        return 0
    fi
    if [[ -n ${TMPDIR:-} ]]; then
        tell "$script: cannot make a temporary folder in $TMPDIR (TMPDIR): ${made##*: }: set TMPDIR to a folder you can write, or unset it"
    else
        tell "$script: cannot make a temporary folder in /tmp: ${made##*: }: set TMPDIR to a folder you can write"
    fi
    return 1
}

# What a build writes besides its folder, checked before anything is built: the temporary
# folder and the compiler cache's folder. Exit code 1 when one cannot be written.
refuse_unwritable_build_places() {
    local made
    made=$(make_temporary_folder) || exit 1
    rmdir -- "$made"
    refuse_unwritable_compiler_cache
}

# The processes, but this shell, that hold folder $1 open: a script that locked it and the
# programs it started, which inherit the lock. Each that started the others is named on a
# line of its own: its number, then its command line.
_build_folder_holders() {
    local pattern fd pid parent stat
    local -A holding=()
    pattern=$(printf '%s' "$1" | sed 's/[][\\*?]/\\&/g')
    for fd in $(find /proc/[0-9]*/fd -maxdepth 1 -lname "$pattern" 2>/dev/null); do
        pid=${fd#/proc/}
        holding[${pid%%/*}]=1
    done
    for pid in "${!holding[@]}"; do
        stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
        parent=${stat##*) }
        parent=${parent#* }
        parent=${parent%% *}
        [[ -n ${holding[$parent]:-} ]] && continue
        echo "$pid $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | sed 's/ $//')"
    done
}

# flock with its arguments (the descriptor last) on folder $1: 0 taken, 1 another holds it (or
# the wait ran out). A file system that keeps no locks (a network file system without its lock
# service: flock fails with ENOLCK) is told once, as what it costs, and counts as taken: the
# job runs, unguarded. Any other failure is told, exit code 1.
_take_flock() {
    local folder=$1 said code=0
    shift
    said=$(flock "$@" 2>&1) || code=$?
    # Ended by a signal (Ctrl+C while it waited): not taken; the script's trap tells it.
    ((code > 1 && code <= 128)) || return $((code > 0))
    if [[ $said == *"No locks available"* ]]; then
        if [[ -z ${_told_no_locks:-} ]]; then
            _told_no_locks=1
            tell "$script: $folder is on a file system that keeps no locks (flock: No locks available; a network file system without its lock service): the job runs, but it cannot be kept apart from another job or a build of the same folder; run one at a time there"
        fi
        return 0
    fi
    tell "$script: cannot lock $folder: ${said##*: }"
    exit 1
}

# How to end the processes $@ (numbers), each holding a folder: one stopped (Ctrl+Z, SIGSTOP)
# takes no Ctrl+C in its terminal until it is continued.
_how_to_end() {
    local pid stopped=""
    for pid; do
        [[ $(sed -n 's/.*) \(.\).*/\1/p' "/proc/$pid/stat" 2>/dev/null) == [Tt] ]] && stopped+=" $pid"
    done
    if [[ -n $stopped ]]; then
        echo "it is stopped (process$stopped): continue it (fg in its terminal, or kill -CONT$stopped) and let it end, or end it (kill -KILL$stopped)"
    else
        echo "wait for it to end, or end it${1:+ (kill $*)}"
    fi
}

# Locks build folder $1 on descriptor 9, $2 "build" (alone: a build replaces the programs) or
# "run" (shared with other runs); refused at once, exit code 1, when another script holds it
# the other way, naming that script and how to end it. The programs the script starts hold it
# with it. Nothing is written for the lock: it is the folder's own.
lock_build_folder() {
    local folder=$1 use=$2 pid command who="" pids=()
    if ! exec 9<"$folder"; then
        tell "$script: cannot open $folder to keep a build and the runs of its programs apart: name a build folder of yours"
        exit 1
    fi
    if _take_flock "$folder" -n "$([[ $use == build ]] && echo -x || echo -s)" 9; then
        # A compiler cache the setup just installed is checked too.
        [[ $use != build ]] || refuse_unwritable_build_places
        return 0
    fi
    exec 9<&-
    while read -r pid command; do
        who+="${who:+, }process $pid ($command)"
        pids+=("$pid")
    done < <(_build_folder_holders "$(cd -- "$folder" && pwd -P)")
    local end
    end="$(_how_to_end "${pids[@]}"), then run again"
    if [[ $use == build ]]; then
        tell "$script: cannot build in $folder now: ${who:-another process} builds there or runs its programs; $end"
    else
        tell "$script: cannot run the programs of $folder now: ${who:-another process} builds there; $end"
    fi
    exit 1
}

# Locks a job's output folder $1 on descriptor 8, alone, for the rest of the script: two jobs
# writing one output folder would remove and replace each other's results, PDF and log. A job
# that finds it held waits for the other, told with its process, at most $2 seconds.
wait_for_job_folder() {
    local folder=$1 bound=$2 pid command who="" pids=()
    if ! exec 8<"$folder"; then
        tell "$script: cannot open the job's output folder $folder: name a build folder of yours with --built"
        return 1
    fi
    _take_flock "$folder" -n -x 8 && return 0
    exec 8<&- # not to be named among the holders
    while read -r pid command; do
        who+="${who:+, }process $pid ($command)"
        pids+=("$pid")
    done < <(_build_folder_holders "$(cd -- "$folder" && pwd -P)")
    tell "$script: another job, ${who:-another process}, writes its outputs to $folder: this one waits for it to end, at most $bound s (Ctrl+C stops waiting)"
    # A second at a time: a Ctrl+C that lands while the shell starts flock is lost to it, and
    # the script's trap runs only once flock ends.
    local deadline=$((SECONDS + bound))
    exec 8<"$folder" || deadline=0
    until ((SECONDS >= deadline)); do
        _take_flock "$folder" -w 1 -x 8 || continue
        tell "$script: $folder is free: the job goes on"
        return 0
    done
    tell "$script: the other job still writes $folder after $bound s: $(_how_to_end "${pids[@]}"), then run again"
    return 1
}

# Once built, the folder's programs run: its lock is shared from here on (an unlock and a
# lock, so another build may come between: then refused as above).
share_build_folder() {
    _take_flock "$1" -n -s 9 || lock_build_folder "$1" run
}
