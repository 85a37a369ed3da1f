#!/usr/bin/env bash
# Runs a command with the services the tests need, all private to this run and
# stopped with it: a D-Bus session, an unlocked gnome-keyring (Secret Service) and
# an Xvfb display. HOME and the XDG folders point into a temporary folder so the
# tests never touch the user's own keyring or data.
set -euo pipefail

if [ -z "${QUORVANE_SERVICES_INNER:-}" ]; then
  scratch=$(mktemp -d /tmp/quorvane-test.XXXXXX)
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/tmp"
  chmod 700 "$scratch/runtime"
  # Temporary files too, so that a test or benchmark that dies leaves nothing behind.
  export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
  export QUORVANE_SERVICES_INNER=1
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
  exit $?
fi

# Inside the session: unlocking with a password creates the login keyring, which
# becomes the default collection (an empty password leaves no collection at all).
eval "$(printf 'quorvane-test\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
"$@"
