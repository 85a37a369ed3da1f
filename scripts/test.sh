#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test suite and
# every benchmark once in smoke mode; then scripts/test-sanitizers.sh runs the core's
# suites and the application's window suites (the whole program among them) again
# under AddressSanitizer with UndefinedBehaviorSanitizer, and the suites
# of the concurrent parts under ThreadSanitizer. QUORVANE_BUILD_DIR names the build
# folder (build/ by default); the sanitizer builds go beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUORVANE_BUILD_DIR:-build}

scripts/build.sh
scripts/with-services.sh ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
scripts/test-sanitizers.sh
