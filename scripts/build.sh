#!/usr/bin/env bash
# Installs the packages, configures and builds into build/ (or QUORVANE_BUILD_DIR).
# Arguments go to the configure step (scripts/test.sh sets the debug information so).
# QUORVANE_JOBS compiles that many files at once (all the cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUORVANE_BUILD_DIR:-build}
scripts/install-deps.sh
# A compiler cache, where installed, makes a second build of the same code quick.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
cmake --build "$build" -j"${QUORVANE_JOBS:-$(nproc)}"
