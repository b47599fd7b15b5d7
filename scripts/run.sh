#!/usr/bin/env bash
# Builds the system and runs its main job: the detector simulator presents an all-in-one
# detector with an mAs meter over USB, and the protocol library's diagnostic client scans,
# connects, enables measurements, prints the readings of its exposures and downloads a waveform.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

bin=build/default/bin
"$bin/halvex-sim" --no-stdin --no-control --period 3000 &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
"$bin/nrdiag" --seconds 20
