#!/usr/bin/env bash
# Runs the Windows program (Ambleton.exe with Lumo.dll and its assets) under
# Wine on an X server of its own and checks one behaviour of it.
#
#   wine_test.sh STEP RUN_DIR WORK_DIR [NATIVE_TOOL [VERSION]]
#
# STEP is one of:
#   prefix          make the Wine prefix the other steps share (WORK_DIR/prefix)
#   window          the window shows the black 640 x 480 field and the tortoise near the top-left
#   click           a left click walks the tortoise to the first point of the first tour, (320, 240)
#   fullscreen      on a plain 1024 x 768 screen, where Wine offers no mode but the screen's own, F4
#                   shows the field full screen in that mode, scaled to fit; F4 again brings the
#                   640 x 480 window back, and F12 ends the program with 0 and no error.log
#   fullscreen-desktop  the same in a Wine virtual desktop of 1024 x 768, which takes the mode the
#                   demo sets: the desktop becomes 640 x 480 and shows the field unscaled
#   quit            F12 ends the program with exit status 0 and writes no error.log
#   missing-picture without Tortoise1.bmp the program writes its error line to error.log, shows it in
#                   a box titled "KELM" that waits for its answer, and exits 1
#   package         the zip beside the run folder holds the run folder's files (both games') and
#                   README.txt, and the demo unpacked from it starts and ends with F12
#   parity          parity_probe.cpp, built for Windows here and run under Wine, answers as
#                   the same source built against our layer (NATIVE_TOOL) does
#   resources       resource_probe.cpp, built for Windows here and run under Wine, reads back each
#                   program's version information (company and product KELM, VERSION) and its
#                   icon, which holds what game_icons (NATIVE_TOOL, the native build's) draws
#   imports         (no Wine needed) the program is a 32-bit GUI program that needs no DLL but the
#                   system's and Lumo.dll, and Lumo.dll exports the interpreter's functions
#   readme          (no Wine needed) the zip's README.txt reads right in Notepad (UTF-8 with a byte
#                   order mark, CR LF line ends) and tells, in English and then in Japanese, about
#                   the two programs, their keys and files, what they write and the processor
#
# Exit status 0 passes, 77 is a skip (its reason printed), anything else fails.
# Every wait polls with a deadline; nothing here sleeps longer than a quarter
# of a second at a time.
set -u

step=${1:?step}
run_dir=${2:?run folder of the Windows build}
work=${3:?work folder}
native_tool=${4:-}
version=${5:-}
here=$(cd "$(dirname "$0")" && pwd)

source "$(dirname "$0")/wine_lib.sh"

files=(Ambleton.exe Lumo.dll Tortoise1.bmp Tortoise2.bmp atsys.lsc event.lsc)
# The second game shares the run folder and the zip (orchard_wine_test.sh runs it).
orchard_files=(Orchard.exe OrchardField.bmp OrchardBasket.bmp OrchardFruit.bmp OrchardCatch.wav OrchardMiss.wav
  OrchardTune.mid levels.lsc)
for file in "${files[@]}"; do
  [ -f "$run_dir/$file" ] || skip "no $file in the Windows run folder $run_dir (build the windows-i686 preset first)"
done
run_dir=$(cd "$run_dir" && pwd)

if [ "$step" = imports ]; then
  objdump=$(command -v i686-w64-mingw32-objdump) || skip "i686-w64-mingw32-objdump is not installed"
  # Lower case: the import table spells the system's names as it likes.
  headers() { "$objdump" -p "$run_dir/$1" | tr 'A-Z' 'a-z'; }
  dlls() { headers "$1" | sed -n 's/^\s*dll name: *//p' | sort -u | tr '\n' ' '; }
  exe=$(headers Ambleton.exe)
  grep -q 'magic.*(pe32)' <<<"$exe" || fail "Ambleton.exe is not a 32-bit (PE32) program"
  grep -q 'subsystem.*(windows gui)' <<<"$exe" || fail "Ambleton.exe is not a GUI program: $(grep subsystem <<<"$exe")"
  system_dlls=" ddraw.dll dinput.dll dsound.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll user32.dll winmm.dll "
  for dll in $(dlls Ambleton.exe); do
    [ "$dll" = lumo.dll ] || [[ "$system_dlls" == *" $dll "* ]] || fail "Ambleton.exe needs $dll, which is neither the system's nor ours"
  done
  [[ " $(dlls Ambleton.exe)" == *" lumo.dll "* ]] || fail "Ambleton.exe does not import Lumo.dll"
  for dll in $(dlls Lumo.dll); do
    [[ " kernel32.dll msvcrt.dll " == *" $dll "* ]] || fail "Lumo.dll needs $dll, which is not the system's"
  done
  lumo=$("$objdump" -p "$run_dir/Lumo.dll")
  for name in LUCreateContext LUDestroyContext LUSetErrorHandler LULoad LUMakeCallBackPrimitive LUReadFromString \
    LUDefine LUEval LUApply2 LUMakeBoolean LUEq LUIsPair LUGetCar LUGetCdr LUGetInteger \
    LUApply LUMakeInteger LUMakeReal LUMakeString LUMakeSymbol LUMakeList LUMakeVector LUIsList LUGetInteger64 \
    LUGetReal LUGetString LUListLength LUListRef LUVectorLength LUVectorRef LUGetErrorTrace; do
    grep -qE "\] $name\$" <<<"$lumo" || fail "Lumo.dll does not export $name"
  done
  echo "PASS: imports ($(dlls Ambleton.exe))"
  exit 0
fi

zip="$run_dir/../KELM-windows-i686.zip"
if [ "$step" = readme ]; then
  [ -f "$zip" ] || fail "no KELM-windows-i686.zip beside the run folder (the windows build makes it)"
  rm -rf "$work/readme"
  mkdir -p "$work/readme"
  (cd "$work/readme" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
  readme="$work/readme/KELM-windows-i686/README.txt"
  [ -f "$readme" ] || fail "the zip's folder holds no README.txt"
  [ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
    fail "README.txt does not begin with UTF-8's byte order mark (Notepad would take it for the system's code page)"
  iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1 || fail "README.txt is not UTF-8"
  # Split on LF, every line ends in CR and holds no other; the last is ended too.
  export LC_ALL=C
  unended=$(awk '!/\r$/ { n++ } END { print n + 0 }' "$readme")
  [ "$unended" -eq 0 ] || fail "$unended lines of README.txt end in LF alone, not CR LF"
  ! awk '/\r./ { found = 1 } END { exit !found }' "$readme" || fail "README.txt holds a CR that does not end a line"
  [ "$(tail -c 1 "$readme" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "README.txt's last line has no line end"
  ! grep -q '@[A-Z_]*@' "$readme" || fail "README.txt holds a placeholder the build did not fill: $(grep -o '@[A-Z_]*@' "$readme" | head -1)"
  # The English text, then the Japanese from its own title on.
  japanese_title='^KELM .* Windows 版'
  grep -q "$japanese_title" "$readme" || fail "README.txt has no Japanese part (a title like \"KELM 0.1 Windows 版\")"
  sed "/$japanese_title/,\$d" "$readme" >"$work/readme/english.txt"
  sed -n "/$japanese_title/,\$p" "$readme" >"$work/readme/japanese.txt"
  for part in english japanese; do
    for word in Ambleton.exe Orchard.exe Lumo.dll error.log script.log orchard.log --record --replay SSE2 F4 F12; do
      grep -qF -e "$word" "$work/readme/$part.txt" || fail "the $part part of README.txt does not mention $word"
    done
  done
  for heading in Keys "Keep the files together" "Where the programs write" "Record and replay" Requirements; do
    grep -qF -e "$heading" "$work/readme/english.txt" || fail "the English part of README.txt has no \"$heading\""
  done
  for heading in キー操作 ファイルは一緒に置いてください プログラムが書き出すファイル 記録と再生 動作環境; do
    grep -qF -e "$heading" "$work/readme/japanese.txt" || fail "the Japanese part of README.txt has no \"$heading\""
  done
  echo "PASS: readme ($(wc -l <"$readme") lines)"
  exit 0
fi

for tool in wine wineserver wineboot Xvfb xdotool import convert iconv; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/test.sh installs Wine, Xvfb, xdotool and ImageMagick)"
done

mkdir -p "$work"
work=$(cd "$work" && pwd)
export WINEPREFIX="$work/prefix"
export WINEDEBUG=${KELM_WINEDEBUG:--all}
# No Mono or Gecko installer prompts: the program needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

trap cleanup EXIT

# Starts an X server of the size given (WxHxD) on a free display.
start_x() {
  local fd_file="$work/$step.display"
  rm -f "$fd_file"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$fd_file" >"$work/$step.xvfb.log" 2>&1 &
  xvfb_pid=$!
  local i
  for i in $(seq 100); do
    [ -s "$fd_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/$step.xvfb.log")"
    sleep 0.1
  done
  [ -s "$fd_file" ] || fail "Xvfb gave no display number within 10 s"
  export DISPLAY=":$(cat "$fd_file")"
  note "X server $DISPLAY, screen $1"
}

make_prefix() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$WINEPREFIX"
  wineboot --init >"$work/wineboot.log" 2>&1 || fail "wineboot --init failed: $(tail -5 "$work/wineboot.log")"
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || fail "wineboot left no registry in $WINEPREFIX"
}

if [ "$step" = prefix ]; then
  start_x 640x480x24
  make_prefix
  note "prefix ready: $WINEPREFIX"
  exit 0
fi
# A step cut short (a timeout) may have left the prefix's server behind.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
# A step run on its own (not through CTest's fixture) makes the prefix itself.
[ -f "$WINEPREFIX/system.reg" ] || { start_x 640x480x24; make_prefix; cleanup; xvfb_pid=""; }

# A fresh copy of the run folder: the program reads from and writes to its
# working directory.
program_dir="$work/$step"
rm -rf "$program_dir"
if [ "$step" = package ]; then
  [ -f "$zip" ] || fail "no KELM-windows-i686.zip beside the run folder (the windows build makes it)"
  mkdir -p "$program_dir"
  (cd "$program_dir" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
  program_dir="$program_dir/KELM-windows-i686"
  listed=$(cd "$program_dir" && ls | sort | tr '\n' ' ')
  wanted=$(printf '%s\n' "${files[@]}" "${orchard_files[@]}" README.txt | sort | tr '\n' ' ')
  [ "$listed" = "$wanted" ] || fail "expected the zip's folder to hold $wanted; got $listed"
  for file in "${files[@]}" "${orchard_files[@]}"; do
    cmp -s "$run_dir/$file" "$program_dir/$file" || fail "$file in the zip differs from the run folder's"
  done
else
  cp -r "$run_dir" "$program_dir"
fi

# With a size given (WxH), the program runs in a Wine virtual desktop of that size.
start_program() {
  if [ -n "${1:-}" ]; then
    (cd "$program_dir" && exec wine explorer "/desktop=kelm,$1" Ambleton.exe >"$work/$step.wine.log" 2>&1) &
  else
    (cd "$program_dir" && exec wine Ambleton.exe >"$work/$step.wine.log" 2>&1) &
  fi
  program_pid=$!
}


# Waits for the main window, titled "KELM", to be mapped; sets window.
window=""
wait_window() {
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    window=$(xdotool search --onlyvisible --name '^KELM$' 2>/dev/null | head -1)
    [ -n "$window" ] && return 0
    kill -0 "$program_pid" 2>/dev/null || { wait_exit 1 "it ended"; fail "the program ended (status $exit_status) before its window showed; error.log: $(log_text "$program_dir")"; }
    sleep 0.1
  done
  fail "no visible window titled KELM within $1 s"
}


# The size of an X window as WxH, and its place as WxH+X+Y.
window_size() { xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/.*Geometry: *//p'; }
window_place() {
  xdotool getwindowgeometry "$1" 2>/dev/null |
    awk '/Position:/ { split($2, p, ",") } /Geometry:/ { g = $2 } END { print g "+" p[1] "+" p[2] }'
}

# Reads a picture of the window $1 (or "root"), cropped to $2 when given, into
# $work/$step.ppm and sets shot_size (WxH), black and magenta (pixel counts),
# drawn (the count of the others) and bbox (WxH+X+Y of every pixel neither
# black nor magenta, empty when there is none).
shot_size="" black=0 magenta=0 drawn=0 bbox=""
screenshot() {
  local file="$work/$step.ppm"
  # With no window named, import would wait for a click to choose one.
  [ -n "$1" ] || fail "no window to take a picture of"
  import -window "$1" "ppm:$file" 2>/dev/null || fail "import could not read window $1"
  # A crop (WxH+X+Y) keeps the client area of a window that has its frame drawn in it.
  if [ -n "${2:-}" ]; then
    convert "$file" -crop "$2" +repage "ppm:$file" 2>/dev/null || fail "cannot crop the picture of window $1 to $2"
  fi
  shot_size=$(convert "$file" -format '%wx%h' info:)
  local histogram
  histogram=$(convert "$file" -format %c histogram:info:)
  black=$(echo "$histogram" | awk '/#000000/ { n += $1 } END { print n + 0 }')
  magenta=$(echo "$histogram" | awk '/#FF00FF/ { n += $1 } END { print n + 0 }')
  drawn=$(echo "$histogram" | awk '!/#000000|#FF00FF/ { n += $1 } END { print n + 0 }')
  bbox=$(convert "$file" -fill black -opaque magenta -fill white +opaque black -format '%@' info: 2>/dev/null)
  # ImageMagick names an empty box by the picture's own size at its far corner.
  case "$bbox" in 0x0+*) bbox="" ;; esac
}

# Sets cx and cy to the centre of bbox.
centre() {
  local w h x y
  IFS='x+' read -r w h x y <<<"$1"
  cx=$((x + w / 2))
  cy=$((y + h / 2))
}

# Polls until the tortoise shows in the window (its client area $2, when
# given); at most $1 seconds.
wait_tortoise() {
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    screenshot "$window" "${2:-}"
    [ -n "$bbox" ] && return 0
    sleep 0.1
  done
  fail "the window showed no tortoise pixels within $1 s (size $shot_size, $black black pixels)"
}

# The field is black but for the tortoise, whose picture is 48 x 48 and may
# be turned: everything outside a 70 x 70 box is black and no pixel is the
# picture's transparent magenta.
# The size is $1 (640x480 unless given) and the tortoise $2 times its own
# size (1 unless given, in tenths: 16 is 1.6).
check_field() {
  local size=${1:-640x480} scale=${2:-10}
  [ "$shot_size" = "$size" ] || fail "expected a $size picture of the field, got $shot_size"
  [ "$magenta" -eq 0 ] || fail "expected no magenta (the pictures' transparent colour) on the field, got $magenta pixels"
  local w h x y sw sh box=$((70 * scale / 10))
  IFS='x+' read -r w h x y <<<"$bbox"
  IFS='x' read -r sw sh <<<"$size"
  [ "$w" -le "$box" ] && [ "$h" -le "$box" ] || fail "expected the non-black pixels inside one tortoise ($box pixels at most), got a box of $bbox"
  [ "$black" -ge $((sw * sh - box * box)) ] || fail "expected a black field, got only $black black pixels"
}

# Presses F4 in the window and waits for full screen: a KELM window covering
# the screen of size $1 from its corner, showing the tortoise; sets full.
# Taking the screen exclusively already puts the window at the corner before
# the mode is set, so the program must live on a moment after it shows.
go_full_screen() {
  xdotool key --window "$window" F4 2>/dev/null
  local deadline=$((SECONDS + 20)) w
  full=""
  while [ $SECONDS -lt $deadline ] && [ -z "$full" ]; do
    kill -0 "$program_pid" 2>/dev/null || break
    for w in $(xdotool search --onlyvisible --name '^KELM$' 2>/dev/null); do
      [ "$(window_place "$w")" = "$1+0+0" ] || continue
      screenshot "$w"
      [ -n "$bbox" ] && full=$w && break
    done
    sleep 0.1
  done
  [ -n "$full" ] && sleep 1
  if [ -z "$full" ] || ! kill -0 "$program_pid" 2>/dev/null; then
    kill -0 "$program_pid" 2>/dev/null && fail "20 s after F4 the program runs but shows no $1 full screen; error.log: $(log_text "$program_dir")"
    wait_exit 1 "it ended"
    fail "the program ended (status $exit_status) after F4 instead of going full screen; error.log: $(log_text "$program_dir")"
  fi
  # The picture again, a second later: the run goes on in full screen.
  screenshot "$full"
}

# Presses F4 in the full-screen window and waits for the 640 x 480 client
# area back below a caption (of a window whose outer size is $1, when its
# frame is part of the X window); sets window.
go_back_to_window() {
  xdotool key --window "$full" F4 2>/dev/null
  local deadline=$((SECONDS + 20)) size=${1:-640x480}
  while [ $SECONDS -lt $deadline ]; do
    window=$(xdotool search --onlyvisible --name '^KELM$' 2>/dev/null | head -1)
    # An X window of the client's size shows the caption outside it, so it
    # does not sit at the corner; a larger one has the caption in it.
    if [ -n "$window" ] && [ "$(window_size "$window")" = "$size" ]; then
      [ "$size" != 640x480 ] || [ "$(window_place "$window")" != 640x480+0+0 ] && return 0
    fi
    window=""
    sleep 0.1
  done
  fail "20 s after the second F4 there is no 640x480 window below a caption"
}

case "$step" in
window)
  start_x 1024x768x24
  start_program
  wait_window 60
  # The window is created without a size; the display gives it 640 x 480
  # while it starts, which may come a moment after the window is mapped.
  deadline=$((SECONDS + 20))
  size=$(window_size "$window")
  while [ "$size" != 640x480 ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.1
    size=$(window_size "$window")
  done
  [ "$size" = 640x480 ] || fail "expected the window's client area to be 640x480, got $size"
  wait_tortoise 20
  check_field
  centre "$bbox"
  note "tortoise at $bbox"
  # It starts at the top-left corner and walks towards the far one at one
  # pixel a frame, so in its first seconds it is in the top-left quarter.
  [ "$cx" -lt 320 ] && [ "$cy" -lt 240 ] || fail "expected the tortoise near the top-left, got its centre at ($cx, $cy)"
  xdotool key --window "$window" F12 2>/dev/null
  wait_exit 20 "F12"
  [ "$exit_status" -eq 0 ] || fail "expected exit status 0, got $exit_status"
  ;;

click)
  start_x 1024x768x24
  start_program
  wait_window 60
  wait_tortoise 20
  note "before the click: tortoise at $bbox"
  xdotool mousemove --window "$window" 200 100 click 1
  # The first tour's first point is the picture's top-left, so its centre
  # is 24 pixels further on. From there the tour turns left and down
  # towards (100, 380); the walk the tortoise starts with would carry on
  # to the right, so the turn shows that the script drove it.
  target_x=344 target_y=264 reached="" turned=""
  deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ] && [ -z "$turned" ]; do
    screenshot "$window"
    [ -n "$bbox" ] || continue
    centre "$bbox"
    dx=$((cx - target_x)) dy=$((cy - target_y))
    if [ -z "$reached" ] && [ $((dx * dx + dy * dy)) -le $((48 * 48)) ]; then
      reached="($cx, $cy)"
      note "near (320, 240): tortoise at $bbox"
    elif [ -n "$reached" ] && [ "$cx" -lt $((target_x - 48)) ] && [ "$cy" -gt "$target_y" ]; then
      turned="($cx, $cy)"
      note "turned towards (100, 380): tortoise at $bbox"
    fi
  done
  [ -n "$reached" ] || fail "the tortoise's centre never came within 48 pixels of ($target_x, $target_y) after the click; last box $bbox"
  [ -n "$turned" ] || fail "after reaching $reached the tortoise did not turn towards (100, 380); last box $bbox"
  check_field
  xdotool key --window "$window" F12 2>/dev/null
  wait_exit 20 "F12"
  [ "$exit_status" -eq 0 ] || fail "expected exit status 0, got $exit_status"
  ;;

fullscreen)
  # Wine sets no display mode on a plain X server: it offers the screen's
  # own mode only, so the demo keeps it and shows its field scaled to fit,
  # 1.6 times (a 640 x 480 field on 1024 x 768 needs no bars).
  start_x 1024x768x24
  start_program
  wait_window 60
  wait_tortoise 20
  # A tour keeps the tortoise on the field; its first walk leaves it.
  xdotool mousemove --window "$window" 200 100 click 1
  wait_tortoise 5
  unscaled=$drawn
  go_full_screen 1024x768
  check_field 1024x768 16
  note "full screen: tortoise at $bbox, $drawn pixels drawn against $unscaled in the window"
  # The area of the picture grows with the square of the scale, 2.56 times.
  [ "$drawn" -ge $((unscaled * 2)) ] || fail "expected the tortoise scaled up in full screen: $drawn pixels drawn, $unscaled in the window"
  go_back_to_window
  wait_tortoise 20
  check_field
  xdotool key --window "$window" F12 2>/dev/null
  wait_exit 20 "F12"
  [ "$exit_status" -eq 0 ] || fail "expected exit status 0, got $exit_status"
  [ ! -f "$program_dir/error.log" ] || fail "expected no error.log, got: $(log_text "$program_dir")"
  ;;

fullscreen-desktop)
  # A virtual desktop changes its size to the mode asked for, so full screen
  # is the field itself at 640 x 480; the desktop's own frame is drawn into
  # the window, so the pictures of the window are cropped to its client area.
  start_x 1280x1024x24
  start_program 1024x768
  wait_window 60
  deadline=$((SECONDS + 20))
  outer=$(window_size "$window")
  while [ $SECONDS -lt $deadline ]; do
    IFS='x' read -r ow oh <<<"$outer"
    [ "$ow" -gt 640 ] && [ "$oh" -gt 480 ] && break
    sleep 0.1
    outer=$(window_size "$window")
  done
  # The frame: a border on either side and below, the caption above.
  border=$(((ow - 640) / 2))
  client="640x480+$border+$((oh - 480 - border))"
  note "window $outer, its client area $client"
  wait_tortoise 20 "$client"
  check_field
  xdotool mousemove --window "$window" 200 100 click 1
  go_full_screen 640x480
  check_field
  note "full screen: tortoise at $bbox"
  go_back_to_window "$outer"
  wait_tortoise 20 "$client"
  check_field
  xdotool key --window "$window" F12 2>/dev/null
  wait_exit 20 "F12"
  [ "$exit_status" -eq 0 ] || fail "expected exit status 0, got $exit_status"
  [ ! -f "$program_dir/error.log" ] || fail "expected no error.log, got: $(log_text "$program_dir")"
  ;;

quit | package)
  start_x 1024x768x24
  start_program
  wait_window 60
  wait_tortoise 20
  xdotool key --window "$window" F12 2>/dev/null
  wait_exit 20 "F12"
  [ "$exit_status" -eq 0 ] || fail "expected exit status 0, got $exit_status"
  [ ! -f "$program_dir/error.log" ] || fail "a normal run wrote error.log: $(log_text "$program_dir")"
  [ -z "$(xdotool search --name '^KELM$' 2>/dev/null)" ] || fail "the KELM window is still there after the program ended"
  ;;

missing-picture)
  start_x 1024x768x24
  rm "$program_dir/Tortoise1.bmp"
  start_program
  answer_box 60 KELM "its start without Tortoise1.bmp"
  wait_exit 20 "its box was answered"
  [ "$exit_status" -eq 1 ] || fail "expected exit status 1 after a failed start, got $exit_status"
  [ -f "$program_dir/error.log" ] || fail "expected error.log in the working directory, found none"
  # Text mode on Windows: the line ends in CR LF.
  expected="$work/$step.expected"
  printf 'ファイルが見つかりません: Tortoise1.bmp\r\n' | iconv -f UTF-8 -t CP932 >"$expected"
  cmp -s "$expected" "$program_dir/error.log" ||
    fail "error.log differs from the CP932 line with CR LF: expected $(od -An -tx1 "$expected" | tr -s ' \n' ' '), got $(od -An -tx1 "$program_dir/error.log" | tr -s ' \n' ' ')"
  ;;

parity)
  [ -x "$native_tool" ] || fail "no native build of the probe given ($native_tool)"
  mingw=$(command -v i686-w64-mingw32-g++) || skip "i686-w64-mingw32-g++ is not installed"
  "$mingw" -std=c++17 -O1 -Wall -Wextra -Werror -mwindows -static -o "$work/parity_probe.exe" \
    "$here/parity_probe.cpp" -lddraw -ldinput -ldxguid -lgdi32 -limm32 -lwinmm || fail "the probe does not build for Windows"
  start_x 640x480x24
  (cd "$program_dir" && wine "$work/parity_probe.exe" 2>"$work/$step.wine.log") | tr -d '\r' >"$work/parity.wine"
  KELM_HOST=test "$native_tool" >"$work/parity.layer" || fail "the probe failed on our layer"
  [ -s "$work/parity.wine" ] || fail "the probe printed nothing under Wine: $(tail -3 "$work/$step.wine.log")"
  diff -u --label Wine --label layer "$work/parity.wine" "$work/parity.layer" ||
    fail "our layer answers differently from Wine (lines marked - are Wine's, + ours)"
  note "$(wc -l <"$work/parity.wine") answers alike"
  ;;

resources)
  [ -x "$native_tool" ] || fail "no native build of game_icons given ($native_tool)"
  [ -n "$version" ] || fail "no project version given"
  mingw=$(command -v i686-w64-mingw32-g++) || skip "i686-w64-mingw32-g++ is not installed"
  "$mingw" -std=c++17 -O1 -Wall -Wextra -Werror -static -o "$work/resource_probe.exe" "$here/resource_probe.cpp" \
    -lversion -lshell32 -lgdi32 -luser32 || fail "the probe does not build for Windows"
  "$native_tool" "$program_dir" || fail "game_icons could not draw the icons"
  IFS=. read -r major minor patch tweak <<<"$version"
  fixed="${major:-0}.${minor:-0}.${patch:-0}.${tweak:-0}"
  start_x 640x480x24
  for game in "Ambleton:Ambleton, the KELM tortoise demo" "Orchard:Orchard, a KELM game: catch the falling fruit"; do
    name=${game%%:*}
    {
      echo "version $fixed, product $fixed, an application"
      echo "translation 0409 04b0"
      printf '%s\n' "CompanyName: KELM" "FileDescription: ${game#*:}" "FileVersion: $version" "InternalName: $name" \
        "OriginalFilename: $name.exe" "ProductName: KELM" "ProductVersion: $version" "icon groups: 1"
      for size in 16 32 48; do echo "icon ${size}x$size, 32 bits: as in the icon file"; done
      for size in 16 32 48; do echo "loaded at $size: ${size}x$size"; done
      echo "shell: 1 icons in the file, large 32x32, small 16x16"
    } >"$work/$name.resources.expected"
    (cd "$program_dir" && wine "$work/resource_probe.exe" "$name.exe" "$name.ico" 2>>"$work/$step.wine.log") |
      tr -d '\r' >"$work/$name.resources"
    diff -u --label expected --label "$name.exe" "$work/$name.resources.expected" "$work/$name.resources" ||
      fail "$name.exe's version information or icon is not as expected (lines marked + are what Wine read)"
  done
  ;;

*)
  fail "unknown step $step"
  ;;
esac
echo "PASS: $step"
