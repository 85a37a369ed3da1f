#!/usr/bin/env bash
# Builds the Debian package quorvane_<version>_<arch>.deb into build-package/ (or
# QUORVANE_PACKAGE_BUILD_DIR): the program built for the /usr prefix with Debian's
# build flags (dpkg-buildflags, every hardening feature on: fortify, stack protector,
# `-z relro -z now`), linked by the system's linker as Debian's own packages are (what
# its hardening checks read), stripped as dh_strip strips, the files `cmake --install`
# installs, dependencies found from the shared libraries it links. QUORVANE_VERSION
# (numbers only, as 0.2.0) sets the version; without it the one in CMakeLists.txt.
# Install it with `sudo apt-get install ./build-package/quorvane_<version>_amd64.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUORVANE_PACKAGE_BUILD_DIR:-build-package}
jobs=${QUORVANE_JOBS:-$(nproc)}

scripts/install-deps.sh build package
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# A cache's base folder would hand the compiler relative source paths, which the build
# flags' file prefix map leaves in the debug information: the program's build id (made
# before stripping) would then differ between a cached and an uncached build.
export CCACHE_BASEDIR=
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flag() { dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVANE_VERSION="${QUORVANE_VERSION:-}" \
  -DCMAKE_C_FLAGS="$(flag CPPFLAGS) $(flag CFLAGS)" -DCMAKE_CXX_FLAGS="$(flag CPPFLAGS) $(flag CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flag LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flag LDFLAGS)" \
  -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_USE_MOLD=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$jobs" --target quorvane
(cd "$build" && cpack -G DEB)
# The package of this version only: others may lie beside it.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$build/quorvane_${version}_$(dpkg --print-architecture).deb"
echo "package.sh: $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends
