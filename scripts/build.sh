#!/usr/bin/env bash
# Installs the packages, configures and builds into build/ (or QUORVANE_BUILD_DIR).
# Arguments go to the configure step (scripts/test.sh sets the debug information so).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUORVANE_BUILD_DIR:-build}
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" -j"$(nproc)"
