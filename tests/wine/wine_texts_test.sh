#!/usr/bin/env bash
# Runs the Windows program under Wine, as wine_test.sh does, for what a user
# of a Windows that is not Japanese, or of a shortcut, meets:
#
#   wine_texts_test.sh STEP RUN_DIR WORK_DIR
#
# STEP is one of:
#   start-folder  `wine <folder>\Ambleton.exe` started from another folder reads its pictures and
#                 writes error.log in its own folder (its copy lacks Tortoise2.bmp, so the run ends
#                 at once with that line, after Tortoise1.bmp was read, in a box and with status 1)
#   message-box   under a locale that is not Japanese (C.UTF-8) a script error's box (event.lsc
#                 broken) is titled "Lumo エラー", read back from the box's X window; once it is
#                 closed the demo runs on and F12 ends it with status 0
#   record-replay `Ambleton.exe --record bug.rec` with a click and F12 writes a recording that
#                 `--replay bug.rec` plays to its end and closes by itself, status 0 and no error.log;
#                 the recording damaged is refused in a box titled "KELM" and in error.log, status 1
#
# It uses the Wine prefix that wine_test.sh's prefix step makes in WORK_DIR.
# Exit status 0 passes, 77 is a skip (its reason printed), anything else fails.
set -u

step=${1:?step}
run_dir=${2:?run folder of the Windows build}
work=${3:?work folder}

source "$(dirname "$0")/wine_lib.sh"

for file in Ambleton.exe Lumo.dll Tortoise1.bmp Tortoise2.bmp atsys.lsc event.lsc; do
  [ -f "$run_dir/$file" ] || skip "no $file in the Windows run folder $run_dir (build the windows-i686 preset first)"
done
for tool in wine wineserver winepath Xvfb xdotool xprop iconv; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/test.sh installs Wine, Xvfb, xdotool and x11-utils)"
done
run_dir=$(cd "$run_dir" && pwd)
use_prefix "$work"
start_xvfb "$step"

program_dir="$work/$step-program"
elsewhere="$work/$step-elsewhere"
rm -rf "$program_dir" "$elsewhere"
cp -r "$run_dir" "$program_dir"
mkdir -p "$elsewhere"

case "$step" in
start-folder)
  rm "$program_dir/Tortoise2.bmp"
  exe=$(winepath -w "$program_dir/Ambleton.exe" 2>/dev/null) || fail "winepath cannot name $program_dir"
  note "started as: wine $exe, from $elsewhere"
  (cd "$elsewhere" && exec wine "$exe" >"$work/$step.wine.log" 2>&1) &
  program_pid=$!
  answer_box 60 KELM "its start without Tortoise2.bmp"
  wait_exit 20 "its box was answered"
  [ "$exit_status" -eq 1 ] || fail "expected exit status 1, got $exit_status"
  [ ! -f "$elsewhere/error.log" ] || fail "error.log was written in the folder the program was started from: $(log_text "$elsewhere")"
  [ -f "$program_dir/error.log" ] || fail "no error.log beside the program (it found none of its files?)"
  expected="$work/$step.expected"
  printf 'ファイルが見つかりません: Tortoise2.bmp\r\n' | iconv -f UTF-8 -t CP932 >"$expected"
  cmp -s "$expected" "$program_dir/error.log" ||
    fail "expected error.log to hold the line for the missing Tortoise2.bmp, got: $(log_text "$program_dir")"
  ;;

message-box)
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  printf '(define (broken\n' >"$program_dir/event.lsc"
  (cd "$program_dir" && exec wine Ambleton.exe >"$work/$step.wine.log" 2>&1) &
  program_pid=$!
  # The box is modal: the program waits in it until it is closed.
  box="" titles=""
  deadline=$((SECONDS + 60))
  while [ -z "$box" ] && [ $SECONDS -lt $deadline ]; do
    kill -0 "$program_pid" 2>/dev/null || { wait_exit 1 "it ended"; fail "the program ended (status $exit_status) without a box; error.log: $(log_text "$program_dir")"; }
    titles=""
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
      title=$(xprop -id "$w" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p')
      titles="$titles [$title]"
      [ "$title" = "Lumo エラー" ] && box=$w && break
    done
    [ -n "$box" ] || sleep 0.2
  done
  [ -n "$box" ] || fail "no window titled \"Lumo エラー\" within 60 s; the titles shown:$titles"
  note "the box: window $box, titled \"$(xprop -id "$box" _NET_WM_NAME | sed 's/^[^=]*= //')\""
  # The box has the keyboard focus: Return presses its OK button.
  deadline=$((SECONDS + 20))
  while xdotool search --onlyvisible --name '^Lumo' >/dev/null 2>&1 && [ $SECONDS -lt $deadline ]; do
    xdotool windowfocus "$box" key Return 2>/dev/null
    sleep 0.5
  done
  xdotool search --onlyvisible --name '^Lumo' >/dev/null 2>&1 && fail "the box did not close on Return"
  window=""
  deadline=$((SECONDS + 30))
  while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
    window=$(xdotool search --onlyvisible --name '^KELM$' 2>/dev/null | head -1)
    [ -n "$window" ] || sleep 0.2
  done
  [ -n "$window" ] || fail "after the box no KELM window within 30 s"
  xdotool key --window "$window" F12 2>/dev/null
  wait_exit 20 "F12"
  [ "$exit_status" -eq 0 ] || fail "expected exit status 0, got $exit_status"
  [ ! -f "$program_dir/error.log" ] || fail "a script error must not end the run, yet error.log has: $(log_text "$program_dir")"
  ;;

record-replay)
  # Starts Ambleton with the arguments given.
  start() {
    (cd "$program_dir" && exec wine Ambleton.exe "$@" >>"$work/$step.wine.log" 2>&1) &
    program_pid=$!
  }
  # Waits at most $1 s for a visible window titled KELM; sets window.
  find_kelm() {
    window=""
    local deadline=$((SECONDS + $1))
    while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
      kill -0 "$program_pid" 2>/dev/null || { wait_exit 1 "it ended"; fail "the program ended (status $exit_status) without a KELM window; error.log: $(log_text "$program_dir")"; }
      window=$(xdotool search --onlyvisible --name '^KELM$' 2>/dev/null | head -1)
      [ -n "$window" ] || sleep 0.2
    done
    [ -n "$window" ] || fail "no KELM window within $1 s"
  }
  start --record bug.rec
  find_kelm 60
  sleep 1
  xdotool mousemove --window "$window" 200 100 click 1
  sleep 2
  xdotool key --window "$window" F12
  wait_exit 20 "F12"
  [ "$exit_status" -eq 0 ] || fail "recording: expected exit status 0, got $exit_status"
  [ ! -f "$program_dir/error.log" ] || fail "recording: error.log has: $(log_text "$program_dir")"
  [ "$(head -c 7 "$program_dir/bug.rec" 2>/dev/null)" = KELMREC ] || fail "no recording in bug.rec"
  note "recorded $(wc -c <"$program_dir/bug.rec") bytes"

  # Real input during the replay is dropped; the replay ends when its recording does.
  start --replay bug.rec
  find_kelm 60
  xdotool mousemove --window "$window" 500 400 click 1 2>/dev/null
  wait_exit 60 "its replay began (the recorded run lasted a few seconds)"
  [ "$exit_status" -eq 0 ] || fail "replay: expected exit status 0, got $exit_status"
  [ ! -f "$program_dir/error.log" ] || fail "replay: error.log has: $(log_text "$program_dir")"

  # Cut short, the file is refused before the window opens: the box is the only KELM window.
  size=$(wc -c <"$program_dir/bug.rec")
  head -c $((size - 2)) "$program_dir/bug.rec" >"$program_dir/cut.rec"
  start --replay cut.rec
  answer_box 60 KELM "the replay of cut.rec"
  wait_exit 20 "its box was answered"
  [ "$exit_status" -eq 1 ] || fail "refusal: expected exit status 1, got $exit_status"
  expected="$work/$step.expected"
  printf '記録ファイルが壊れているか、最後まで書かれていません: cut.rec\r\n' | iconv -f UTF-8 -t CP932 >"$expected"
  cmp -s "$expected" "$program_dir/error.log" || fail "expected error.log to hold the refusal, got: $(log_text "$program_dir")"
  ;;

*)
  fail "unknown step $step"
  ;;
esac
echo "PASS: $step"
