#!/usr/bin/env bash
# Installs what is missing, builds the web target (the demo and Orchard as
# WebAssembly, with the page), makes build/web/site/ and serves it on
# 127.0.0.1 with our small server, printing the URL: index.html is the demo,
# orchard.html the second game. Usage: scripts/web.sh [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."

# Emscripten (its prebuilt thread and exception libraries), CMake, and
# Python for the server; the build also makes Orchard's assets with the
# build machine's own compiler, installs the music's synthesiser with npm and
# serves Debian's General MIDI soundfont.
packages=(cmake ninja-build g++ emscripten python3 nodejs timgm6mb-soundfont)
source scripts/install-packages.sh
install_packages "${packages[@]}"
# npm comes with some builds of node; Debian's own is a package of its own.
command -v npm >/dev/null || install_packages npm

cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"
echo "Built: build/web/site/ (serve it with the headers web/README names)"
exec python3 web/serve.py build/web/site --port "${1:-8080}"
