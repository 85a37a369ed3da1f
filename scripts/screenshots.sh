#!/usr/bin/env bash
# Renders every gallery program's views, dark and light, into build/screenshots/.
# One gallery program per area (gallery/<area>/); each takes the output folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out="$build/screenshots"
mkdir -p "$out"
# Every area's gallery is built (a no-op when up to date), so none is left out or stale.
targets=$(for area in gallery/*/; do echo "quorvane_$(basename "$area")_gallery"; done)
cmake --build "$build" -j"${QUORVANE_JOBS:-$(nproc)}" --target $targets
galleries=$(find "$build/gallery" -type f -executable -name 'quorvane_*_gallery' | sort)
for gallery in $galleries; do
  echo "== $gallery"
  QT_QPA_PLATFORM=offscreen scripts/with-services.sh "$gallery" "$out"
done
ls "$out"
