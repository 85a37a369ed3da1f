#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Quorvane needs.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libgl-dev
  libsqlite3-dev libssl-dev libsecret-1-dev libicu-dev
  libx11-dev libxcb1-dev libxcb-xkb-dev libxfixes-dev libxtst-dev libpam0g-dev
  libbenchmark-dev
  xvfb xauth openbox x11-utils x11-xkb-utils xclip xdotool dbus dbus-x11 gnome-keyring trayer
  xterm rxvt-unicode kitty alacritty xfce4-terminal
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The panel lock checks the account password through the program's own PAM service.
[ -e /etc/pam.d/quorvane ] ||
  $sudo install -m 644 "$(dirname "$0")/../dist/pam.d/quorvane" /etc/pam.d/quorvane

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
