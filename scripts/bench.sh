#!/usr/bin/env bash
# Installs what is missing, builds the benchmark programs natively and for
# 32-bit Windows, and runs every one of them, printing their figures:
#   - each native benchmark program beside its references (blits, stretch,
#     transform, MIDI, Lumo, the demo's frame);
#   - the blit and frame benchmarks of the Windows build under Wine beside the
#     native build's, each the best of five runs, with their ratio;
#   - the idle benchmark: the real demo for a while on the SDL host (software
#     renderer, on an X server of its own) and under Wine, its CPU time per
#     second of wall time, peak RSS, frame rate and frame intervals.
# Usage: scripts/bench.sh
# KELM_BENCH_NATIVE_BUILD and KELM_BENCH_WINDOWS_BUILD name the build folders
# (build/bench-native and build/bench-windows-i686 unless set);
# KELM_BENCH_SECONDS is how long the idle benchmark watches each run (20).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686 mingw-w64-i686-dev
  libsdl2-dev libpixman-1-dev libsmf-dev tinyscheme guile-3.0 lua5.4 luajit
  libfluidsynth-dev timgm6mb-soundfont xvfb
  emscripten chromium nodejs python3
)
source scripts/install-packages.sh
install_packages "${packages[@]}"
command -v npm >/dev/null || install_packages npm
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  if [ "$(id -u)" -eq 0 ]; then dpkg --add-architecture i386; else sudo dpkg --add-architecture i386; fi
fi
install_packages wine wine32:i386

native=${KELM_BENCH_NATIVE_BUILD:-build/bench-native}
windows=${KELM_BENCH_WINDOWS_BUILD:-build/bench-windows-i686}
seconds=${KELM_BENCH_SECONDS:-20}
jobs=$(nproc)

section() { printf '\n=== %s\n' "$*"; }

section "building (native in $native, windows-i686 in $windows)"
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$native" -j "$jobs" --target Ambleton blit_bench stretch_bench transform_bench midi_bench \
  lumo_bench lumo_pause_bench demo_frame_bench idle_bench
cmake -S . -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$windows" -j "$jobs" --target Ambleton blit_bench demo_frame_bench
native=$(cd "$native" && pwd)
windows=$(cd "$windows" && pwd)
work="$native/bench-work"
mkdir -p "$work"

# --- An X server and a Wine prefix of our own, ended with the script.
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >"$work/wineboot.log" 2>&1
  wineserver -w
fi

# --- The native programs, each beside its references.
for program in blit_bench stretch_bench transform_bench midi_bench lumo_bench lumo_pause_bench demo_frame_bench; do
  section "$program (native)"
  "$native/bench/$program"
done

# --- The 32-bit Windows program's blits and frame beside the native ones.
# Five runs of each side, taken in turn so that both meet the same load; of
# each benchmark the best CPU time (the machine's other programs take less
# from it than from the wall clock), as CSV rows of name and ns.
runs=5
best_times() {
  awk -F, '$1 ~ /^"/ && $4 != "" {
    gsub(/"/, "", $1); t = $4
    if ($5 ~ /^us/) t *= 1e3; else if ($5 ~ /^ms/) t *= 1e6; else if ($5 ~ /^s/) t *= 1e9
    if (!($1 in best) || t < best[$1]) best[$1] = t
    if (!($1 in order)) { order[$1] = ++n; names[n] = $1 }
  } END { for (i = 1; i <= n; ++i) printf "%s,%.0f\n", names[i], best[names[i]] }' "$@"
}
side_by_side() {
  local name=$1 filter=$2 run
  section "$name: windows-i686 under Wine beside native (best of $runs each; goal: Wine within 1.3x)"
  : >"$work/$name.native.runs"
  : >"$work/$name.wine.runs"
  for run in $(seq "$runs"); do
    "$native/bench/$name" --benchmark_filter="$filter" --benchmark_format=csv 2>/dev/null >>"$work/$name.native.runs"
    (cd "$windows/run" && wine "$windows/bench/$name.exe" --benchmark_filter="$filter" --benchmark_format=csv) \
      2>/dev/null >>"$work/$name.wine.runs"
  done
  best_times "$work/$name.native.runs" >"$work/$name.native.csv"
  best_times "$work/$name.wine.runs" >"$work/$name.wine.csv"
  awk -F, 'NR == FNR { native[$1] = $2; next }
    FNR == 1 { printf "%-32s %12s %12s %7s  %s\n", "benchmark", "native cpu ns", "wine cpu ns", "ratio", "goal" }
    ($1 in native) {
      ratio = $2 / native[$1]
      goal = $1 ~ /^Memcpy|one_pixel|Paint$/ ? "(reference)" : (ratio <= 1.3 ? "met" : "NOT met")
      printf "%-32s %12.0f %12.0f %7.2f  %s\n", $1, native[$1], $2, ratio, goal
    }' "$work/$name.native.csv" "$work/$name.wine.csv"
}
side_by_side blit_bench '^(Memcpy|Kelm_)'
side_by_side demo_frame_bench '^(DemoFrameOnA32BitScreen|FieldPaint|TortoisePaint|MemcpyOfTheFrame)$'

# --- The demo left idle, natively and under Wine.
section "idle: the demo for ${seconds} s natively (SDL software renderer) and under Wine"
echo "goals: native cpu_percent <= 10; Wine total_percent (program + server) <= 20; rate 60;"
echo '       p99_ms within 2 ms of the figure before the idle slept (README, "Idle, SIMD and the benchmarks")'
"$native/bench/idle_bench" --native="$native/run" --wine="$windows/run" --seconds="$seconds" --work="$work"

# --- The web page: demo_frame_bench in the page beside the native one, the
# page's first picture, its idle CPU and its download (docs/web.md).
section "web: the demo in headless Chromium beside the native build"
echo "goals: first frame <= 1500 ms; idle <= 15 % of a core; the page's frame within 2x the native one"
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" >/dev/null
(cd tests/web && npm ci --no-audit --no-fund >/dev/null)
node bench/web/web_bench.js --native="$native"
