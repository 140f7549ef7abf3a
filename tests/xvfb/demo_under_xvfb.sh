#!/usr/bin/env bash
# demo_under_xvfb.sh RUN_DIR OUT_DIR: the built demo in a real window of an X
# server (run it through with_xvfb.sh). A copy of the run folder is started
# as it is shipped; screenshots of its window are read back with ImageMagick
# and the tortoise is found as the bounding box of the pixels that are not
# black. Screenshots are left in OUT_DIR.
set -u
run_dir=$1
out_dir=$2

for tool in xdotool /usr/bin/import /usr/bin/convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (Debian packages xdotool, imagemagick)"
    exit 77
  fi
done

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
cleanup() {
  [ -n "${demo_pid:-}" ] && kill "$demo_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$run_dir"/. "$work"/
rm -f "$work/error.log"
mkdir -p "$out_dir"

(cd "$work" && exec ./Ambleton) >"$out_dir/demo.log" 2>&1 &
demo_pid=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^KELM$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "FAILED: no window titled KELM appeared"
  cat "$out_dir/demo.log"
  exit 1
fi

# geometry: sets W and H (and X, Y) of the demo's window.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  W=$WIDTH
  H=$HEIGHT
}

# shot NAME: the window's picture as OUT_DIR/NAME.png.
shot() { /usr/bin/import -silent -window "$window" "$out_dir/$1.png"; }

# tortoise NAME: "x y w h" of what is not black in the picture, and the
# share of the picture that is black, as "x y w h black".
tortoise() {
  /usr/bin/convert "$out_dir/$1.png" -bordercolor black -border 1 -fuzz 10% \
    -format '%@ %[fx:mean<0.02]\n' info: |
    sed -E 's/([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) (.*)/\3 \4 \1 \2 \5/' |
    awk '{ print $1 - 1, $2 - 1, $3, $4, $5 }'
}

# alive PID: the process runs (a zombie has ended, it only waits to be reaped).
alive() { [ -e "/proc/$1" ] && ! awk '{ exit !($3 == "Z") }' "/proc/$1/stat"; }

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

# F4: full screen, the field scaled to the screen; F4 again: the window.
if [ "${WITH_XVFB_WM_RUNNING:-0}" = 1 ]; then
  xdotool key F4
  sleep 1.5
  geometry
  echo "full screen: ${W}x$H"
  [ "$W" = 1280 ] && [ "$H" = 1024 ] || fail "F4 did not give a full-screen window (${W}x$H)"
  shot fullscreen
  read -r fx fy fw fh fblack < <(tortoise fullscreen)
  echo "full screen: tortoise at $fx,$fy size ${fw}x$fh"
  [ "$fblack" = 1 ] || fail "the full-screen field is not black"
  # 640 x 480 fitted to 1280 x 1024 is scaled by 2 (a 1280 x 960 picture).
  [ "$fw" -ge $((w1 * 3 / 2)) ] && [ "$fw" -le $((w1 * 3)) ] ||
    fail "the field is not scaled in full screen (tortoise ${fw} wide, ${w1} in the window)"
  /usr/bin/convert "$out_dir/fullscreen.png" -crop 1280x32+0+0 +repage -format '%[fx:maxima]\n' info: |
    grep -qx 0 || fail "no black bar above the fitted field"
  xdotool key F4
  sleep 1.5
  geometry
  echo "back: ${W}x$H"
  [ "$W" = 640 ] && [ "$H" = 480 ] || fail "F4 again did not give the window back (${W}x$H)"
  shot window-again
else
  echo "skipped: full screen (no window manager to honour it; install openbox)"
fi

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
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^KELM$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  fail "no window the second time"
else
  sleep 0.5
  xdotool mousemove --window "$window" 320 240 key alt+F4
  for _ in $(seq 100); do alive "$demo_pid" || break; sleep 0.02; done
  if alive "$demo_pid"; then
    fail "the demo was still running two seconds after Alt+F4"
  else
    wait "$demo_pid"
    status=$?
    echo "Alt+F4: ended with status $status"
    [ "$status" = 0 ] || fail "the demo ended with status $status after Alt+F4"
    demo_pid=""
  fi
fi
[ -e "$work/error.log" ] && fail "error.log was written: $(cat "$work/error.log")"

if [ "$failures" -gt 0 ]; then
  echo "--- the demo's output"
  cat "$out_dir/demo.log"
  exit 1
fi
echo "the demo under X: all checks passed"
