#!/usr/bin/env bash
# Renders every gallery program's views, dark and light, into build/screenshots/.
# One gallery program per area (gallery/<area>/); each takes the output folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out="$build/screenshots"
mkdir -p "$out"
galleries=$(find "$build/gallery" -type f -executable -name 'quorvane_*_gallery' 2>/dev/null | sort)
if [ -z "$galleries" ]; then
  cmake --build "$build" -j4 --target quorvane_settings_gallery quorvane_menus_gallery quorvane_onboarding_gallery \
    quorvane_palette_gallery quorvane_preview_gallery quorvane_panel_gallery
  galleries=$(find "$build/gallery" -type f -executable -name 'quorvane_*_gallery' | sort)
fi
for gallery in $galleries; do
  echo "== $gallery"
  QT_QPA_PLATFORM=offscreen scripts/with-services.sh "$gallery" "$out"
done
ls "$out"
