#!/usr/bin/env bash
# Installs what is missing, builds the program into build-run/ (or QUORVANE_RUN_BUILD_DIR),
# installs it with `cmake --install` and starts the installed program. As root, or a
# user who may use sudo, it goes to /usr/local (the PAM service of the panel lock to
# /usr/local/etc/pam.d); otherwise into ~/.local, without the panel lock, whose PAM
# service only root may install. `--strip` installs the program stripped (a fraction
# of the size, without the debug information a backtrace needs). Other arguments go to
# the program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUORVANE_RUN_BUILD_DIR:-build-run}
jobs=${QUORVANE_JOBS:-$(nproc)}
strip=()
if [ "${1:-}" = --strip ]; then
  strip=(--strip)
  shift
fi

scripts/install-deps.sh build

sudo=()
if [ "$(id -u)" -eq 0 ]; then
  prefix=/usr/local
elif [ -z "${QUORVANE_NO_SUDO:-}" ] && command -v sudo >/dev/null &&
  { sudo -n true 2>/dev/null || { [ -t 0 ] && id -nG | grep -qwE 'sudo|admin|wheel'; }; }; then
  prefix=/usr/local
  sudo=(sudo)
else
  prefix="$HOME/.local"
  echo "run.sh: no root: installing into $prefix; the panel lock stays off (its PAM service needs root)" >&2
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$jobs" --target quorvane
"${sudo[@]}" cmake --install "$build" "${strip[@]}"
# The menus and the tray find the new entry and icons.
command -v update-desktop-database >/dev/null &&
  "${sudo[@]}" update-desktop-database -q "$prefix/share/applications" 2>/dev/null || true
command -v gtk-update-icon-cache >/dev/null &&
  "${sudo[@]}" gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" 2>/dev/null || true

exec "$prefix/bin/quorvane" "$@"
