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

# Line tables are all a failing suite's backtrace needs; full debug information
# nearly doubles the time to compile a test.
scripts/build.sh -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

# The suites leave most cores idle (those sharing the display run one at a time): the
# sanitizer builds take what is left, at the lowest priority so the suites keep theirs.
# They run in a session of their own so that an early exit stops the whole build.
log="$build-sanitizers-build.log"
setsid nice -n 19 scripts/test-sanitizers.sh build >"$log" 2>&1 &
builder=$!
trap 'kill -- "-$builder" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
scripts/with-services.sh ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
echo "test.sh: the normal suites passed; waiting for the sanitizer builds"
status=0
wait "$builder" || status=$?
trap - EXIT
cat "$log"
if [ "$status" -ne 0 ]; then
  echo "test.sh: the sanitizer builds failed" >&2
  exit "$status"
fi
scripts/test-sanitizers.sh run
