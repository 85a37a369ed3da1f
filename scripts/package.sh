#!/usr/bin/env bash
# Builds the Debian package quorvane_<version>_amd64.deb into build-package/ (or
# QUORVANE_PACKAGE_BUILD_DIR): the program built for the /usr prefix, the files
# `cmake --install` installs, dependencies found from the shared libraries it links.
# Install it with `sudo apt-get install ./build-package/quorvane_<version>_amd64.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUORVANE_PACKAGE_BUILD_DIR:-build-package}
jobs=${QUORVANE_JOBS:-$(nproc)}

scripts/install-deps.sh build package
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$jobs" --target quorvane
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/quorvane_*_amd64.deb)
echo "package.sh: $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends
