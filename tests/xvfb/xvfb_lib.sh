# Sourced by the Xvfb scripts of the demo: finding its window, reading it
# back from screenshots, and checking that it lives and how it ends. Expects
# OUT_DIR in $out_dir, the demo's copy of its run folder in $work and its
# process in $demo_pid; counts failures in $failures.

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

require_tools() {
  for tool in xdotool xwininfo /usr/bin/import /usr/bin/convert; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (Debian packages xdotool, x11-utils, imagemagick)"
      exit 77
    fi
  done
}

# copy_run_folder RUN_DIR: $work, a fresh copy of the run folder without its
# error.log, removed at exit, when the program started as $demo_pid is
# stopped if it still runs.
copy_run_folder() {
  work=$(mktemp -d)
  trap 'stop_and_remove_copy' EXIT
  cp -r "$1"/. "$work"/
  rm -f "$work/error.log"
}
stop_and_remove_copy() {
  [ -n "${demo_pid:-}" ] && kill "$demo_pid" 2>/dev/null
  rm -rf "$work"
}

# wait_window: sets $window to the demo's visible window, waiting up to 10 s.
wait_window() {
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^KELM$' 2>/dev/null | head -1)
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  return 1
}

# geometry: sets W and H (and X, Y) of the demo's window.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  W=$WIDTH
  H=$HEIGHT
}

# frame_position: "x y" of the top-level window that holds the demo's: the
# window manager's frame, or the window itself where there is none.
frame_position() {
  local id=$window line
  while line=$(xwininfo -children -id "$id" | grep 'Parent window id') && [[ "$line" != *"(the root window)"* ]]; do
    id=$(awk '{ print $4 }' <<<"$line")
  done
  xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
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
alive() { [ -e "/proc/$1" ] && ! awk '{ exit !($3 == "Z") }' "/proc/$1/stat" 2>/dev/null; }

# full_screen_shown NAME TORTOISE_WIDTH: the window covers the 1280 × 1024
# screen and shows the black field scaled by about 2, with a black bar above.
full_screen_shown() {
  geometry
  echo "$1: ${W}x$H"
  [ "$W" = 1280 ] && [ "$H" = 1024 ] || fail "$1: not a full-screen window (${W}x$H)"
  shot "$1"
  local fx fy fw fh fblack
  read -r fx fy fw fh fblack < <(tortoise "$1")
  echo "$1: tortoise at $fx,$fy size ${fw}x$fh"
  [ "$fblack" = 1 ] || fail "$1: the full-screen field is not black"
  # 640 x 480 fitted to 1280 x 1024 is scaled by 2 (a 1280 x 960 picture).
  [ "$fw" -ge $(($2 * 3 / 2)) ] && [ "$fw" -le $(($2 * 3)) ] ||
    fail "$1: the field is not scaled in full screen (tortoise ${fw} wide, $2 in the window)"
  /usr/bin/convert "$out_dir/$1.png" -crop 1280x32+0+0 +repage -format '%[fx:maxima]\n' info: |
    grep -qx 0 || fail "$1: no black bar above the fitted field"
}

# ends_with_zero WHAT: the demo ends within two seconds of WHAT, with status
# 0 and no error.log.
ends_with_zero() {
  for _ in $(seq 100); do alive "$demo_pid" || break; sleep 0.02; done
  if alive "$demo_pid"; then
    fail "the demo was still running two seconds after $1"
  else
    wait "$demo_pid"
    local status=$?
    echo "$1: ended with status $status"
    [ "$status" = 0 ] || fail "the demo ended with status $status after $1"
    demo_pid=""
  fi
  [ -e "$work/error.log" ] && fail "error.log was written: $(cat "$work/error.log")"
}

# report NAME: the demo's output after failed checks; the script's status.
report() {
  if [ "$failures" -gt 0 ]; then
    echo "--- the demo's output"
    cat "$out_dir/demo.log"
    exit 1
  fi
  echo "$1: all checks passed"
}
