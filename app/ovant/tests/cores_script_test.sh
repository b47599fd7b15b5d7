#!/usr/bin/env bash
# scripts/cores.sh against made-up control groups: a CPU quota on the process's group or on
# one above it caps the cores nproc counts, rounded up to whole cores; no quota, an
# unlimited one or one above nproc leaves nproc. Then the cores other work leaves idle, and the
# jobs OVANT_BUILD_JOBS sets.
set -euo pipefail
source "$(cd "$(dirname "$0")/../../.." && pwd)/scripts/cores.sh"
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
all=$(nproc)
((all >= 2)) || { echo "needs two cores to tell a cap from nproc" >&2; exit 77; }

failures=0
# $1: the case, $2: /proc/self/cgroup's lines, $3: quota files as path=content, ... ;
# the last: the cores expected.
check() {
    local name=$1 groups=$2 expected=${*: -1} file
    rm -rf "${fake:?}"/*
    printf '%b' "$groups" >"$fake/groups"
    for file in "${@:3:$#-3}"; do
        mkdir -p "$(dirname "$fake/mounts/${file%%=*}")"
        echo "${file#*=}" >"$fake/mounts/${file%%=*}"
    done
    local got
    got=$(cores "$fake/groups" "$fake/mounts")
    [[ $got == "$expected" ]] || { echo "FAIL: $name: $got cores, not $expected" >&2; failures=$((failures + 1)); }
}

check "unified, no quota" '0::/ci\n' ci/cpu.max='max 100000' cpu.max='max 100000' "$all"
check "unified, two cores" '0::/ci\n' ci/cpu.max='200000 100000' "2"
check "unified, a quota above" '0::/ci/job\n' ci/job/cpu.max='max 100000' \
    ci/cpu.max='150000 100000' "2"
check "unified, half a core" '0::/\n' cpu.max='50000 100000' "1"
check "cpu hierarchy, one core" '2:cpuacct:/\n1:cpu:/ci\n0::/\n' \
    cpu/ci/cpu.cfs_quota_us=100000 cpu/ci/cpu.cfs_period_us=100000 \
    cpu/cpu.cfs_quota_us=-1 cpu/cpu.cfs_period_us=100000 "1"
check "cpu,cpuacct hierarchy, none set" '4:cpu,cpuacct:/\n' \
    'cpu,cpuacct/cpu.cfs_quota_us=-1' 'cpu,cpuacct/cpu.cfs_period_us=100000' "$all"
check "a quota above nproc" '0::/\n' cpu.max="$(((all + 4) * 100000)) 100000" "$all"
check "no groups mounted" '0::/ci\n1:cpu:/ci\n' "$all"

# The cores other work leaves idle, between two readings of made-up statistics of two CPUs
# that gave 1000 jiffies each: work at a lowered priority (the compile-alone pass beside the
# tests) leaves its core to them, work at the ordinary priority does not.
idle_check() {
    local name=$1 expected=$4 got
    printf '%b' "$2" >"$fake/before"
    printf '%b' "$3" >"$fake/after"
    got=$(_idle_between "$(_idle_and_total "$fake/before")" "$(_idle_and_total "$fake/after")" 2)
    [[ $got == "$expected" ]] || { echo "FAIL: $name: $got idle cores, not $expected" >&2; failures=$((failures + 1)); }
}
cpus='cpu0 0 0 0 0 0 0 0 0\ncpu1 0 0 0 0 0 0 0 0\n'
idle_check "niced work" "cpu 500 0 100 900 0 0 0 0\n$cpus" "cpu 500 1000 100 1900 0 0 0 0\n$cpus" 2
idle_check "ordinary work" "cpu 500 0 100 900 0 0 0 0\n$cpus" "cpu 1500 0 100 1900 0 0 0 0\n$cpus" 1
idle_check "nothing idle" "cpu 500 0 100 900 0 0 0 0\n$cpus" "cpu 2400 0 200 900 0 0 0 0\n$cpus" 1

# OVANT_BUILD_JOBS sets the build scripts' jobs; unset, they are the cores; anything but a
# whole number from 1 to 4096 is refused with what to set.
for case in "3=3" "4096=4096" "=$(cores)"; do
    got=$(OVANT_BUILD_JOBS=${case%%=*} build_jobs)
    [[ $got == "${case#*=}" ]] || { echo "FAIL: OVANT_BUILD_JOBS=${case%%=*}: $got jobs" >&2; failures=$((failures + 1)); }
done
for bad in 0 x -2 "2 3" 4097 99999999999999999999; do
    if err=$(OVANT_BUILD_JOBS=$bad build_jobs 2>&1 >/dev/null); then
        echo "FAIL: OVANT_BUILD_JOBS=$bad was taken" >&2; failures=$((failures + 1))
    elif [[ $err != *"set it to a whole number of jobs from 1 to 4096"* ]]; then
        echo "FAIL: OVANT_BUILD_JOBS=$bad: $err" >&2; failures=$((failures + 1))
    fi
done

((failures == 0))
