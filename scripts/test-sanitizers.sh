#!/usr/bin/env bash
# Runs the core's suites (CTest label "core") and the application's suites that drive
# real windows, the whole program among them (label "asan"), under AddressSanitizer with
# UndefinedBehaviorSanitizer, and the suites of the concurrent parts (label "tsan")
# under ThreadSanitizer, each in a build folder of its own beside the normal one
# (<build>-asan, <build>-tsan) that builds only what those suites need. Under a
# sanitizer the suites size their few megabyte-sized inputs down (SanitizedBuild.h).
# "build" or "run" does only that step, "asan" or "tsan" only that folder; no
# argument builds and runs both. QUORVANE_JOBS compiles that many files and runs that
# many suites at once (all the cores by default). scripts/test.sh runs this after the normal build;
# alone, run scripts/install-deps.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${QUORVANE_JOBS:-$(nproc)}
build=${QUORVANE_BUILD_DIR:-build}
steps=(build run)
sets=(asan tsan)
for arg in "$@"; do
  case "$arg" in
    build | run) steps=("$arg") ;;
    asan | tsan) sets=("$arg") ;;
    *) echo "test-sanitizers.sh: unknown argument '$arg' (build, run, asan or tsan)" >&2; exit 2 ;;
  esac
done
# built <build folder> <sanitizers> <label>...
built() {
  local folder=$1 sanitizers=$2
  shift 2
  local targets=()
  for label in "$@"; do
    targets+=("quorvane_${label}_tests")
  done
  # -O1 and line tables only: what the sanitizers' reports need, built in far less time
  # than full optimisation and debug information.
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE="$sanitizers" "${launcher[@]}" \
    -DQUORVANE_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
  cmake --build "$folder" -j"$jobs" --target "${targets[@]}"
}
# suites <build folder> <label>...
suites() {
  local folder=$1 labels
  shift
  labels=$(IFS='|'; echo "$*")
  ctest --test-dir "$folder" --output-on-failure -j"$jobs" -L "^($labels)\$"
}
for set in "${sets[@]}"; do
  for step in "${steps[@]}"; do
    case "$set $step" in
      "asan build") built "$build-asan" address,undefined core asan ;;
      "asan run") suites "$build-asan" core asan ;;
      "tsan build") built "$build-tsan" thread tsan ;;
      "tsan run") suites "$build-tsan" tsan ;;
    esac
  done
done
