#!/usr/bin/env bash
# Builds the system and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

# Until the host program exists: the platform layer's own check of its services.
exec build/default/bin/platform_tests --gtest_brief=1
