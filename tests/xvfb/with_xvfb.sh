#!/usr/bin/env bash
# with_xvfb.sh COMMAND...: runs COMMAND with DISPLAY set to an Xvfb server of
# its own (1280 × 1024 × 24, on a display number Xvfb picks as free), with
# openbox as the window manager when it is installed (WITH_XVFB_WM=0 goes
# without: the program must then place, focus and show full screen by
# itself). Exits with COMMAND's status, or 77 (CTest's skip) when Xvfb is not
# installed.
set -u

if ! command -v Xvfb >/dev/null; then
  echo "skipped: Xvfb is not installed (Debian package xvfb)"
  exit 77
fi

fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb_pid=$!
number=""
if ! read -r -t 10 number <"$fifo_dir/display" || [ -z "$number" ]; then
  echo "Xvfb did not start:"
  cat "$fifo_dir/xvfb.log"
  kill "$xvfb_pid" 2>/dev/null
  exit 1
fi
export DISPLAY=":$number"

wm_pid=""
if [ "${WITH_XVFB_WM:-1}" != 0 ] && command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  # The window manager must own the screen before the first window maps.
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  export WITH_XVFB_WM_RUNNING=1
fi

"$@"
status=$?

[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
kill "$xvfb_pid" 2>/dev/null
wait 2>/dev/null
exit "$status"
