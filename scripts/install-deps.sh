#!/usr/bin/env bash
# Installs the Debian 12 packages Quorvane needs, by group: "build" (building and
# running the program), "test" (the test suites and benchmarks), "package" (the Debian
# package and its checks); no group names all but "package". Only what is missing is
# installed, and root is asked for only then: through sudo where this user may use it,
# else the script lists the packages to ask an administrator for and fails.
set -euo pipefail

build=(
  cmake ninja-build g++ mold pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libgl-dev
  libsqlite3-dev libssl-dev zlib1g-dev libsecret-1-dev libicu-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libxcb-xkb-dev libxcb-xfixes0-dev libxtst-dev libpam0g-dev
)
test=(
  libbenchmark-dev libxcb-res0-dev
  xvfb xauth openbox x11-utils x11-xkb-utils x11-xserver-utils libglib2.0-bin xclip xdotool dbus dbus-x11
  gnome-keyring trayer
  xterm rxvt-unicode kitty alacritty xfce4-terminal tk xcompmgr
  lxterminal stterm terminator tilix mate-terminal qterminal sakura
  at-spi2-core python3-pyatspi
)
package=(dpkg-dev file lintian appstream desktop-file-utils)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build test)
packages=()
for group in "${groups[@]}"; do
  case "$group" in
    build) packages+=("${build[@]}") ;;
    test) packages+=("${test[@]}") ;;
    package) packages+=("${package[@]}") ;;
    *) echo "install-deps.sh: unknown group '$group' (build, test or package)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Root, or sudo without a password, or sudo with a password typed at a terminal by a
# member of the groups that may use it.
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if [ -z "${QUORVANE_NO_SUDO:-}" ] && command -v sudo >/dev/null &&
    { sudo -n true 2>/dev/null || { [ -t 0 ] && id -nG | grep -qwE 'sudo|admin|wheel'; }; }; then
    sudo=(sudo)
  else
    {
      echo "install-deps.sh: these Debian packages are missing, and installing them needs root:"
      echo
      echo "  ${missing[*]}"
      echo
      echo "Ask an administrator to install them:"
      echo
      echo "  sudo apt-get install ${missing[*]}"
      echo
      echo "then run this again. Nothing else needs root: the program builds and installs"
      echo "into your home (~/.local)."
    } >&2
    exit 1
  fi
fi

# Another package manager may hold apt's locks, as unattended upgrades or a software
# centre often do on a freshly booted desktop: wait for it (up to lock_wait seconds),
# saying so, instead of failing at once.
lock_wait=900
# holder <lock file>: who holds it ("unattended-upgr, process 812"), if anyone does.
holder() {
  "${sudo[@]}" lslocks --noheadings --raw --output COMMAND,PID,PATH 2>/dev/null |
    awk -v path="$1" '$3 == path { print $1 ", process " $2; exit }'
}
# wait_for <lock file>
wait_for() {
  local who waited=0
  while who=$(holder "$1") && [ -n "$who" ]; do
    if [ "$waited" -eq 0 ]; then
      echo "install-deps.sh: waiting for another package manager ($who) to release $1" >&2
    elif [ "$waited" -ge "$lock_wait" ]; then
      echo "install-deps.sh: $1 is still held after $lock_wait s ($who); run this again once it has finished" >&2
      exit 1
    fi
    sleep 2
    waited=$((waited + 2))
  done
}

echo "install-deps.sh: installing ${missing[*]}" >&2
# apt-get update has no lock timeout of its own.
wait_for /var/lib/apt/lists/lock
"${sudo[@]}" apt-get update -qq
wait_for /var/lib/dpkg/lock-frontend
# The lock may still be taken between that look and apt-get's own: apt-get waits too.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get -o DPkg::Lock::Timeout="$lock_wait" install -y -qq "${missing[@]}"
