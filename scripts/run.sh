#!/usr/bin/env bash
# Installs, builds and runs the system's main job: the radiographic test set performed
# unattended against the detector simulator (protocol -> instrument -> test elements ->
# results -> limits -> XML -> PDF). Prints the verdict and where the PDF is; exits 0 when the
# job completed (its test 200 fails on purpose: ovant's code 4), else with ovant's code (1 the
# run failed, 3 it was aborted).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/cores.sh
cmake --preset default >/dev/null
# Only what the job runs; scripts/test.sh builds everything.
jobs=$(build_jobs)
cmake --build --preset default -j "$jobs" --target main_job

bin=build/default/bin
job=app/ovant/jobs/radiographic
out=build/default/job
mkdir -p "$out"

# The plug-in's preferences, as an installer sets them.
"$bin/ovant" setup

# The simulator sends the job's exposures in order, one a second while the tests measure,
# each once the run has taken the last (its progress line goes to the simulator as "taken"
# on its standard input: a busy machine loses none); the run starts once it says it is
# running (its devices are there).
commands="$out/halvex-sim.in"
rm -f "$commands"
mkfifo -m 600 "$commands"
"$bin/halvex-sim" --no-control --period 1000 --hold 5000 \
    --exposures "$job/exposures.txt" <"$commands" >/dev/null 2>"$out/halvex-sim.log" &
sim=$!
exec 3>"$commands"
trap 'exec 3>&-; kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true; rm -f "$commands"' EXIT
for _ in $(seq 100); do
    grep -q "running" "$out/halvex-sim.log" 2>/dev/null && break
    kill -0 "$sim" 2>/dev/null || { cat "$out/halvex-sim.log" >&2; exit 1; }
    sleep 0.1
done

status=0
set +o pipefail
"$bin/ovant" run "$job/radiographic.xml" --operator "$job/operator.txt" \
    --results "$out/radiographic.results.xml" --timeout 300 |
    while IFS= read -r line; do
        printf '%s\n' "$line"
        case "$line" in
        *"  exposure "*" so far") echo taken >&3 ;;
        esac
    done
status=${PIPESTATUS[0]}
set -o pipefail
if [ -f "$out/radiographic.results.xml" ]; then
    report=0
    "$bin/ovant" report "$out/radiographic.results.xml" --pdf "$out/radiographic.pdf" ||
        report=$?
    # A report that failed is the job's failure unless the run already went wrong.
    if [ "$report" -ne 0 ] && { [ "$status" -eq 0 ] || [ "$status" -eq 4 ]; }; then
        status=$report
    fi
    echo "PDF: $(realpath "$out/radiographic.pdf")"
fi
case "$status" in
0) echo "verdict: every test passed" ;;
4) echo "verdict: a test failed its limits (test 200 does on purpose)"; status=0 ;;
*) echo "the run did not complete as it should (ovant exit code $status)" >&2 ;;
esac
exit "$status"
