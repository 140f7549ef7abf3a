#!/usr/bin/env bash
# demo_under_xvfb.sh RUN_DIR OUT_DIR: the built demo in a real window of an X
# server (run it through with_xvfb.sh, with or without a window manager). A
# copy of the run folder is started as it is shipped; screenshots of its
# window are read back with ImageMagick and the tortoise is found as the
# bounding box of the pixels that are not black. Screenshots are left in
# OUT_DIR.
set -u
run_dir=$1
out_dir=$2

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
require_tools

copy_run_folder "$run_dir"
mkdir -p "$out_dir"

(cd "$work" && exec ./Ambleton) >"$out_dir/demo.log" 2>&1 &
demo_pid=$!

if ! wait_window; then
  echo "FAILED: no window titled KELM appeared"
  cat "$out_dir/demo.log"
  exit 1
fi

centre() { awk '{ printf "%d %d\n", $1 + $3 / 2, $2 + $4 / 2 }'; }

# angle_between DX1 DY1 DX2 DY2: the angle between two directions, in degrees.
angle_between() {
  awk -v a="$1" -v b="$2" -v c="$3" -v d="$4" 'BEGIN {
    pi = atan2(0, -1); t = atan2(b, a) - atan2(d, c);
    while (t > pi) t -= 2 * pi; while (t < -pi) t += 2 * pi;
    printf "%d\n", (t < 0 ? -t : t) * 180 / pi }'
}

sleep 1
geometry
[ "$W" = 640 ] && [ "$H" = 480 ] || fail "the window's drawable area is ${W}x${H}, expected 640x480"

# The field at start-up: black, with the tortoise near the top-left corner.
shot start
read -r x1 y1 w1 h1 black1 < <(tortoise start)
echo "start: tortoise at $x1,$y1 size ${w1}x$h1"
[ "$black1" = 1 ] || fail "the field is not black at start-up"
[ "$w1" -gt 10 ] && [ "$w1" -lt 80 ] && [ "$h1" -gt 10 ] && [ "$h1" -lt 80 ] ||
  fail "no tortoise-sized picture at start-up (${w1}x$h1)"
[ "$x1" -lt 200 ] && [ "$y1" -lt 200 ] || fail "the tortoise is not near the top-left corner ($x1,$y1)"

# Two seconds later it has moved along the diagonal.
sleep 2
shot later
read -r x2 y2 w2 h2 _ < <(tortoise later)
echo "2 s later: tortoise at $x2,$y2"
dx=$((x2 - x1)); dy=$((y2 - y1))
[ "$dx" -gt 5 ] && [ "$dy" -gt 5 ] || fail "the tortoise has not moved down and right ($dx,$dy)"
[ "$(angle_between "$dx" "$dy" 1 1)" -le 20 ] || fail "the tortoise did not move along the diagonal ($dx,$dy)"

# A click starts the first tour: a walk to (320, 240), the top-left corner of
# the picture there, then on to (100, 380).
xdotool mousemove --window "$window" 600 460 click 1
cxs=(); cys=()
for k in $(seq 0 11); do
  shot "click$k"
  read -r cx cy < <(tortoise "click$k" | centre)
  cxs+=("$cx"); cys+=("$cy")
  sleep 0.08
done
echo "after the click, the tortoise's centre: $(for k in "${!cxs[@]}"; do printf '%s,%s ' "${cxs[$k]}" "${cys[$k]}"; done)"
target_x=$((320 + w1 / 2)); target_y=$((240 + h1 / 2))
leg1_x=$((target_x - cxs[0])); leg1_y=$((target_y - cys[0]))
[ "$(angle_between $((cxs[1] - cxs[0])) $((cys[1] - cys[0])) "$leg1_x" "$leg1_y")" -le 25 ] ||
  fail "after the click the tortoise does not walk towards (320, 240)"
# Where it turns it has arrived; the leg after the turn leads to (100, 380).
turned=""
for k in $(seq 1 10); do
  off=$(angle_between $((cxs[k + 1] - cxs[k])) $((cys[k + 1] - cys[k])) "$leg1_x" "$leg1_y")
  if [ "$off" -gt 45 ]; then turned=$k; break; fi
done
if [ -z "$turned" ] || [ "$turned" -ge 10 ]; then
  fail "the tortoise did not turn at (320, 240)"
else
  k=$((turned + 1))
  [ "$(angle_between $((cxs[k + 1] - cxs[k])) $((cys[k + 1] - cys[k])) -220 140)" -le 25 ] ||
    fail "the tortoise did not go on from (320, 240) towards (100, 380)"
  [ $(( (cxs[turned] - target_x) ** 2 + (cys[turned] - target_y) ** 2 )) -le $((60 * 60)) ] ||
    fail "the tortoise turned away from (320, 240), at ${cxs[$turned]},${cys[$turned]}"
fi

# F4: full screen, the field scaled to the screen, with a window manager
# and without one alike; F4 again: the window, back where it was with its
# frame and title bar on the screen.
read -r frame_x frame_y < <(frame_position)
echo "window: frame at $frame_x,$frame_y"
xdotool key F4
sleep 1.5
full_screen_shown fullscreen "$w1"
xdotool key F4
sleep 1.5
geometry
echo "back: ${W}x$H"
[ "$W" = 640 ] && [ "$H" = 480 ] || fail "F4 again did not give the window back (${W}x$H)"
read -r back_x back_y < <(frame_position)
echo "back: frame at $back_x,$back_y"
[ "$back_x,$back_y" = "$frame_x,$frame_y" ] ||
  fail "the window came back with its frame at $back_x,$back_y, not where it was ($frame_x,$frame_y)"
[ "$back_x" -ge 0 ] && [ "$back_y" -ge 0 ] || fail "the window's frame is off the screen at $back_x,$back_y"
shot window-again

# F12 ends the program with status 0 within a second, leaving no error.log.
xdotool key F12
start_ns=$(date +%s%N)
ended=0
while [ $(( ($(date +%s%N) - start_ns) / 1000000 )) -lt 1000 ]; do
  if ! alive "$demo_pid"; then ended=1; break; fi
  sleep 0.02
done
if [ "$ended" = 1 ]; then
  wait "$demo_pid"
  status=$?
  echo "F12: ended after $(( ($(date +%s%N) - start_ns) / 1000000 )) ms with status $status"
  [ "$status" = 0 ] || fail "the demo ended with status $status"
  demo_pid=""
else
  fail "the demo was still running a second after F12"
fi
[ -e "$work/error.log" ] && fail "error.log was written: $(cat "$work/error.log")"

# Alt+F4 closes it too: the window manager's close request where there is
# one, WM_SYSKEYDOWN and the default window procedure where there is not.
(cd "$work" && exec ./Ambleton) >>"$out_dir/demo.log" 2>&1 &
demo_pid=$!
if ! wait_window; then
  fail "no window the second time"
else
  sleep 0.5
  xdotool mousemove --window "$window" 320 240 key alt+F4
  ends_with_zero Alt+F4
fi
report "the demo under X"
