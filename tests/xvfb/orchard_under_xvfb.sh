#!/usr/bin/env bash
# orchard_under_xvfb.sh RUN_DIR OUT_DIR: Orchard, the second game, in a real
# window of an X server (run it through with_xvfb.sh). A copy of the run
# folder is started as it is shipped; the right arrow held for a moment must
# carry the basket to the right, and once fruit is falling the window's
# picture is kept as OUT_DIR/orchard.png, the screenshot of the README
# (docs/orchard.png). F12 ends it with status 0 and no error.log.
set -u
run_dir=$1
out_dir=$2

# shellcheck source=xvfb_lib.sh
source "$(dirname "$0")/xvfb_lib.sh"
require_tools
command -v /usr/bin/compare >/dev/null || { echo "skipped: compare is not installed (Debian package imagemagick)"; exit 77; }

copy_run_folder "$run_dir"
mkdir -p "$out_dir"

(cd "$work" && exec ./Orchard) >"$out_dir/demo.log" 2>&1 &
demo_pid=$!

# The game titles its window itself.
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Orchard$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "FAILED: no window titled Orchard appeared"
  cat "$out_dir/demo.log"
  exit 1
fi
sleep 1
geometry
[ "$W" = 640 ] && [ "$H" = 480 ] || fail "the window's drawable area is ${W}x${H}, expected 640x480"

/usr/bin/convert "$work/OrchardField.bmp" "$out_dir/field.png"
# differing NAME: how many pixels of the picture are not the field's.
differing() { /usr/bin/compare -metric AE "$out_dir/$1.png" "$out_dir/field.png" null: 2>&1 | awk '{ print int($1) }'; }
# basket NAME: the left edge of what differs from the field in the basket's rows.
basket() {
  /usr/bin/compare "$out_dir/$1.png" "$out_dir/field.png" -compose src -highlight-color white -lowlight-color black \
    png:- 2>/dev/null | /usr/bin/convert - -crop 640x24+0+448 +repage -format '%@' info: |
    sed -E 's/[0-9]+x[0-9]+\+([0-9]+)\+.*/\1/'
}

shot before
x1=$(basket before)
xdotool keydown --window "$window" Right
sleep 0.4
xdotool keyup --window "$window" Right
sleep 0.2
shot after
x2=$(basket after)
echo "the basket's left edge: $x1 before the right arrow, $x2 after"
[ -n "$x1" ] && [ -n "$x2" ] && [ "$x2" -gt $((x1 + 50)) ] || fail "the right arrow did not carry the basket to the right ($x1 to $x2)"

# The first level's fruit falls from 1.5 s on.
sleep 2.5
shot orchard
d=$(differing orchard)
echo "the screenshot differs from the field in $d of 307200 pixels"
[ "$d" -ge 1500 ] && [ "$d" -le 30720 ] || fail "expected the orchard with its lettering, basket and fruit ($d pixels unlike the field)"

xdotool key --window "$window" F12
ends_with_zero "F12"
report orchard_under_xvfb
