#!/usr/bin/env bash
# Runs the core's suites under AddressSanitizer with UndefinedBehaviorSanitizer, and
# the suites of the concurrent parts (CTest label "tsan") under ThreadSanitizer, each
# in a build folder of its own that builds only what those suites need. Run
# scripts/test.sh once first: it installs the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Sanitized code runs several times slower than QtTest's 5-minute limit per test allows.
export QTEST_FUNCTION_TIMEOUT=1800000
# sanitized <build folder> <sanitizers> <label>
sanitized() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE="$2" \
    -DQUORVANE_BUILD_BENCH=OFF
  cmake --build "$1" -j"$jobs" --target "quorvane_$3_tests"
  scripts/with-services.sh ctest --test-dir "$1" --output-on-failure -j"$jobs" -L "^$3\$"
}
sanitized build-asan address,undefined core
sanitized build-tsan thread tsan
