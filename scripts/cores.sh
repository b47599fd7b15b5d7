# Sourced by the build scripts. cores prints how many cores this process may keep busy: nproc
# counts the CPUs it may run on, but a CPU quota on its control group (as containers and CI
# machines set) can allow fewer, and more jobs than that starve the tests that wait on time.

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    echo "${0##*/}: it is sourced by the other scripts (run.sh, test.sh, compile_alone.sh), not run on its own: run one of them" >&2
    exit 2
fi

# The smallest quota, in whole cores, of the control groups from dir up to root; nothing
# when none is set. $1: the hierarchy's root, $2: the group's path in it, $3: how to read a
# quota there.
_smallest_quota() {
    local root=$1 dir=$2 read_quota=$3 smallest="" allowed
    while :; do
        allowed=$("$read_quota" "$root$dir")
        if [[ -n $allowed ]] && { [[ -z $smallest ]] || ((allowed < smallest)); }; then
            smallest=$allowed
        fi
        [[ $dir == / || -z $dir ]] && break
        dir=$(dirname "$dir")
    done
    echo "$smallest"
}

# "max 100000" or "200000 100000" (unified hierarchy).
_quota_v2() {
    local quota period
    [[ -r $1/cpu.max ]] || return 0
    read -r quota period <"$1/cpu.max"
    _whole_cores "$quota" "$period"
}

# cpu.cfs_quota_us is -1 when none is set (the cpu controller's own hierarchy).
_quota_v1() {
    [[ -r $1/cpu.cfs_quota_us && -r $1/cpu.cfs_period_us ]] || return 0
    _whole_cores "$(<"$1/cpu.cfs_quota_us")" "$(<"$1/cpu.cfs_period_us")"
}

# A quota of 150 ms each 100 ms keeps two cores partly busy: rounded up.
_whole_cores() {
    [[ $1 =~ ^[0-9]+$ && $2 =~ ^[1-9][0-9]*$ ]] && (($1 > 0)) || return 0
    echo $((($1 + $2 - 1) / $2))
}

# $1, $2: where the process's groups are listed and where the hierarchies are mounted.
cores() {
    local groups=${1:-/proc/self/cgroup} mounts=${2:-/sys/fs/cgroup} n quota line root
    n=$(nproc)
    while IFS= read -r line; do
        quota=""
        case $line in
        0::*) quota=$(_smallest_quota "$mounts" "${line#0::}" _quota_v2) ;;
        *:cpu:* | *:cpu,* | *,cpu:* | *,cpu,*)
            for root in "$mounts/cpu" "$mounts/cpu,cpuacct"; do
                if [[ -d $root ]]; then
                    quota=$(_smallest_quota "$root" "${line#*:*:}" _quota_v1)
                    break
                fi
            done
            ;;
        esac
        [[ -n $quota ]] && ((quota < n)) && n=$quota
    done <"$groups"
    echo "$n"
}

# The cores that other work leaves idle now, in whole cores from 1 up to $1 (cores): the idle
# share of /proc/stat's time over $2 seconds (two). A machine can show eight CPUs, no quota, and have
# six of them busy with other work: tests that wait on the simulator's real time then starve
# if they are started by the CPUs it shows. $3: the statistics file.
idle_cores() {
    local most=${1:-$(cores)} seconds=${2:-2} stat=${3:-/proc/stat} before
    before=$(_idle_and_total "$stat")
    sleep "$seconds"
    _idle_between "$before" "$(_idle_and_total "$stat")" "$most"
}

# The idle cores between two readings of _idle_and_total, $1 and $2, from 1 up to $3.
_idle_between() {
    local idle
    # idle jiffies * CPUs / all jiffies, rounded to the nearest core.
    read -r idle <<<"$(awk -v b="$1" -v a="$2" 'BEGIN {
        split(b, x); split(a, y); all = y[2] - x[2]
        if (all <= 0) { print 0; exit }
        printf "%d", (y[1] - x[1]) * y[3] / all + 0.5 }')"
    ((idle < 1)) && idle=1
    ((idle > $3)) && idle=$3
    echo "$idle"
}

# Idle (with waiting on I/O, and work at a lowered priority, which yields the cores: CI's
# compile-alone pass beside the tests) and all jiffies of every CPU, and the CPUs counted.
_idle_and_total() {
    awk '$1 == "cpu" { for (i = 2; i <= 9 && i <= NF; ++i) all += $i; idle = $3 + $5 + $6 }
         $1 ~ /^cpu[0-9]+$/ { ++cpus }
         END { print idle, all, cpus }' "$1"
}

# The jobs a build script builds and tests with: OVANT_BUILD_JOBS when it is set (a whole
# number from 1 to 4096, for a machine shared with other work), else every core cores counts.
build_jobs() {
    local jobs=${OVANT_BUILD_JOBS:-}
    if [[ -z $jobs ]]; then
        cores
    elif [[ $jobs =~ ^[1-9][0-9]{0,3}$ ]] && ((jobs <= 4096)); then
        echo "$jobs"
    else
        # Beyond 4096 no machine could run them (and a long number would overflow).
        echo "OVANT_BUILD_JOBS is \"$jobs\": set it to a whole number of jobs from 1 to 4096," \
            "or unset it to use every core" >&2
        return 1
    fi
}
