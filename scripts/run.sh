#!/usr/bin/env bash
# Installs what is missing, builds the program, installs its desktop entry, icon and
# PAM service when it can (root or sudo), and starts it. Arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target quorvane
program="$root/build/Quorvane/quorvane"

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then sudo="sudo"; else sudo="none"; fi
fi
if [ "$sudo" != "none" ]; then
  prefix=/usr/local/share
  # The panel lock asks for the account password through this service.
  [ -e /etc/pam.d/quorvane ] || $sudo install -m 644 dist/pam.d/quorvane /etc/pam.d/quorvane
else
  prefix="${XDG_DATA_HOME:-$HOME/.local/share}"
  sudo=""
  [ -e /etc/pam.d/quorvane ] ||
    echo "run.sh: no root: /etc/pam.d/quorvane not installed, so the panel lock stays off" >&2
fi
$sudo install -D -m 644 dist/icons/hicolor/scalable/apps/quorvane.svg "$prefix/icons/hicolor/scalable/apps/quorvane.svg"
entry="$(mktemp)"
sed "s|^Exec=.*|Exec=\"$program\"|" dist/applications/quorvane.desktop >"$entry"
$sudo install -D -m 644 "$entry" "$prefix/applications/quorvane.desktop"
rm -f "$entry"
command -v gtk-update-icon-cache >/dev/null &&
  $sudo gtk-update-icon-cache -q -t "$prefix/icons/hicolor" 2>/dev/null || true

exec "$program" "$@"
