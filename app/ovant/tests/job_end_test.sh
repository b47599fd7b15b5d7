#!/usr/bin/env bash
# scripts/run.sh to its end, against stand-ins of the built programs: every job ends, with the
# cause that stopped it. A simulator stopped mid-job (SIGSTOP) is continued and ended, or
# killed when it ignores the signal to end, and said so truly; an exposure of another mode
# than the detector waits in, and a list that runs out before the run's first exposure, end the
# run at once, named, with no advice about a busy machine; a file system without locks (flock
# fails with ENOLCK) is named and the job runs; Ctrl+C while the job waits for another says so;
# a build folder held by a stopped script is refused with how to end a stopped one; a script
# killed outright leaves its temporary folder (a copy of the user's preferences) only until the
# next run. Every wait here is bounded.
set -euo pipefail
script="$(cd "$(dirname "$0")/../../.." && pwd)/scripts/run.sh"
t=$(mktemp -d)
holder=""
cleanup() {
    [[ -z $holder ]] || kill -KILL "$holder" 2>/dev/null || true
    rm -rf "$t"
}
trap cleanup EXIT
mkdir -p "$t/job" "$t/tmp" "$t/tools"
touch "$t/job/j.xml" "$t/job/operator.txt" "$t/job/exposures.txt"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A build folder of stand-ins: $1 its name, $2 the run (ovant run), $3 the simulator.
built() {
    mkdir -p "$t/$1/bin"
    printf '#!/bin/bash\n[ "$1" = run ] || { echo installed; exit 0; }\n%s\n' "$2" >"$t/$1/bin/ovant"
    printf '#!/bin/bash\n%s\n' "$3" >"$t/$1/bin/halvex-sim"
    chmod 755 "$t/$1"/bin/*
}

# The run waits, as ovant does for an exposure, until it is told to end (60 s at most). It says
# it has started only once it takes the signal: the simulator's words follow, and the end.
waiting_run='trap "kill \$! 2>/dev/null; echo \"ovant: the run was told to end (SIGTERM)\" >&2; exit 1" TERM
touch "'"$t"'/run-started"
sleep 60 >/dev/null 2>&1 &
wait $!
echo "not told to end in 60 s" >&2
exit 1'
# The simulator's words once the run has started (10 s at most), as an exposure falls due.
once_running() {
    printf 'echo "halvex-sim: running" >&2\nfor _ in $(seq 100); do [ -e "%s/run-started" ] && break; sleep 0.1; done\n%s\nexec cat >/dev/null' \
        "$t" "$1"
}

# Runs the script on build $1 (more arguments: env settings), its words in err, its exit code
# in code and how long it took in took (seconds).
run_job() {
    local build=$1
    shift
    rm -f "$t/run-started"
    code=0
    local start=$SECONDS
    err=$(env TMPDIR="$t/tmp" "$@" timeout 120 bash "$script" --built "$t/$build" "$t/job" 2>&1 >/dev/null) ||
        code=$?
    took=$((SECONDS - start))
}

# A simulator stopped after the run's first exposure: the run ends (its detector lost), and the
# script tells the truth of the simulator's end and ends, whether it takes the signal to end or
# ignores it and is killed; no simulator is left.
for ignores in no yes; do
    trap_term=""
    last="exec cat >/dev/null"
    [[ $ignores == no ]] || { trap_term="trap '' TERM"; last="exec sleep 60"; }
    built stopped 'echo "100  Reproducibility  exposure 1 of 2  pass so far"
sleep 0.5
echo "ovant: the detector was lost" >&2
exit 1' "$trap_term
echo \"halvex-sim: running\" >&2
read -r _
echo \$\$ >\"$t/sim-pid\"
kill -STOP \$\$
$last"
    run_job stopped
    case=$([[ $ignores == no ]] && echo "a stopped simulator" || echo "a stopped simulator that ignores SIGTERM")
    [[ $code == 1 ]] || fail "$case: exit code $code, not 1: $err"
    pid=$(cat "$t/sim-pid" 2>/dev/null) || pid=""
    [[ -n $pid ]] || fail "$case: the simulator never took the run's exposure: $err"
    if [[ $ignores == no ]]; then
        words="run.sh: the simulator (process $pid) was stopped (SIGSTOP, or Ctrl+Z) and did not end within 10 s of its input's end: it was told to end (SIGTERM, and continued), and ended"
    else
        words="run.sh: the simulator (process $pid) was stopped (SIGSTOP, or Ctrl+Z) and did not end within 10 s of its input's end, nor within 5 s of being told to: it was killed (SIGKILL)"
    fi
    [[ $err == *"$words"* ]] || fail "$case: not told \"$words\": $err"
    [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null && fail "$case: the simulator (process $pid) is still there"
    ((took < 90)) || fail "$case: took $took s"
    rm -f "$t/sim-pid"
done

# An exposure of another mode than the detector waits in, and a list that runs out before the
# run's first exposure: the run is told to end at once, the cause named, no busy machine.
while IFS='|' read -r case said words; do
    built cause "$waiting_run" "$(once_running "echo \"halvex-sim: detector 1: exposure list $t/job/exposures.txt$said\" >&2")"
    run_job cause
    [[ $code == 1 ]] || fail "$case: exit code $code, not 1: $err"
    for told in "$words" "run.sh: the run was told to end then (SIGTERM), rather than wait out its time-out"; do
        [[ $err == *"$told"* ]] || fail "$case: not told \"$told\": $err"
    done
    [[ $err == *"less busy"* ]] && fail "$case: told of a busy machine: $err"
    ((took < 10)) || fail "$case: the run ended $took s after its cause"
done <<CASES
an exposure of another mode|: exposure 1 is radiography; detector 1 waits in fluoroscopy: it is not sent, and no exposure of the list follows it until the detector is set to its mode|run.sh: the job's exposure list $t/job/exposures.txt holds an exposure of another mode than its test measures in (the simulator said which above): write each line's mode= as its test measures (radio, fluoro, mammo or dental), or leave mode= out
a list that ran out before the first exposure| ran out after 2 exposures; no more will come|run.sh: the job's exposure list $t/job/exposures.txt ran out before the run had every exposure it waits for
CASES

# A file system without locks: flock fails with ENOLCK (a network file system without its lock
# service). Named once, and the job runs.
built nolocks 'echo "    100  Reproducibility  pass"
exit 0' 'echo "halvex-sim: running" >&2
exec cat >/dev/null'
printf '#!/bin/sh\necho "flock: 9: No locks available" >&2\nexit 71\n' >"$t/tools/flock"
chmod 755 "$t/tools/flock"
run_job nolocks PATH="$t/tools:$PATH"
rm "$t/tools/flock"
[[ $code == 0 ]] || fail "no locks: exit code $code, not 0: $err"
told="run.sh: $t/nolocks is on a file system that keeps no locks (flock: No locks available; a network file system without its lock service): the job runs, but it cannot be kept apart from another job or a build of the same folder; run one at a time there"
[[ $err == "$told" ]] || fail "no locks: said \"$err\", not \"$told\""

# Ctrl+C while the job waits for another job of its build: said, exit code 130, nothing run;
# also when the Ctrl+C reaches flock before it takes the signal (as it starts: a stand-in that
# ignores it until the Ctrl+C was sent), when the script's trap runs only once flock ends.
mkdir -p "$t/nolocks/job"
exec 7<"$t/nolocks/job"
flock -x 7
real_flock=$(command -v flock)
printf '#!/bin/bash\ncase " $* " in *" -w "*) ;; *) exec %q "$@" ;; esac\ntrap "" INT\ntouch %q\nfor _ in $(seq 100); do [ -e %q ] && break; sleep 0.1; done\ntrap - INT\nexec %q "$@"\n' \
    "$real_flock" "$t/flock-waits" "$t/ctrl-c-sent" "$real_flock" >"$t/tools/flock"
chmod 755 "$t/tools/flock"
for lost in no yes; do
    case=$([[ $lost == no ]] && echo "Ctrl+C while waiting" || echo "Ctrl+C lost to flock as it starts")
    rm -f "$t/flock-waits" "$t/ctrl-c-sent"
    ready="this one waits for it to end"
    tools=""
    [[ $lost == no ]] || { ready=""; tools="$t/tools:"; }
    set -m
    PATH="$tools$PATH" TMPDIR="$t/tmp" bash "$script" --built "$t/nolocks" "$t/job" >/dev/null 2>"$t/waiting.err" &
    waiter=$!
    set +m
    for _ in $(seq 100); do
        if [[ -n $ready ]]; then grep -q "$ready" "$t/waiting.err" && break; else [[ -e $t/flock-waits ]] && break; fi
        sleep 0.1
    done
    grep -q "this one waits for it to end" "$t/waiting.err" || fail "$case: the job did not wait for the other: $(cat "$t/waiting.err")"
    kill -INT -- "-$waiter" # Ctrl+C reaches the terminal's foreground group
    touch "$t/ctrl-c-sent"
    code=0
    if ! timeout 30 tail --pid="$waiter" -f /dev/null; then
        fail "$case: the job did not end in 30 s"
        kill -KILL -- "-$waiter"
    fi
    wait "$waiter" || code=$?
    told="run.sh: ended by SIGINT while waiting for the other job to end: the job did not run, and its earlier outputs are kept"
    [[ $code == 130 && $(tail -1 "$t/waiting.err") == "$told" ]] ||
        fail "$case: exit code $code, said \"$(cat "$t/waiting.err")\""
done
rm "$t/tools/flock"
exec 7<&-

# A build folder held by a script that is stopped: how to end a stopped one, not Ctrl+C.
(
    exec 9<"$t/nolocks"
    flock -x 9
    kill -STOP "$BASHPID"
) &
holder=$!
for _ in $(seq 100); do
    [[ $(sed -n 's/.*) \(.\).*/\1/p' "/proc/$holder/stat" 2>/dev/null) == T ]] && break
    sleep 0.1
done
run_job nolocks
words="it is stopped (process $holder): continue it (fg in its terminal, or kill -CONT $holder) and let it end, or end it (kill -KILL $holder), then run again"
[[ $code == 1 && $err == *"$words" ]] || fail "a stopped holder: exit code $code, said \"$err\""
kill -KILL "$holder"
wait "$holder" 2>/dev/null || true
holder=""

# A script killed outright (SIGKILL) leaves its temporary folder, which holds a copy of the
# user's preferences: the next run of the script removes it, and leaves none of its own.
built killed "$waiting_run" 'read -r _'
TMPDIR="$t/tmp" bash "$script" --built "$t/killed" "$t/job" >/dev/null 2>&1 &
killed=$!
for _ in $(seq 100); do
    compgen -G "$t/tmp/ovant-run.*/owner" >/dev/null && break
    sleep 0.1
done
{
    kill -KILL "$killed"
    wait "$killed" || true
} 2>/dev/null
compgen -G "$t/tmp/ovant-run.*" >/dev/null || fail "a killed script: no temporary folder to find"
run_job nolocks
[[ $code == 0 ]] || fail "the run after a killed script: exit code $code: $err"
left=$(compgen -G "$t/tmp/ovant-run.*") && fail "a killed script's temporary folder is left: $left"

exit $((failures > 0))
