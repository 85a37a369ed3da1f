#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test suite
# and every benchmark once in smoke mode; then runs the core's suites again under
# AddressSanitizer with UndefinedBehaviorSanitizer, and the suites of the concurrent
# parts (CTest label "tsan") under ThreadSanitizer, each in a build folder of its own
# that builds only what those suites need.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/build.sh
scripts/with-services.sh ctest --test-dir build --output-on-failure -j"$jobs"

# sanitized <build folder> <sanitizers> <label>
sanitized() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE="$2" \
    -DQUORVANE_BUILD_BENCH=OFF
  cmake --build "$1" -j"$jobs" --target "quorvane_$3_tests"
  scripts/with-services.sh ctest --test-dir "$1" --output-on-failure -j"$jobs" -L "^$3\$"
}
sanitized build-asan address,undefined core
sanitized build-tsan thread tsan
