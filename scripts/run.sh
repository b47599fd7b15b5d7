#!/usr/bin/env bash
# Runs a job unattended against the detector simulator, the system's main job (the radiographic
# test set) or one's own: installs and builds what it needs, sends the job's exposures, runs its
# template with its operator script, prints the results to PDF and says the verdict.
# Started by another shell (sh scripts/run.sh, zsh): the same under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

script=run.sh
usage="usage: bash scripts/run.sh [--built FOLDER] [--] [JOB_FOLDER]"
help="Runs a job unattended against the detector simulator (halvex-sim) and prints its
results to PDF: the system's main job, the radiographic test set
(app/ovant/jobs/radiographic), or the job in JOB_FOLDER.

$usage

A job folder holds the job's template (its one .xml file), the operator script
operator.txt and the simulator's exposure list exposures.txt
(docs/writing-a-job.md). The script installs the packages the build needs
(scripts/setup.sh), builds what the job runs, installs the plug-in's
preferences (ovant setup) when they are not, starts the simulator, runs the job
and prints the results to PDF. The job is judged with its build's plug-in
template, in a copy of your preferences; preferences that name another are
told and left as they are. Each exposure waits until the run has taken the
last one, so a busy machine loses none; a list that runs out ends the run
within seconds, named, and so does an exposure of another mode than its test
measures in. It prints the results' and the PDF's paths and the verdict; they
are in build/default/job/, named after the template, with the simulator's
log. The earlier results of the job are removed only once the
simulator runs. A build and the runs of its programs keep apart: a script that
finds the build folder in use the other way (building, or running the
programs) is refused at once, naming the one that uses it; so is a job whose
detectors another simulator serves. A second job of the same build waits for
the first to end before it touches the outputs, told.

Options:
  --built FOLDER   run the programs already built in FOLDER (a build folder
                   such as build/default, holding bin/ and lib/): nothing is
                   installed or built; the results go to FOLDER/job/, which
                   must be yours to write (a clone of yours builds its own:
                   bash scripts/run.sh there)
  -h, --help       this text
  --               the end of the options: a job folder whose name starts with
                   - follows it

Settings:
  OVANT_BUILD_JOBS  how many jobs build: a whole number from 1 to 4096 (on a
                    machine shared with other work); unset, every core the
                    process may keep busy
  TMPDIR            where its temporary folder goes (the simulator's and the
                    run's named pipes), /tmp when unset; one it cannot write
                    is named before anything is built or removed

Exit codes:
  0  the job completed: every test passed, or a test failed its limits (the
     verdict says which; the main job's test 200 fails on purpose)
  1  the run failed, or could not start (with ovant's code 1 and why), or its
     results cannot be judged as the job's: its exposure list held more
     exposures than the run took, or the main job's results are not the ones
     it expects (test 200 failed, every other passed)
  2  a command line that does not read
  3  the run was aborted
  129, 130, 143
     the script was told to end (SIGHUP, SIGINT, SIGTERM): the run was stopped
     and its results saved and printed; told before the run started (while it
     built, or waited for another job), it says so, and nothing ran"

source "$root/scripts/command_line.sh"

built=""
job=""
asked=0
take_job() {
    [[ -z $job ]] || refuse "one job folder at most, not \"$job\" and \"$1\""
    [[ -n $1 ]] || refuse "the job folder's name is empty"
    job=$1
}
while (($# > 0)); do
    case $1 in
    -h | --help)
        ((asked == 0)) || refuse "--help is given twice"
        asked=1
        ;;
    --built)
        [[ -z $built ]] || refuse "--built is given twice"
        (($# > 1)) && [[ -n $2 ]] || refuse "--built needs a build folder"
        built=$2
        shift
        ;;
    --)
        shift
        (($# <= 1)) || refuse "one job folder at most, not \"$1\" and \"$2\""
        (($# == 0)) || take_job "$1"
        break
        ;;
    -*) refuse "unknown option $1 (a job folder whose name starts with - is named after --)" ;;
    *) take_job "$1" ;;
    esac
    shift
done
if ((asked == 1)); then
    [[ -z $built ]] || refuse "--help takes no other argument, not --built"
    [[ -z $job ]] || refuse "--help takes no other argument, not \"$job\""
    show_help
fi

# The job: its folder holds one template, the operator script and the exposure list. The
# folders named are taken from where the script was called.
job=${job:-$root/app/ovant/jobs/radiographic}
[[ -d $job ]] || refuse "$job is no folder: name a job folder"
templates=()
for template in "$job"/*.xml; do
    [[ -f $template ]] && templates+=("$template")
done
if ((${#templates[@]} != 1)); then
    # The folder as typed, and where it is when typed relatively (".").
    folder=$job
    [[ $job == /* ]] || folder="$job ($(cd -- "$job" && pwd))"
    ((${#templates[@]} > 0)) ||
        refuse "$folder holds no template (.xml file): a job folder holds its template, operator.txt and exposures.txt"
    names=$(printf ', %s' "${templates[@]##*/}")
    refuse "$folder holds ${#templates[@]} .xml files (${names:2}): a job folder holds one, its template; move the others out of it"
fi
template=${templates[0]}
for needed in operator.txt exposures.txt; do
    if [[ -L $job/$needed || -e $job/$needed ]] && [[ ! -f $job/$needed ]]; then
        case $(stat -L -c %F -- "$job/$needed" 2>/dev/null) in
        directory) kind="a folder" ;;
        fifo) kind="a named pipe" ;;
        socket) kind="a socket" ;;
        "") kind="a link to nothing" ;;
        *) kind="a device" ;;
        esac
        refuse "$job/$needed is no file (it is $kind): a job folder holds its template, operator.txt and exposures.txt as files"
    fi
    [[ -f $job/$needed ]] || refuse "$job has no $needed: a job folder holds its template, operator.txt and exposures.txt"
done
name=$(basename -- "$template" .xml)
job=$(cd -- "$job" && pwd)
template=$job/$name.xml

if [[ -n $built ]]; then
    [[ -x $built/bin/ovant && -x $built/bin/halvex-sim ]] ||
        refuse "$built holds no built ovant and halvex-sim (in bin/): name a build folder"
    built=$(cd -- "$built" && pwd -P)
fi

source "$root/scripts/build_folder.sh"
source "$root/scripts/cores.sh"
if [[ -z $built ]]; then
    # What stops a build is told before anything is installed or built.
    refuse_foreign_build_folder "$root/build/default" default
    refuse_unwritable_build_places
    jobs=$(build_jobs) || exit 1
fi
# The registry the user named is named from where the script was called.
if [[ -n ${OVANT_REGISTRY:-} && $OVANT_REGISTRY != /* ]]; then
    export OVANT_REGISTRY=$PWD/$OVANT_REGISTRY
fi

# A failure of the job's own: why and what to do, exit code 1.
fail() {
    tell "$script: $1"
    exit 1
}

# Whether process $1 has ended: reaped already (its entry gone), or a zombie.
process_ended() {
    local state
    state=$(sed -n 's/.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null) || true
    [[ -z $state || $state == Z ]]
}

# Whether process $1 is stopped (Ctrl+Z, SIGSTOP): it takes no signal but SIGKILL until it
# is continued.
process_stopped() {
    [[ $(sed -n 's/.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null) == [Tt] ]]
}

# Ends process $1, one of the script's: told to end (SIGTERM, and continued when it was
# stopped), then killed when it has not ended within $2 seconds; reaped. Says how it ended:
# "ended" or "killed".
end_process() {
    local pid=$1 grace=$2 tenths
    kill -TERM "$pid" 2>/dev/null || true
    kill -CONT "$pid" 2>/dev/null || true
    for ((tenths = 0; tenths < grace * 10; tenths++)); do
        process_ended "$pid" && break
        sleep 0.1
    done
    if process_ended "$pid"; then
        ended_how=ended
    else
        kill -KILL "$pid" 2>/dev/null || true
        ended_how=killed
    fi
    wait "$pid" 2>/dev/null || true
}

# The temporary folder (the simulator's and the run's named pipes, the copy of the user's
# preferences), made before anything is built or removed, and removed on every way out; the
# exit trap ends what the script started, each within its grace. A script killed outright
# (SIGKILL) leaves its folder: the next run of the script removes it (remove_stale_folders).
# Another job's: ovant-run.* in TMPDIR, the user's, whose script no longer runs.
remove_stale_folders() {
    local folder owner command
    for folder in "${TMPDIR:-/tmp}"/ovant-run.*; do
        [[ -d $folder && ! -L $folder && -O $folder ]] || continue
        owner=$(cat -- "$folder/owner" 2>/dev/null) || owner=""
        command=""
        [[ ! $owner =~ ^[0-9]+$ ]] || command=$(tr '\0' ' ' 2>/dev/null <"/proc/$owner/cmdline") || true
        # However the script was started (bash scripts/run.sh, ./run.sh): its name is run.sh.
        [[ $command == *run.sh* ]] || rm -rf -- "$folder" 2>/dev/null || true
    done
}
remove_stale_folders
fifo=$(make_temporary_folder ovant-run) || exit 1
echo $$ >"$fifo/owner"
sim=""
run=""
reader=""
printer=""
watcher=""
end_all() {
    exec 3>&-
    local process
    # The run saves what it measured when told to end: it has longer.
    [[ -z $run ]] || end_process "$run" 30
    for process in "$reader" "$printer" "$watcher" "$sim"; do
        [[ -z $process ]] || end_process "$process" 5
    done
    rm -rf -- "$fifo"
}
trap end_all EXIT

# A signal before the run starts ends the script at once (its code: 128 and the signal's
# number), saying what it was doing; the exit trap ends what it started.
doing="preparing the job"
stopped_early() {
    tell "$script: ended by $1 while $doing: the job did not run, and its earlier outputs are kept"
    exit "$2"
}
trap 'stopped_early SIGINT 130' INT
trap 'stopped_early SIGTERM 143' TERM
trap 'stopped_early SIGHUP 129' HUP

cd "$root"
doing="building the job's programs"
if [[ -z $built ]]; then
    # The build goes to build/default: a checkout this user cannot write is told before
    # anything is installed or built.
    place=$root/build/default
    [[ -d $place ]] || place=$root/build
    [[ -d $place ]] || place=$root
    if [[ ! -w $place || ! -x $place ]]; then
        fail "cannot build in $place: it is $(stat -c %U "$place")'s, and this user cannot write it: clone the repository to a folder of yours, or run the programs built there with --built FOLDER"
    fi
    bash scripts/setup.sh
    mkdir -p build/default
    # Alone while it builds: a run of its programs meanwhile would start one half written.
    lock_build_folder build/default build
    cmake --preset default >/dev/null
    # Only what the job runs; scripts/test.sh builds everything.
    cmake --build --preset default -j "$jobs" --target main_job
    share_build_folder build/default
    built=$(cd build/default && pwd -P)
else
    lock_build_folder "$built" run
fi
bin=$built/bin
out=$built/job
results=$out/$name.results.xml
pdf=$out/$name.pdf
log=$out/$name.halvex-sim.log

# The job's outputs go to its folder: one this user cannot write is told before anything starts.
own_build="a clone of yours builds its own: bash scripts/run.sh there builds build/default, or cmake --preset default && cmake --build --preset default --target main_job"
if ! why=$(mkdir -p "$out" 2>&1); then
    fail "cannot make the job's output folder $out (${why##*: }): name a build folder of yours with --built ($own_build)"
fi
if [[ ! -w $out || ! -x $out ]]; then
    owner=$(stat -c %U "$out")
    fail "cannot write the job's output folder $out (it is $owner's, $(stat -c %A "$out")): run the job as $owner, or name a build folder of yours with --built ($own_build)"
fi
for earlier in "$results" "$pdf" "$log"; do
    if [[ -L $earlier || (-e $earlier && ! -f $earlier) ]]; then
        fail "$earlier is no file of an earlier run (a link, a folder or a device): move it away"
    fi
done

# A standard output that is gone (a closed pipe or terminal) ends neither the script nor the
# run: the results and the PDF are made all the same, and the exit code tells the verdict.
trap '' PIPE
say() {
    printf '%s\n' "$(printable "$1")" 2>/dev/null || true
}

# The plug-in's preferences, as an installer sets them when they are not (preferences that
# name another template are kept). Its words are passed on: an output that cannot be written
# is told as the script's, and the job runs on.
doing="installing the plug-in's preferences"
installed=$("$bin/ovant" setup) || fail "ovant setup could not install the plug-in's preferences (above); the job's earlier outputs are kept"
[[ -z $installed ]] || printf '%s\n' "$installed" 2>/dev/null ||
    tell "$script: the standard output cannot be written (it is closed, full or gone): the job runs on and saves its results and PDF; send the output to a terminal or a file to see its progress"

# The job is judged with its build's plug-in template: its programs run with a copy of the
# user's preferences that names it, so those that name another's stay as they are.
own=$built/lib/Ovant\ Halvex.mpc
jobregistry=$fifo/registry
mkdir -m 700 "$jobregistry"
users=${OVANT_REGISTRY:-}
if [[ -z $users ]]; then
    # Where the programs keep the user's registry (platform/src/registry.cpp).
    if [[ ${XDG_CONFIG_HOME:-} == /* ]]; then
        users=$XDG_CONFIG_HOME/ovant/registry
    else
        users=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.config/ovant/registry
    fi
fi
for hive in HKEY_LOCAL_MACHINE.txt HKEY_CURRENT_USER.txt; do
    [[ ! -f $users/$hive ]] || cp -- "$users/$hive" "$jobregistry/$hive" ||
        fail "cannot copy your preferences ($users/$hive) for the job"
done
export OVANT_REGISTRY=$jobregistry
named=$("$bin/ovant" setup --template "$own") ||
    fail "ovant setup could not name the build's template $own for the job (above); the job's earlier outputs are kept"
if [[ $named != "Configuration already names $own; nothing changed" ]]; then
    say "$script: this job is judged with its build's plug-in template $own; your preferences name another (above), and are left as they are"
fi

# The simulator sends the job's exposures in order, one a second while the tests measure,
# each once the run has taken the last (its progress line goes to the simulator as "taken"
# on its standard input: a busy machine loses none; one the run never takes is followed after
# 20 s, said in its log); the run starts once it says it is running (its devices are there).
# The simulator, the run and the run's reader each have a process group of their own: a
# signal to the script's group (Ctrl+C) reaches the script alone, which passes it to the run.
# The simulator's log is this run's own: kept in the temporary folder while it runs, and put
# in the job's folder once the run ended (a job refused for another's detectors leaves the
# other's log as it is).
commands=$fifo/halvex-sim.in
lines=$fifo/run.out
printed=$fifo/run.lines
simlog=$fifo/halvex-sim.log
: >"$printed"
: >"$simlog"
mkfifo -m 600 "$commands" "$lines"
# The simulator ends with its input: when the script ends, however, it ends too.
doing="starting the detector simulator"
set -m
"$bin/halvex-sim" --no-control --alone --period 1000 --hold 20000 \
    --exposures "$job/exposures.txt" <"$commands" >/dev/null 2>"$simlog" &
sim=$!
set +m
exec 3>"$commands"
# It reads its whole list before it runs: a long one takes longer than the 10 s it is given,
# told, up to 120 s.
for ((tenths = 1; tenths <= 1200; tenths++)); do
    grep -q "^halvex-sim: running" "$simlog" && break
    kill -0 "$sim" 2>/dev/null || fail "the simulator could not start: $(cat "$simlog")"
    ((tenths != 100)) ||
        tell "$script: the simulator still reads the job's exposure list ($(du -h -- "$job/exposures.txt" | cut -f1)) after 10 s: it is waited for, at most 120 s (Ctrl+C stops waiting)"
    sleep 0.1
done
grep -q "^halvex-sim: running" "$simlog" || fail "the simulator did not say it runs in 120 s: $(cat "$simlog")"
keep_log() {
    cp --remove-destination -- "$simlog" "$log" 2>/dev/null ||
        tell "$script: cannot keep the simulator's log as $log"
}

# One job at a time writes the output folder (another job of this build with detectors of its
# own would remove this one's outputs): a second waits for the first, told.
doing="waiting for the other job to end"
wait_for_job_folder "$out" 1800 || exit 1
doing="starting the run"
# Everything the run needs is there: this job's outputs of an earlier run are removed, so
# that none stands beside this run's as if it were this run's.
rm -f -- "$results" "$pdf"

# The run's lines: each progress line goes to the simulator first, as "taken" (nothing but
# the simulator's pipe stands between the run and it), then to a file that the printer copies
# to the standard output: an output that blocks or is gone (a pager, a closed terminal or
# pipe) holds up neither the feed nor the run. A simulator that has ended is told once.
read_run() {
    trap '' PIPE
    local line gone=0
    while IFS= read -r line || [[ -n $line ]]; do
        case "$line" in
        *"  exposure "*" so far")
            if ! { echo taken >&3; } 2>/dev/null && ((gone == 0)); then
                gone=1
                tell "$script: the simulator has ended and takes no more of the run's progress (its log is kept as $log once the run ends): the run waits for exposures that do not come"
            fi
            ;;
        esac
        printf '%s\n' "$line" >>"$printed" || true
    done <"$lines"
}

# A signal to the script is passed to the run, which ends as told and saves its results; the
# first one is kept for the verdict and the exit code.
stopped=""
signalled=0
pass_on() {
    signalled=1
    stopped=${stopped:-$1}
    [[ -z $run ]] || kill -s "$1" "$run" 2>/dev/null || true
}
trap 'pass_on INT' INT
trap 'pass_on TERM' TERM
trap 'pass_on HUP' HUP

# Waits for the process $1 to end, through any signal passed on meanwhile (a trapped signal
# ends wait early); its exit code in ended.
wait_for() {
    while :; do
        signalled=0
        wait "$1" && ended=0 || ended=$?
        ((signalled)) || return 0
    done
}

# The run waits for an exposure that its list will not send (the simulator said the list ran
# out): it has no exposure yet, its test's last exposure so far is not its last, or it still
# runs 10 s on (its last test complete, it may end on its own). It is told to end, as a signal
# would tell it (it saves what it measured), rather than wait out its time-out.
stop_waiting_run() {
    local last=""
    last=$(grep -o "  exposure [0-9]* of [0-9]*" "$printed" | tail -1) || true
    if [[ $last =~ exposure\ ([0-9]+)\ of\ ([0-9]+) ]] && ((BASH_REMATCH[1] >= BASH_REMATCH[2])); then
        for _ in $(seq 50); do
            kill -0 "$run" 2>/dev/null || return 0
            sleep 0.2
        done
    fi
    : >"$fifo/list-ran-out"
    kill -TERM "$run" 2>/dev/null || true
}

# What the simulator says during the run (an exposure held to the end of its hold and not
# taken, its list run out, an exposure of another mode than its detector waits in) goes to the
# standard error as it says it. An exposure the detector will not take ends the run at once:
# none of the list follows it.
watch_simulator() {
    trap '' PIPE
    local line
    while IFS= read -r line; do
        printf '%s\n' "$line" >&2 || true
        case $line in
        *" ran out after "*) stop_waiting_run ;;
        *"; detector "*" waits in "*)
            : >"$fifo/list-ran-out"
            kill -TERM "$run" 2>/dev/null || true
            ;;
        esac
    done
}

# Whether the simulator ended: reaped already (its entry gone), or a zombie.
simulator_ended() {
    process_ended "$sim"
}

# The simulator ended while the run still needed it (killed, or failed): the run lost its
# detector, and says so; the script says what ended the simulator, its exit code or signal.
simulator_ended_early() {
    local code how
    simulator_ended || return 0
    wait "$sim" && code=0 || code=$?
    # A signal it caught it names in its log, with who sent it.
    how=$(sed -n 's/^halvex-sim: ended by \(.*\); its devices are unplugged$/by \1/p' "$simlog")
    if ((code > 128)); then
        how="by SIG$(kill -l "$code")"
    elif [[ -z $how ]]; then
        how="with exit code $code"
    fi
    tell "$script: the simulator (process $sim) ended during the run, $how: the run lost its detector (above); its log is kept as $log. Leave the job's simulator running until the job ends, then run it again"
    sim=""
}

said=$(($(stat -c %s "$simlog") + 1))
set -m
read_run &
reader=$!
# An output that cannot be written ends the printer; the script has said so (above).
(
    trap - PIPE
    exec tail -n +1 -s 0.2 -f --pid="$reader" "$printed" 2>/dev/null
) &
printer=$!
"$bin/ovant" run "$template" --operator "$job/operator.txt" --results "$results" \
    --timeout 300 </dev/null >"$lines" &
run=$!
tail -c "+$said" -s 0.2 -f --pid="$reader" "$simlog" | watch_simulator &
watcher=$!
set +m
wait_for "$run"
status=$ended
run=""
simulator_ended_early
wait_for "$reader"
reader=""
# The printer and the watcher end once they have copied what the reader left.
wait_for "$printer"
wait_for "$watcher"
printer=""
watcher=""
# The simulator ends with its input, saying in its log what of the list the run did not take;
# one that does not within 10 s is ended (continued when it was stopped, killed when it does
# not end within 5 s more) and told how.
exec 3>&-
if [[ -n $sim ]]; then
    for _ in $(seq 100); do
        simulator_ended && break
        sleep 0.1
    done
    if simulator_ended; then
        wait "$sim" 2>/dev/null || true
    else
        how="did not end within 10 s of its input's end"
        ! process_stopped "$sim" || how="was stopped (SIGSTOP, or Ctrl+Z) and $how"
        end_process "$sim" 5
        if [[ $ended_how == ended ]]; then
            tell "$script: the simulator (process $sim) $how: it was told to end (SIGTERM, and continued), and ended"
        else
            tell "$script: the simulator (process $sim) $how, nor within 5 s of being told to: it was killed (SIGKILL)"
        fi
    fi
    sim=""
fi
keep_log

# The results are where the run was asked to save them: this job's earlier outputs were removed
# before it started. A run that could not save them there ends with exit code 1, having said
# where it kept them.
if [[ -f $results && ! -L $results ]]; then
    say "results: $(realpath "$results")"
    report=0
    written=$("$bin/ovant" report "$results" --pdf "$pdf" 2>"$fifo/report.err") || report=$?
    say "$written"
    # The record's exit code 4 is the verdict's "a test failed its limits", said there.
    grep -vx "ovant: the record gives exit code 4, as its run's: a test failed its limits" \
        "$fifo/report.err" >&2 || true
    # A report that failed is the job's failure unless the run already went wrong.
    if [ "$report" -ne 0 ] && { [ "$status" -eq 0 ] || [ "$status" -eq 4 ]; }; then
        status=$report
    fi
    [ ! -f "$pdf" ] || say "PDF: $(realpath "$pdf")"
fi
# What the simulator said besides its start (above, as it said it): an exposure of another
# mode than the test measures in, that the job's list ran out, or an exposure the run did not
# take in time. The advice of a busy machine is for the last alone.
if [ "$status" -ne 0 ] && [ "$status" -ne 4 ] && grep -q "; detector [0-9]* waits in " "$simlog"; then
    tell "$script: the job's exposure list $job/exposures.txt holds an exposure of another mode than its test measures in (the simulator said which above): write each line's mode= as its test measures (radio, fluoro, mammo or dental), or leave mode= out"
elif [ "$status" -ne 0 ] && [ "$status" -ne 4 ] && grep -q "ran out after" "$simlog"; then
    tell "$script: the job's exposure list $job/exposures.txt ran out before the run had every exposure it waits for (the simulator said so above): give it one line for each exposure the template's tests take"
fi
if [ "$status" -ne 0 ] && [ "$status" -ne 4 ] && [[ -e $fifo/list-ran-out ]]; then
    tell "$script: the run was told to end then (SIGTERM), rather than wait out its time-out"
fi
if grep -q " replaces exposure [0-9]* (.*), not taken" "$simlog"; then
    tell "the simulator said what stands above (its log: $log): an exposure it names was not taken by the run in its hold; run the job again, on a machine less busy"
fi
if [[ -n $stopped ]] && [ "$status" -ne 0 ] && [ "$status" -ne 4 ]; then
    say "verdict: the run was stopped (SIG$stopped): the results hold what it measured until then"
    exit $((128 + $(kill -l "$stopped")))
fi
if [ "$status" -ne 0 ] && [ "$status" -ne 4 ]; then
    tell "the run did not complete as it should (ovant exit code $status)"
    exit "$status"
fi
# A list longer than the run took: the run took its first exposures in order, so one too many
# for a test sent each after it to a later test than meant, and the last were never measured.
# The simulator says at its end what it had left.
left=$(sed -n 's/.* ended with \([0-9]*\) of its \([0-9]*\) exposures not taken$/\1 \2/p' "$simlog" | tail -1)
if [[ -n $left ]]; then
    read -r extra listed <<<"$left"
    took=$((listed - extra))
    if ((took == 0)); then
        what="the run took none of them: no test of the template measured an exposure"
    else
        what="the run took its first $took in order: where the list holds one too many for a test, each exposure after it went to a later test than meant, and a test the operator marked not applicable or skipped took fewer than the list gave it"
    fi
    tell "$script: the job's exposure list $job/exposures.txt holds $extra more exposure$( ((extra == 1)) || echo s) than the run took (the simulator's log: $log): $what; give it one line for each exposure the template's tests take"
    exit 1
fi
# The verdict is the run's exit code: 4, a test failed its limits; 0, every test passed.
verdict="every test passed"
((status != 4)) || verdict="a test failed its limits"
# The main job's results are known (its test 200 fails on purpose, every other passes): others
# (another detector measured, exposures in other tests) are told test by test, as the run's
# summary named them, not as its verdict.
if [[ $job -ef $root/app/ovant/jobs/radiographic ]]; then
    # Each test's line of the run's summary: "    200  kVp Accuracy  fail".
    tested='^    \([0-9]*\)  \(.*\)  \([a-z][a-z ]*\)$'
    if ((status != 4)) || [[ $(sed -n "s/$tested/\\1 \\3/p" "$printed") != $'100 pass\n200 fail\n300 pass' ]]; then
        judged=$(sed -n "s/$tested/test \\1 (\\2) \\3/p" "$printed")
        tell "$script: the main job's results are not what it expects (test 200 fails its limits on purpose, every other test passes): ${judged//$'\n'/, }; run the job again, with no other simulator serving its detectors"
        exit 1
    fi
    verdict+=" (test 200 does on purpose)"
fi
say "verdict: $verdict"
exit 0
