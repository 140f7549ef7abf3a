#!/usr/bin/env bash
# Installs what is missing, builds every target (native, sanitizer, windows,
# the fuzzers and the web page) and runs every suite. Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian packages the builds and the suites need.
packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686 mingw-w64-i686-dev
  clang libclang-rt-14-dev
  libsdl2-dev libx11-dev libpixman-1-dev
  tinyscheme guile-3.0 libedit-dev
  libsmf-dev
  xvfb xdotool imagemagick x11-utils openbox libfluidsynth-dev timgm6mb-soundfont
  emscripten chromium nodejs python3
)
source scripts/install-packages.sh
install_packages "${packages[@]}"
# npm comes with some builds of node; Debian's own is a package of its own.
command -v npm >/dev/null || install_packages npm

# --- Wine: the tests labelled wine run the windows-i686 build of the program
# (Ambleton.exe is 32-bit) under Debian's 32-bit Wine on Xvfb, clicking and
# pressing keys with xdotool and reading screenshots with ImageMagick. They
# find its run folder through KELM_WINDOWS_RUN_DIR, which defaults to the
# windows-i686 preset's; they make their own Wine prefix under the build
# folder, so nothing here touches the user's.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  if [ "$(id -u)" -eq 0 ]; then dpkg --add-architecture i386; else sudo dpkg --add-architecture i386; fi
fi
install_packages wine wine32:i386 xvfb xdotool imagemagick
# --- end of Wine

jobs=$(nproc)
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

build native
build native-asan
build windows-i686
build fuzz
build web
# The web tests drive headless Chromium through playwright-core (the
# chromium installed above; no browser is downloaded).
(cd tests/web && npm ci --no-audit --no-fund)

ctest --preset native -j "$jobs"
ctest --preset native-asan -j "$jobs"
ctest --preset fuzz -j "$jobs"
# After the native build: the replay test plays a recording it makes.
ctest --preset web
