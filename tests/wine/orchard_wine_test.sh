#!/usr/bin/env bash
# orchard_wine_test.sh RUN_DIR WORK_DIR: the Windows build of Orchard, the
# second game, under Wine on an X server of its own: its 640 x 480 window
# shows the orchard (at least 90 % of its pixels those of OrchardField.bmp,
# the rest the basket, the fruit and the lettering), F4 shows it full screen,
# where the right arrow moves the basket, F4 again shows it in its window,
# and F12 ends it with status 0 and no error.log.
#
# It uses the Wine prefix that wine_test.sh's prefix step makes in WORK_DIR.
# Exit status 0 passes, 77 is a skip (its reason printed), anything else fails.
set -u

run_dir=${1:?run folder of the Windows build}
work=${2:?work folder}

source "$(dirname "$0")/wine_lib.sh"

for file in Orchard.exe Lumo.dll OrchardField.bmp OrchardBasket.bmp OrchardFruit.bmp OrchardCatch.wav \
  OrchardMiss.wav OrchardTune.mid levels.lsc; do
  [ -f "$run_dir/$file" ] || skip "no $file in the Windows run folder $run_dir (build the windows-i686 preset first)"
done
for tool in wine wineserver Xvfb xdotool import convert compare iconv; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/test.sh installs Wine, Xvfb, xdotool and ImageMagick)"
done
run_dir=$(cd "$run_dir" && pwd)
use_prefix "$work"
start_xvfb orchard

program_dir="$work/orchard-program"
rm -rf "$program_dir"
cp -r "$run_dir" "$program_dir"
rm -f "$program_dir/error.log"

# window_of_size WxH WHAT: sets found to the visible Orchard window of that
# size within 20 s after WHAT (empty if none); fails at once if the program
# has ended.
window_of_size() {
  local deadline=$((SECONDS + 20)) w
  found=""
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$program_pid" 2>/dev/null || { wait_exit 1 "$2"; fail "Orchard ended (status $exit_status) after $2; error.log: $(log_text "$program_dir")"; }
    for w in $(xdotool search --onlyvisible --name '^Orchard$' 2>/dev/null); do
      [ "$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: *//p')" = "$1" ] && found=$w && return
    done
    sleep 0.1
  done
}

(cd "$program_dir" && exec wine Orchard.exe >"$work/orchard.wine.log" 2>&1) &
program_pid=$!

window=""
deadline=$((SECONDS + 60))
while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
  window=$(xdotool search --onlyvisible --name '^Orchard$' 2>/dev/null | head -1)
  if [ -z "$window" ]; then
    kill -0 "$program_pid" 2>/dev/null || { wait_exit 1 "it ended"; fail "Orchard ended (status $exit_status) before its window showed; error.log: $(log_text "$program_dir")"; }
    sleep 0.1
  fi
done
[ -n "$window" ] || fail "no visible window titled Orchard within 60 s"

# The display gives the window its 640 x 480 while the game starts, and the
# first frames follow; the picture is read until it shows the orchard.
shot="$work/orchard.png"
field="$work/orchard-field.png"
convert "$program_dir/OrchardField.bmp" "$field" || fail "cannot read OrchardField.bmp"
differing=""
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do
  if import -window "$window" "$shot" 2>/dev/null && [ "$(convert "$shot" -format '%wx%h' info:)" = 640x480 ]; then
    # compare prints the count of differing pixels on standard error.
    differing=$(compare -metric AE "$shot" "$field" null: 2>&1 | awk '{ print int($1) }')
    [ -n "$differing" ] && [ "$differing" -le $((640 * 480 / 10)) ] && break
  fi
  sleep 0.2
done
note "the window's picture differs from the field in ${differing:-?} of 307200 pixels"
[ -n "$differing" ] && [ "$differing" -le $((640 * 480 / 10)) ] ||
  fail "expected a 640x480 window showing the orchard within 30 s; last picture $(convert "$shot" -format '%wx%h' info: 2>/dev/null), ${differing:-?} pixels unlike the field"
# Something is drawn over the field: the lettering and the basket at least.
[ "$differing" -ge 500 ] || fail "expected the score, the lives and the basket over the field; only $differing pixels differ"

# F4: full screen, where the input manager starts again on DirectInput
# (Wine offers only the screen's own mode here, so the orchard is shown
# scaled over the whole 1024 x 768 screen); F4 again brings the window back.
xdotool key --window "$window" F4 2>/dev/null
window_of_size 1024x768 "F4"
full=$found
[ -n "$full" ] || fail "20 s after F4 there is no full-screen Orchard window; error.log: $(log_text "$program_dir")"
sleep 1
import -window "$full" "$work/orchard-full.png" 2>/dev/null || fail "cannot read the full-screen window"
# The sky's blue at the top of the scaled field, below the lettering.
sky=$(convert "$work/orchard-full.png" -crop 1x1+400+290 -format '%[fx:int(255*b)] %[fx:int(255*r)]' info:)
note "full screen: the sky at (400, 290) has blue and red $sky"
read -r blue red <<<"$sky"
[ "$blue" -gt 200 ] && [ "$red" -lt 200 ] || fail "expected the orchard's sky in full screen at (400, 290), got blue and red $sky"
# The right arrow, read through DirectInput now, carries the basket right:
# the basket's rows change over more than its own scaled width (102 pixels).
xdotool keydown --window "$full" Right 2>/dev/null
sleep 0.5
xdotool keyup --window "$full" Right 2>/dev/null
sleep 0.2
import -window "$full" "$work/orchard-right.png" 2>/dev/null || fail "cannot read the full-screen window"
moved=$(compare "$work/orchard-full.png" "$work/orchard-right.png" -compose src -highlight-color white \
  -lowlight-color black png:- 2>/dev/null | convert - -crop 1024x50+0+710 +repage -format '%@' info: | sed 's/x.*//')
note "full screen: the basket's rows changed over $moved pixels after the right arrow"
[ "${moved:-0}" -gt 110 ] || fail "the right arrow did not move the basket in full screen (its rows changed over ${moved:-0} pixels)"
xdotool key --window "$full" F4 2>/dev/null
window_of_size 640x480 "the second F4"
window=$found
[ -n "$window" ] || fail "20 s after the second F4 there is no 640x480 window"

xdotool key --window "$window" F12 2>/dev/null
wait_exit 20 "F12"
[ "$exit_status" -eq 0 ] || fail "expected exit status 0, got $exit_status"
[ ! -f "$program_dir/error.log" ] || fail "a normal run wrote error.log: $(log_text "$program_dir")"
echo "PASS: orchard"
