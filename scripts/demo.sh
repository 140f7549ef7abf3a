#!/usr/bin/env bash
# Installs what is missing, builds the native demo and its two tools
# (kelm-play and the lumo REPL) and starts the demo in its run folder, in a
# window on this machine's display. Usage: scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# What the native build and the SDL2 host need: the compiler and CMake, SDL2
# for the window, sound and input, FluidSynth and a small General MIDI
# soundfont for the music, GoogleTest because the build files find it,
# libedit for line editing at lumo's prompt.
packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpixman-1-dev libsmf-dev
  libfluidsynth-dev timgm6mb-soundfont
  libedit-dev
)
source scripts/install-packages.sh
install_packages "${packages[@]}"

cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target Ambleton Orchard kelm-play lumo kelm-package
echo "Built: build/native/run/Ambleton and Orchard, the package (cmake --install build/native --prefix DIR), build/native/examples/kelm-play/kelm-play, build/native/lumo/lumo"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display to show the demo on (DISPLAY is not set)." >&2
  exit 1
fi
cd build/native/run
exec ./Ambleton
