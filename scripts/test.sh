#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test suite and
# every benchmark once in smoke mode; then scripts/test-sanitizers.sh runs the core's
# suites and the application's window suites (the whole program among them) again
# under AddressSanitizer with UndefinedBehaviorSanitizer, and the suites
# of the concurrent parts under ThreadSanitizer. QUORVANE_BUILD_DIR names the build
# folder (build/ by default); the sanitizer builds go beside it. The sanitizer suites
# run even when normal suites failed; the end says how each of the three runs went,
# and the command fails if any did.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUORVANE_BUILD_DIR:-build}
# How many files compile and suites run at once (all the cores by default).
jobs=${QUORVANE_JOBS:-$(nproc)}

# Line tables are all a failing suite's backtrace needs; full debug information
# makes the larger tests compile a third or more slower.
# Where the run's time goes, in its log.
mark() { echo "test.sh: $1 after $SECONDS s"; }
scripts/build.sh -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
mark "set-up and the normal build done"

# The suites leave most cores idle (those sharing the display run one at a time): the
# sanitizer builds take what is left beside them, at the lowest priority so that the
# suites keep theirs, one after the other in a session of their own (an early exit
# stops all of it): ThreadSanitizer's (the smaller) first, then AddressSanitizer's at
# once, beside whichever suites still run. Each build's output follows once it ends.
rm -f "$build"/{tsan,asan}-build.status
setsid nice -n 19 bash -c '
  for set in tsan asan; do
    status=0
    scripts/test-sanitizers.sh build "$set" >"$1/$set-build.log" 2>&1 || status=$?
    echo "$status" >"$1/$set-build.status"
  done' _ "$build" &
builder=$!
trap 'kill -- "-$builder" 2>/dev/null || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# finished <sanitizer set>: whether its build succeeded.
finished() {
  local file="$build/$1-build.status"
  while [ ! -s "$file" ] && kill -0 "$builder" 2>/dev/null; do
    sleep 1
  done
  cat "$build/$1-build.log"
  if [ "$(cat "$file" 2>/dev/null)" != 0 ]; then
    echo "test.sh: the $1 build failed" >&2
    return 1
  fi
}
# The result of each run, reported together at the end.
results=()
failed=0
result() {
  results+=("$1: $2")
  [ "$2" = passed ] || failed=1
}

if ctest --test-dir "$build" --output-on-failure -j"$jobs"; then
  result "normal suites" passed
else
  result "normal suites" FAILED
fi
mark "the normal suites done"
tsan_built=0
finished tsan && tsan_built=1
mark "the ThreadSanitizer build done"
if [ "$tsan_built" -eq 0 ]; then
  result "ThreadSanitizer suites" "FAILED (the build failed)"
elif scripts/test-sanitizers.sh run tsan; then
  result "ThreadSanitizer suites" passed
else
  result "ThreadSanitizer suites" FAILED
fi
mark "the ThreadSanitizer suites done"
if ! finished asan; then
  result "AddressSanitizer suites" "FAILED (the build failed)"
elif scripts/test-sanitizers.sh run asan; then
  result "AddressSanitizer suites" passed
else
  result "AddressSanitizer suites" FAILED
fi
mark "the AddressSanitizer suites done"
for line in "${results[@]}"; do
  echo "test.sh: $line"
done
exit "$failed"
