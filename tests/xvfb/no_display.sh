#!/usr/bin/env bash
# no_display.sh RUN_DIR: the demo started where there is no display to show
# it on — DISPLAY unset, or naming a display that does not exist — prints
# one line saying so and ends with status 1 at once, writing no error.log;
# with KELM_HOST=test it runs on the headless host instead. Needs no X server.
set -u
run_dir=$1

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$run_dir"/. "$work"/

# An unused display number: one with neither a socket nor a lock file.
unused=""
for n in $(seq 4200 4299); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then unused=":$n"; break; fi
done

hint="set DISPLAY, or KELM_HOST=test for the headless host"
# case NAME DISPLAY_OR_EMPTY EXPECTED_LINE
check() {
  local name=$1 display=$2 expected=$3 status lines
  rm -f "$work/error.log"
  if [ -z "$display" ]; then
    (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u KELM_HOST timeout 20 ./Ambleton) \
      >"$work/out" 2>"$work/err"
  else
    (cd "$work" && DISPLAY=$display exec env -u WAYLAND_DISPLAY -u KELM_HOST timeout 20 ./Ambleton) \
      >"$work/out" 2>"$work/err"
  fi
  status=$?
  lines=$(wc -l <"$work/err")
  echo "$name: status $status, stderr: $(cat "$work/err")"
  [ "$status" = 1 ] || fail "$name: status $status, expected 1"
  [ "$lines" = 1 ] && [ "$(cat "$work/err")" = "$expected" ] ||
    fail "$name: stderr is not the one line \"$expected\""
  [ -s "$work/out" ] && fail "$name: wrote to standard output: $(cat "$work/out")"
  [ -e "$work/error.log" ] && fail "$name: wrote error.log: $(cat "$work/error.log")"
}

check "DISPLAY unset" "" "cannot open the display (DISPLAY is not set): $hint"
if [ -n "$unused" ]; then
  check "DISPLAY=$unused" "$unused" "cannot open the display $unused: $hint"
else
  fail "no unused display number between :4200 and :4299"
fi

# Asked for by name, the headless host runs the demo without a display: it
# is still running a second later and has said nothing.
(cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY KELM_HOST=test timeout 1 ./Ambleton) >"$work/out" 2>"$work/err"
status=$?
echo "KELM_HOST=test: status $status (124: still running when stopped)"
[ "$status" = 124 ] || fail "KELM_HOST=test without a display: status $status, expected it still running"
[ -s "$work/err" ] && fail "KELM_HOST=test without a display said: $(cat "$work/err")"

[ "$failures" = 0 ] && echo "no display: every case as expected"
exit "$failures"
