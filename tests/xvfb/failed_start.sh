#!/usr/bin/env bash
# failed_start.sh RUN_DIR OUT_DIR: the demo on the SDL host started without
# Tortoise1.bmp (run it through with_xvfb.sh): its line goes to error.log and,
# in UTF-8, to standard error; a real box titled "KELM" shows it and waits
# for its answer; Return closes it and the program ends with status 1.
set -u
run_dir=$1
out_dir=$2

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
require_tools

copy_run_folder "$run_dir"
rm -f "$work/Tortoise1.bmp"
mkdir -p "$out_dir"

(cd "$work" && exec env -u KELM_HOST ./Ambleton) >"$out_dir/failed_start.out" 2>"$out_dir/failed_start.err" &
demo_pid=$!

# The box: a window titled KELM smaller than the demo's 640 x 480, up while
# the program waits. SDL's X11 box is found in the window tree (xdotool's
# search does not list it).
box=""
for _ in $(seq 150); do
  box=$(xwininfo -root -tree 2>/dev/null |
    awk '$2 == "\"KELM\":" { split($0, a, /\)  /); split(a[2], g, /[x+]/); if (g[1] + 0 < 640 && g[2] + 0 < 480) { print $1; exit } }')
  [ -n "$box" ] && break
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$box" ]; then
  fail "no box titled KELM within 15 s (standard error: $(cat "$out_dir/failed_start.err"))"
else
  kill -0 "$demo_pid" 2>/dev/null || fail "the program did not wait for the box to be answered"
  for _ in $(seq 40); do
    kill -0 "$demo_pid" 2>/dev/null || break
    xdotool windowfocus "$box" 2>/dev/null
    xdotool key --window "$box" Return 2>/dev/null
    sleep 0.25
  done
fi
status=""
for _ in $(seq 100); do
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$demo_pid" 2>/dev/null; then
  fail "the program still runs after its box was answered"
else
  wait "$demo_pid"
  status=$?
  demo_pid=""
  [ "$status" = 1 ] || fail "status $status, expected 1"
fi
grep -q "ファイルが見つかりません: Tortoise1.bmp" "$out_dir/failed_start.err" ||
  fail "standard error lacks the line in UTF-8: $(cat "$out_dir/failed_start.err")"
[ -f "$work/error.log" ] || fail "no error.log"
[ "$failures" = 0 ] && echo "PASS: the failed start's box, status $status"
exit $((failures > 0))
