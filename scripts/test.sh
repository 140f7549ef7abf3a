#!/usr/bin/env bash
# Installs what is missing, builds every target (native, sanitizer, windows
# and the fuzzers) and runs every suite. Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian packages the builds and the suites need.
packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686 mingw-w64-i686-dev
  clang libclang-rt-14-dev
  libsdl2-dev libpixman-1-dev
  tinyscheme guile-3.0
  libsmf-dev
)
source scripts/install-packages.sh
install_packages "${packages[@]}"

jobs=$(nproc)
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

build native
build native-asan
build windows-i686
build fuzz

ctest --preset native -j "$jobs"
ctest --preset native-asan -j "$jobs"
ctest --preset fuzz -j "$jobs"
