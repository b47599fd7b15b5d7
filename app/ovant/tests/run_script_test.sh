#!/usr/bin/env bash
# scripts/run.sh before its run, against stand-ins of the built programs (which record being
# called): a TMPDIR that cannot hold its temporary folder (missing, a file, read-only) is
# named with what to do before anything is called or removed; a simulator that cannot start
# is told with its words, the job's earlier results and PDF kept and no temporary left;
# "--" ends the options; an output that cannot be written (or closed from the start) is told
# once, as such; a list that ran out, or held more than the run took, is named; the main job's
# verdict words only for the results it expects; a build and a run of the build's programs
# refuse each other at once, naming the script that holds the folder. Nothing is built.
set -euo pipefail
script="$(cd "$(dirname "$0")/../../.." && pwd)/scripts/run.sh"
t=$(mktemp -d)
trap 'chmod -R u+w "$t"; rm -rf "$t"' EXIT
chmod 755 "$t"
mkdir -p "$t/build/bin" "$t/build/job" "$t/job" "$t/readonly" "$t/tmp" "$t/-job"
touch "$t/file" "$t/called"
chmod 666 "$t/called"
chmod 555 "$t/readonly"
chmod 777 "$t/tmp"
printf '#!/bin/sh\necho "ovant $*" >>"%s/called"\necho "installed"\n' "$t" >"$t/build/bin/ovant"
printf '#!/bin/sh\necho "halvex-sim $*" >>"%s/called"\necho "halvex-sim: USB device X is already plugged by another simulator" >&2\nexit 1\n' \
    "$t" >"$t/build/bin/halvex-sim"
chmod 755 "$t"/build/bin/*
for job in job -job; do
    touch "$t/$job/j.xml" "$t/$job/operator.txt" "$t/$job/exposures.txt"
done

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The earlier run's outputs, each checked to stand after a run that could not start.
earlier() {
    for output in j.results.xml j.pdf; do
        echo "an earlier run's" >"$t/build/job/$output"
    done
}
kept() {
    for output in j.results.xml j.pdf; do
        [[ $(cat "$t/build/job/$output" 2>/dev/null) == "an earlier run's" ]] ||
            fail "$1: the earlier $output was removed"
    done
}

# As a user who is not root (nobody, when the test runs as root): root writes a read-only
# folder all the same.
as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
    else
        "$@"
    fi
}

# A TMPDIR that cannot hold the temporary folder: named, what to do, nothing called or removed.
for case in "missing:No such file or directory" "file:Not a directory" \
    "readonly:Permission denied"; do
    folder=$t/${case%%:*}
    earlier
    : >"$t/called"
    code=0
    err=$(as_user env TMPDIR="$folder" bash "$script" --built "$t/build" "$t/job" 2>&1 >/dev/null) ||
        code=$?
    [[ $code == 1 ]] || fail "TMPDIR $folder: exit code $code, not 1: $err"
    [[ $err == "run.sh: cannot make a temporary folder in $folder (TMPDIR): ${case#*:}: set TMPDIR to a folder you can write, or unset it" ]] ||
        fail "TMPDIR $folder: said \"$err\""
    [[ -s $t/called ]] && fail "TMPDIR $folder: called $(cat "$t/called")"
    kept "TMPDIR $folder"
done

# A simulator that cannot start: its words, exit code 1, the earlier results kept, its
# temporary folder gone; "--" names a job folder that starts with -.
for job in "$t/job" "-- -job"; do
    earlier
    : >"$t/called"
    code=0
    err=$(cd "$t" && TMPDIR="$t/tmp" bash "$script" --built "$t/build" $job 2>&1 >/dev/null) ||
        code=$?
    [[ $code == 1 ]] || fail "$job: exit code $code, not 1: $err"
    [[ $err == "run.sh: the simulator could not start: halvex-sim: USB device X is already plugged by another simulator" ]] ||
        fail "$job: said \"$err\""
    grep -q "^ovant setup$" "$t/called" || fail "$job: ovant setup not called: $(cat "$t/called")"
    kept "$job"
    [[ -z $(ls -A "$t/tmp") ]] && continue
    fail "$job: left $(ls -A "$t/tmp") in TMPDIR"
    rm -rf "${t:?}"/tmp/*
done

# An output that cannot be written (closed, full) is told as the script's own, not as a
# failed setup, and the script goes on to the run.
for output in "closed:>&-" "full:>/dev/full"; do
    code=0
    err=$(eval "TMPDIR='$t/tmp' bash '$script' --built '$t/build' '$t/job' 2>&1 ${output#*:}") ||
        code=$?
    [[ $code == 1 && $err == "run.sh: the standard output cannot be written (it is closed, full or gone): the job runs on and saves its results and PDF; send the output to a terminal or a file to see its progress
run.sh: the simulator could not start: halvex-sim: USB device X is already plugged by another simulator" ]] ||
        fail "output ${output%%:*}: exit code $code, said \"$err\""
done

# A job whose exposure list runs out while the run waits for an exposure: the simulator's
# words come at once, the run is told to end then (not left to its time-out) and the script
# says the list lacks exposures, not that one was not taken; the simulator's log is kept.
mkdir -p "$t/short/bin"
# The run takes an exposure of three (its progress line goes to the simulator as "taken"),
# then waits for the next until it is told to end (60 s at most), as ovant does.
cat >"$t/short/bin/ovant" <<EOF
#!/bin/bash
[ "\$1" = run ] || { echo installed; exit 0; }
trap 'echo "ovant: the run was told to end (SIGTERM)" >&2; exit 1' TERM
echo "500  Fluoro kVp Accuracy  exposure 1 of 3  pass so far"
sleep 60 >/dev/null 2>&1 &
wait \$!
echo "not told to end in 60 s" >&2
exit 1
EOF
# The simulator runs out of exposures once the one it sent is taken.
cat >"$t/short/bin/halvex-sim" <<EOF
#!/bin/sh
echo "halvex-sim: running" >&2
read -r taken
echo "halvex-sim: detector 1: exposure list $t/job/exposures.txt ran out after 2 exposures; no more will come" >&2
exec cat >/dev/null
EOF
chmod 755 "$t"/short/bin/*
code=0
err=$(TMPDIR="$t/tmp" bash "$script" --built "$t/short" "$t/job" 2>&1 >/dev/null) || code=$?
[[ $code == 1 ]] || fail "a list that ran out: exit code $code, not 1: $err"
[[ $err == *"halvex-sim: detector 1: exposure list $t/job/exposures.txt ran out after 2 exposures; no more will come"* ]] ||
    fail "a list that ran out: the simulator's words not passed on: $err"
[[ $err == *"run.sh: the job's exposure list $t/job/exposures.txt ran out before the run had every exposure it waits for (the simulator said so above): give it one line for each exposure the template's tests take"* ]] ||
    fail "a list that ran out: not told: $err"
[[ $err == *"run.sh: the run was told to end then (SIGTERM), rather than wait out its time-out"* ]] ||
    fail "a list that ran out: the run not ended at once: $err"
[[ $err == *"not taken by the run in its hold"* ]] && fail "a list that ran out: told as an exposure not taken: $err"
grep -q "ran out after 2 exposures" "$t/short/job/j.halvex-sim.log" 2>/dev/null ||
    fail "a list that ran out: the simulator's log not kept as $t/short/job/j.halvex-sim.log"

# A standard output closed from the start: the job runs as above, and only the script says,
# once, that its output cannot be written; none of the tools it runs says so again.
code=0
err=$(TMPDIR="$t/tmp" bash "$script" --built "$t/short" "$t/job" 2>&1 >&-) || code=$?
[[ $code == 1 ]] || fail "a closed output: exit code $code, not 1: $err"
[[ $(grep -c "cannot be written\|Bad file descriptor" <<<"$err") == 1 &&
    $err == "run.sh: the standard output cannot be written (it is closed, full or gone)"* ]] ||
    fail "a closed output: not told once by the script: $err"

# The main job's verdict: its fixed words only for the results it expects (test 200 fails on
# purpose, every other passes), exit code 0; other results (another detector measured, its
# exposures in other tests) are told as they are, exit code 1.
main=$t/main
mkdir -p "$main/app/ovant/jobs/radiographic" "$main/build/bin"
cp -r "$(dirname "$script")" "$main/scripts"
touch "$main"/app/ovant/jobs/radiographic/{radiographic.xml,operator.txt,exposures.txt}
printf '#!/bin/sh\n[ "$1" = run ] || { echo installed; exit 0; }\ncat "%s/said"\nexit "$(cat "%s/code")"\n' \
    "$t" "$t" >"$main/build/bin/ovant"
printf '#!/bin/sh\necho "halvex-sim: running" >&2\nexec cat >/dev/null\n' >"$main/build/bin/halvex-sim"
chmod 755 "$main"/build/bin/*
while IFS='|' read -r code results exit words; do
    printf '%s\n' "$code" >"$t/code"
    printf "    100  Reproducibility  %s\n    200  kVp Accuracy  %s\n    300  Linearity  %s\n" $results >"$t/said"
    got=0
    said=$(TMPDIR="$t/tmp" bash "$main/scripts/run.sh" --built "$main/build" 2>&1) || got=$?
    [[ $got == "$exit" && $said == *"$words"* ]] ||
        fail "the main job's tests $results (ovant $code): exit code $got, said \"$said\", not \"$words\""
done <<'CASES'
4|pass fail pass|0|verdict: a test failed its limits (test 200 does on purpose)
4|pass pass fail|1|run.sh: the main job's results are not what it expects (test 200 fails its limits on purpose, every other test passes): test 100 (Reproducibility) pass, test 200 (kVp Accuracy) pass, test 300 (Linearity) fail; run the job again, with no other simulator serving its detectors
0|pass pass pass|1|run.sh: the main job's results are not what it expects
CASES

# A list longer than the run took: the simulator says at its end how many it had left, and the
# script names the list rather than give a verdict, exit code 1, saying what became of them:
# taken in order (one too many for a test went to a later one), or none taken at all.
printf '4\n' >"$t/code"
printf '    100  Reproducibility  pass\n' >"$t/said"
cp "$main/build/bin/ovant" "$t/build/bin/ovant"
while IFS='|' read -r left listed what; do
    printf '#!/bin/sh\necho "halvex-sim: running" >&2\ncat >/dev/null\necho "halvex-sim: detector 1: exposure list X ended with %s of its %s exposures not taken" >&2\n' \
        "$left" "$listed" >"$t/build/bin/halvex-sim"
    code=0
    err=$(TMPDIR="$t/tmp" bash "$script" --built "$t/build" "$t/job" 2>&1 >/dev/null) || code=$?
    [[ $code == 1 && $err == "run.sh: the job's exposure list $t/job/exposures.txt holds $left more exposure$( ((left == 1)) || echo s) than the run took (the simulator's log: $t/build/job/j.halvex-sim.log): $what; give it one line for each exposure the template's tests take" ]] ||
        fail "a list longer than the run took ($left of $listed left): exit code $code, said \"$err\""
done <<'CASES'
2|9|the run took its first 7 in order: where the list holds one too many for a test, each exposure after it went to a later test than meant, and a test the operator marked not applicable or skipped took fewer than the list gave it
1|1|the run took none of them: no test of the template measured an exposure
CASES

# A build folder in use: a run of its programs refuses a build there, and a build refuses a
# run, at once, naming the script that holds it and how to end it; the one that holds it goes
# on. The stand-ins of the run (ovant run) and of the build (cmake --build) wait, while $t/hold
# exists, until the test lets them go; each says it started.
clone=$t/clone
mkdir -p "$clone/build/default/bin" "$t/tools"
cp -r "$(dirname "$script")" "$clone/scripts"
mkfifo "$t/started" "$t/go"
exec 5<>"$t/started" 6<>"$t/go"
hold='if [ -e "'$t'/hold" ]; then echo started >"'$t'/started"; read -r _ <"'$t'/go"; fi'
printf '#!/bin/sh\n[ "$1" = run ] || { echo installed; exit 0; }\n%s\n' "$hold" >"$clone/build/default/bin/ovant"
printf '#!/bin/sh\necho "halvex-sim: running" >&2\nexec cat >/dev/null\n' >"$clone/build/default/bin/halvex-sim"
printf '#!/bin/sh\necho "cmake $*" >>"%s/called"\ncase "$*" in *--build*) %s ;; esac\n' "$t" "$hold" >"$t/tools/cmake"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$t/tools/dpkg-query"
chmod 755 "$clone"/build/default/bin/* "$t"/tools/*
holder=""
trap 'chmod -R u+w "$t"; [[ -z $holder ]] || kill "$holder" 2>/dev/null; rm -rf "$t"' EXIT
for first in run build; do
    : >"$t/called"
    touch "$t/hold"
    if [[ $first == run ]]; then
        PATH="$t/tools:$PATH" TMPDIR="$t/tmp" bash "$clone/scripts/run.sh" --built "$clone/build/default" "$t/job" >/dev/null 2>&1 &
    else
        PATH="$t/tools:$PATH" TMPDIR="$t/tmp" bash "$clone/scripts/run.sh" "$t/job" >/dev/null 2>&1 &
    fi
    holder=$!
    read -r -t 60 -u 5 _ || fail "the first ($first) did not start its $first in 60 s"
    rm "$t/hold"
    code=0
    if [[ $first == run ]]; then
        err=$(PATH="$t/tools:$PATH" TMPDIR="$t/tmp" bash "$clone/scripts/run.sh" "$t/job" 2>&1 >/dev/null) || code=$?
        words="run.sh: cannot build in build/default now: process $holder (bash $clone/scripts/run.sh --built $clone/build/default $t/job) builds there or runs its programs; wait for it to end, or end it (kill $holder), then run again"
        grep -q -- "--build" "$t/called" && fail "a build while a run holds the folder: built"
    else
        err=$(TMPDIR="$t/tmp" bash "$clone/scripts/run.sh" --built "$clone/build/default" "$t/job" 2>&1 >/dev/null) || code=$?
        words="run.sh: cannot run the programs of $clone/build/default now: process $holder (bash $clone/scripts/run.sh $t/job) builds there; wait for it to end, or end it (kill $holder), then run again"
    fi
    [[ $code == 1 && $err == "$words" ]] ||
        fail "a $([[ $first == run ]] && echo build || echo run) while a $first holds the folder: exit code $code, said \"$err\", not \"$words\""
    echo go >&6
    code=0
    wait "$holder" || code=$?
    holder=""
    [[ $code == 0 ]] || fail "the first ($first) did not go on to its end: exit code $code"
done

exit $((failures > 0))
