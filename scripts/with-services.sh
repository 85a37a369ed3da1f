#!/usr/bin/env bash
# Runs a command with the services the tests need, all private to this run and
# stopped with it: a D-Bus session, an unlocked gnome-keyring (Secret Service) and
# an Xvfb display. HOME, the XDG folders and the temporary folder point into a scratch
# folder so the tests never touch the user's own keyring or data, nor see what the
# machine has installed under Quorvane's name (icons, menu entry). Every call makes a
# fresh set, even inside another: CTest runs each suite under its own, so that suites
# which own the clipboard, grab keys, start a window manager, register a bus name or
# replace the program's key item run side by side.
#
# The bus starts on demand only the few services the tests rely on (the accessibility
# bus and the settings stores of the desktops whose programs the tests drive), never
# what else the machine has installed, such as a desktop portal. Every process started
# under this run carries QUORVANE_SERVICES_RUN in its environment (or the scratch folder
# on its command line); when the command ends, whatever of them is still alive is
# stopped, and what the command itself left running is named on a line of its own.
# Cleanup never changes the command's result.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-test.XXXXXX")
  run=${QUORVANE_SERVICES_RUN:+$QUORVANE_SERVICES_RUN:}$scratch
  session=
  server=

  # alive <pid>...: those of them still running, into the array `alive`.
  alive() {
    alive=()
    local pid
    for pid in "$@"; do
      [ ! -e "/proc/$pid" ] || alive+=("$pid")
    done
  }
  # Ends every process of this run still alive. What the command left running gets a
  # moment to end by itself first, and is named if it does not.
  stop_leftovers() {
    local services=() others=() pid name file deadline
    # This shell's children from here on must not count themselves.
    unset QUORVANE_SERVICES_RUN
    # A program started with a cleared environment (as pam_exec starts its helpers)
    # still names its place in the scratch folder on its command line.
    for file in $(grep -lsF -- "QUORVANE_SERVICES_RUN=$run" /proc/[0-9]*/environ) \
      $(grep -lsF -- "$scratch/" /proc/[0-9]*/cmdline); do
      pid=${file#/proc/}
      pid=${pid%/*}
      [ "$pid" != $$ ] && [ "$pid" != "$BASHPID" ] || continue
      [[ " ${services[*]} ${others[*]} " != *" $pid "* ]] || continue
      name=$(cat "/proc/$pid/comm" 2>/dev/null) || continue
      case "$name" in
        Xvfb | dbus-daemon | dbus-run-sessio | gnome-keyring-d | at-spi-bus-laun | at-spi2-registr | dconf-service | xfconfd)
          services+=("$pid") ;;
        *) others+=("$pid") ;;
      esac
    done
    [ ${#services[@]} -eq 0 ] || kill -TERM "${services[@]}" 2>/dev/null
    deadline=$((SECONDS + 2))
    alive "${others[@]}"
    while [ ${#alive[@]} -gt 0 ] && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.1
      alive "${alive[@]}"
    done
    if [ ${#alive[@]} -gt 0 ]; then
      local names=()
      for pid in "${alive[@]}"; do
        names+=("$pid $(cat "/proc/$pid/comm" 2>/dev/null)")
      done
      echo "with-services.sh: stopping what the command left running: ${names[*]}" >&2
      kill -TERM "${alive[@]}" 2>/dev/null
    fi
    deadline=$((SECONDS + 5))
    alive "${services[@]}" "${others[@]}"
    while [ ${#alive[@]} -gt 0 ] && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.1
      alive "${alive[@]}"
    done
    [ ${#alive[@]} -eq 0 ] && return 0
    kill -KILL "${alive[@]}" 2>/dev/null
    echo "with-services.sh: killed what did not end on SIGTERM: ${alive[*]}" >&2
  }
  cleanup() {
    [ -z "$session" ] || { kill -TERM "$session" 2>/dev/null; wait "$session" 2>/dev/null; }
    [ -z "$server" ] || { kill -TERM "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
    stop_leftovers
    # A FUSE file system mounted in the scratch folder would keep it from being removed.
    grep -o " $scratch[^ ]*" /proc/self/mounts 2>/dev/null | while read -r m; do
      echo "with-services.sh: unmounting $m" >&2
      fusermount -u -z "$m" 2>/dev/null || umount -l "$m" 2>/dev/null
    done
    rm -rf "$scratch" 2>/dev/null || echo "with-services.sh: could not remove $scratch" >&2
  }
  trap 'status=$?; set +e; cleanup; exit "$status"' EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT
  trap 'exit 129' HUP
  export QUORVANE_SERVICES_RUN=$run
  mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/tmp" "$scratch/services" "$scratch/share"
  chmod 700 "$scratch/runtime"

  # The services the bus may start, where the machine has them.
  for service in org.a11y.Bus ca.desrt.dconf org.xfce.Xfconf; do
    [ ! -f "/usr/share/dbus-1/services/$service.service" ] ||
      cp "/usr/share/dbus-1/services/$service.service" "$scratch/services/"
  done
  cat >"$scratch/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$scratch/runtime</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$scratch/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="service_start_timeout">120000</limit>
  <limit name="auth_timeout">240000</limit>
</busconfig>
EOF

  # The system's data folders without what the machine installed under Quorvane's
  # name (an installed symbolic icon changes what the tray offers), and without
  # /usr/local/share, where scripts/run.sh installs it.
  ln -s /usr/share/* "$scratch/share/"
  for sub in icons/hicolor applications metainfo; do
    [ -d "/usr/share/$sub" ] || continue
    rm -f "$scratch/share/${sub%%/*}"
    mkdir -p "$scratch/share/$sub"
    if [ "$sub" = icons/hicolor ]; then
      for theme in /usr/share/icons/*; do
        [ "$theme" = /usr/share/icons/hicolor ] || ln -s "$theme" "$scratch/share/icons/"
      done
    fi
    cp -rs "/usr/share/$sub/." "$scratch/share/$sub/"
    find "$scratch/share/$sub" \( -name 'app.quorvane.Quorvane*' -o -name icon-theme.cache \
      -o -name mimeinfo.cache \) -delete
  done

  # The server picks a free display number itself (-displayfd), so that many can start
  # at once; it takes any cookie in its file, the client's entry names the number. No
  # reset when the last client leaves: a client connecting during a reset is dropped
  # ("could not connect to display"), as between two programs a suite starts in turn.
  cookie=$(mcookie)
  xauth -q -f "$scratch/server-auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null
  mkfifo "$scratch/display"
  Xvfb -displayfd 3 -auth "$scratch/server-auth" -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 </dev/null &
  server=$!
  # Generous: a busy machine may take long to start it; only a server that fails waits it out.
  if ! read -r -t 600 display <"$scratch/display" || [ -z "$display" ]; then
    echo "with-services.sh: Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$display" XAUTHORITY="$scratch/auth"
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null

  # Temporary files too, so that a test or benchmark that dies leaves nothing behind.
  export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
  export XDG_DATA_DIRS="$scratch/share" XDG_CONFIG_DIRS=/etc/xdg
  unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK AT_SPI_BUS_ADDRESS
  # In the background, so that a signal to this script ends the run at once.
  dbus-run-session --config-file="$scratch/bus.conf" -- "$0" --inside "$@" &
  session=$!
  status=0
  wait "$session" || status=$?
  session=
  exit "$status"
fi
shift

# Inside the session: unlocking with a password creates the login keyring, which
# becomes the default collection (an empty password leaves no collection at all).
eval "$(printf 'quorvane-test\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL QUORVANE_SERVICES_INNER=1
# The bus cannot start the keyring on demand: wait until it has taken its name (told by
# the bus, however long a busy machine takes; only a keyring that fails waits it out).
if ! gdbus wait --session --timeout 600 org.freedesktop.secrets; then
  echo "with-services.sh: the keyring did not take its name on the bus" >&2
  exit 1
fi
"$@"
