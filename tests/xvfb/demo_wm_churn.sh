#!/usr/bin/env bash
# demo_wm_churn.sh RUN_DIR OUT_DIR: the demo on an X server that starts
# without a window manager (run it through with_xvfb.sh with WITH_XVFB_WM=0);
# openbox is started, restarted and stopped around clicks and F4, in a
# window and in full screen. Nothing of it may end the program: after each
# step it still runs, F4 still switches, and F12 ends it with status 0,
# leaving no error.log.
set -u
run_dir=$1
out_dir=$2

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
require_tools
if ! command -v openbox >/dev/null; then
  echo "skipped: openbox is not installed (Debian package openbox)"
  exit 77
fi

work=$(mktemp -d)
wm_pid=""
cleanup() {
  [ -n "${demo_pid:-}" ] && kill "$demo_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$run_dir"/. "$work"/
rm -f "$work/error.log"
mkdir -p "$out_dir"

wm_runs() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# start_wm [--replace]: openbox owns the screen (a restart with --replace).
start_wm() {
  local previous=$wm_pid
  openbox --sm-disable "$@" >>"$out_dir/openbox.log" 2>&1 &
  wm_pid=$!
  if [ -n "$previous" ]; then
    # The one it replaces leaves by itself; it is stopped if it lingers.
    for _ in $(seq 50); do alive "$previous" || break; sleep 0.1; done
    kill "$previous" 2>/dev/null
    wait "$previous" 2>/dev/null
  fi
  for _ in $(seq 50); do
    wm_runs && break
    sleep 0.1
  done
  sleep 0.5
}

stop_wm() {
  kill "$wm_pid" 2>/dev/null
  wait "$wm_pid" 2>/dev/null
  wm_pid=""
  sleep 0.5
}

# lives STEP: the demo is still running after STEP.
lives() {
  if alive "$demo_pid"; then
    echo "alive: $1"
  else
    fail "the demo ended after: $1"
    echo "--- the demo's output"
    cat "$out_dir/demo.log"
    exit 1
  fi
}

# in_window STEP: the demo shows its 640 × 480 window, its frame on the screen.
in_window() {
  geometry
  [ "$W" = 640 ] && [ "$H" = 480 ] || fail "$1: not the 640x480 window (${W}x$H)"
  local x y
  read -r x y < <(frame_position)
  echo "$1: frame at $x,$y"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] || fail "$1: the window's frame is off the screen at $x,$y"
}

(cd "$work" && exec ./Ambleton) >"$out_dir/demo.log" 2>&1 &
demo_pid=$!
if ! wait_window; then
  echo "FAILED: no window titled KELM appeared"
  cat "$out_dir/demo.log"
  exit 1
fi
sleep 1
shot start
read -r _ _ w1 _ _ < <(tortoise start)

xdotool mousemove --window "$window" 600 460 click 1
sleep 0.3
start_wm
lives "a click without a window manager, then one starting"
xdotool mousemove --window "$window" 320 240 click 1
sleep 0.3
lives "a click with the window manager"
xdotool key F4
sleep 1.5
lives "F4 with the window manager"
full_screen_shown churn-fullscreen "$w1"

stop_wm
lives "the window manager leaving in full screen"
xdotool key F4
sleep 1.5
lives "F4 without a window manager"
in_window "F4 after the window manager left"

start_wm
start_wm --replace
lives "the window manager starting and restarting in a window"
xdotool mousemove --window "$window" 320 240 click 1
sleep 0.3
xdotool key F4
sleep 1.5
lives "F4 under the restarted window manager"
stop_wm
lives "the window manager leaving in full screen again"
xdotool mousemove --window "$window" 640 512 click 1
xdotool key F4
sleep 1.5
lives "F4 once more without a window manager"
in_window "F4 back without a window manager"

# Full screen as the window covering the screen, then a window manager
# starting under it: still the scaled field, and F4 still gives the window.
xdotool key F4
sleep 1.5
full_screen_shown covering-fullscreen "$w1"
start_wm
lives "the window manager starting in full screen"
full_screen_shown taken-over-fullscreen "$w1"
xdotool key F4
sleep 1.5
lives "F4 under the window manager that started in full screen"
in_window "the last F4"

xdotool key F12
ends_with_zero F12
report "the demo with a window manager coming and going"
