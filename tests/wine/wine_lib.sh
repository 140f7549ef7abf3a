# What the Wine test scripts share; sourced by them, not run. Each script
# sets run_dir (the Windows build's run folder) and program_dir (the copy of
# it that the program runs from) itself.

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
note() { echo "-- $*"; }

xvfb_pid="" program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  # Every Wine process of this prefix is ours (the Wine tests run one at a
  # time). The server must be gone before the next step starts, or that
  # step's program joins it and its desktop, which lived on this step's X
  # server.
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}

# use_prefix WORK: the Wine prefix that wine_test.sh's prefix step makes in
# WORK, with no Wine process of it left running now or when the script ends;
# sets work to WORK's full path.
use_prefix() {
  work=$(cd "$1" 2>/dev/null && pwd) || skip "no work folder $1 (the wine_prefix test makes it)"
  export WINEPREFIX="$work/prefix"
  [ -f "$WINEPREFIX/system.reg" ] || skip "no Wine prefix in $WINEPREFIX (the wine_prefix test makes it)"
  export WINEDEBUG=${KELM_WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win32
  trap cleanup EXIT
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
}

# start_xvfb NAME: an X server of its own (1024 x 768), its log NAME.xvfb.log
# in work; sets DISPLAY.
start_xvfb() {
  local fd_file="$work/$1.display"
  rm -f "$fd_file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fd_file" >"$work/$1.xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  [ -s "$fd_file" ] || fail "Xvfb gave no display number within 10 s: $(cat "$work/$1.xvfb.log")"
  export DISPLAY=":$(cat "$fd_file")"
}

# wait_exit SECONDS WHAT: waits for the program to end, at most SECONDS
# after WHAT; sets exit_status.
exit_status=""
wait_exit() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$program_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the program was still running $1 s after $2"
    sleep 0.1
  done
  wait "$program_pid"
  exit_status=$?
  program_pid=""
}

# log_text FOLDER: FOLDER's error.log in UTF-8, or "(none)".
log_text() {
  if [ -f "$1/error.log" ]; then iconv -f CP932 -t UTF-8 "$1/error.log" | tr -d '\r'; else echo "(none)"; fi
}

# answer_box SECONDS TITLE WHAT: the program, still running, shows within
# SECONDS a message box titled TITLE (a window of that title smaller than the
# 640 x 480 of a game's client area); Return is pressed in it until it is
# gone. Sets box to the window it found.
box=""
answer_box() {
  local deadline=$((SECONDS + $1)) w size
  box=""
  while [ -z "$box" ] && [ $SECONDS -lt $deadline ]; do
    kill -0 "$program_pid" 2>/dev/null || { wait_exit 1 "it ended"; fail "the program ended (status $exit_status) without a box titled \"$2\" after $3; error.log: $(log_text "$program_dir")"; }
    for w in $(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null); do
      size=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
      [ -n "$size" ] && [ "${size% *}" -lt 640 ] && [ "${size#* }" -lt 480 ] && box=$w && break
    done
    [ -n "$box" ] || sleep 0.2
  done
  [ -n "$box" ] || fail "no box titled \"$2\" within $1 s after $3"
  note "the box: window $box, titled \"$(xprop -id "$box" _NET_WM_NAME | sed 's/^[^=]*= //')\""
  deadline=$((SECONDS + 20))
  while xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | grep -qx "$box" && [ $SECONDS -lt $deadline ]; do
    xdotool windowfocus "$box" key Return 2>/dev/null
    sleep 0.5
  done
  xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | grep -qx "$box" && fail "the box did not close on Return"
}
