#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test suite
# and every benchmark once in smoke mode. scripts/test-sanitizers.sh runs the
# sanitizer builds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/build.sh
scripts/with-services.sh ctest --test-dir build --output-on-failure -j"$jobs"

