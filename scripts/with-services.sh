#!/usr/bin/env bash
# Runs a command with the services the tests need, all private to this run and
# stopped with it: a D-Bus session, an unlocked gnome-keyring (Secret Service) and
# an Xvfb display. HOME and the XDG folders point into a temporary folder so the
# tests never touch the user's own keyring or data. Every call makes a fresh set, even
# inside another: CTest runs each suite under its own, so that suites which own the
# clipboard, grab keys, start a window manager, register a bus name or replace the
# program's key item run side by side.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-test.XXXXXX")
  server=
  # A desktop portal activated on the private bus may leave a FUSE mount in the runtime
  # folder: unmount it, and never let cleanup change the command's result.
  trap 'status=$?; set +e; [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
    grep -o " $scratch[^ ]*" /proc/self/mounts 2>/dev/null | while read -r m; do fusermount -u -z "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done
    rm -rf "$scratch" 2>/dev/null || echo "with-services.sh: could not remove $scratch" >&2
    exit "$status"' EXIT
  mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/tmp"
  chmod 700 "$scratch/runtime"

  # The server picks a free display number itself (-displayfd), so that many can start
  # at once; it takes any cookie in its file, the client's entry names the number.
  cookie=$(mcookie)
  xauth -q -f "$scratch/server-auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null
  mkfifo "$scratch/display"
  Xvfb -displayfd 3 -auth "$scratch/server-auth" -screen 0 1280x1024x24 -nolisten tcp \
    3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 </dev/null &
  server=$!
  if ! read -r -t 60 display <"$scratch/display" || [ -z "$display" ]; then
    echo "with-services.sh: Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$display" XAUTHORITY="$scratch/auth"
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null

  # Temporary files too, so that a test or benchmark that dies leaves nothing behind.
  export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
  status=0
  dbus-run-session -- "$0" --inside "$@" || status=$?
  exit "$status"
fi
shift

# Inside the session: unlocking with a password creates the login keyring, which
# becomes the default collection (an empty password leaves no collection at all).
eval "$(printf 'quorvane-test\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL QUORVANE_SERVICES_INNER=1
"$@"
