#!/usr/bin/env bash
# kelm_play_audio.sh MEDIA_TOOL KELM_PLAY OUT_DIR: kelm-play on generated
# MIDI files (one of them a format 1 file whose notes sit in the tracks after
# a conductor track, under a name with a space) and on a generated WAVE file
# (played with the 1 key), each time with SDL's disk audio driver writing
# what the device would have played; the written audio must not be silent,
# and the window's title must say what the music does. Run it through
# with_xvfb.sh.
set -u
tool=$1
play=$2
out=$3
mkdir -p "$out"
rm -f "$out"/*.raw "$out/error.log"
"$tool" make "$out" || exit 1
export SDL_AUDIODRIVER=disk
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# play_for RAW SECONDS ARG...: kelm-play in OUT_DIR with its audio into RAW.
play_for() {
  local raw=$1 seconds=$2
  shift 2
  (cd "$out" && SDL_DISKAUDIOFILE="$raw" exec "$play" --for "$seconds" "$@") >"$raw.log" 2>&1 &
  player=$!
}

# find_window: kelm-play's window (its title begins with its name) in $window.
find_window() {
  window=""
  for _ in $(seq 50); do
    window=$(xdotool search --onlyvisible --name '^kelm-play' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
}

# expect_title TEXT: the window's title becomes TEXT within two seconds.
expect_title() {
  local title=""
  for _ in $(seq 20); do
    title=$(xdotool getwindowname "$window" 2>/dev/null)
    [ "$title" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the title is \"$title\", expected \"$1\""
}

# shot FILE: the window's picture, a moment after a change, into FILE.
shot() {
  sleep 0.3
  import -window "$window" "$1" 2>/dev/null || fail "no screenshot of the window"
}

# Titles are CP932, whose dash is U+2015.
dash=$(printf '\xe2\x80\x95')

# A format 1 file of three tracks, 480 ticks a quarter: a conductor track
# (the tempo, 120 beats a minute), three piano notes in track 2 and a long
# low note in track 3.
conductor="Conductor Song.mid"
printf '%b' 'MThd\x00\x00\x00\x06\x00\x01\x00\x03\x01\xe0' \
  'MTrk\x00\x00\x00\x0b\x00\xff\x51\x03\x07\xa1\x20\x00\xff\x2f\x00' \
  'MTrk\x00\x00\x00\x22\x00\xc0\x00\x00\x90\x3c\x64\x83\x60\x80\x3c\x40\x00\x90\x40\x64\x83\x60\x80\x40\x40' \
  '\x00\x90\x43\x64\x83\x60\x80\x43\x40\x00\xff\x2f\x00' \
  'MTrk\x00\x00\x00\x10\x00\xc1\x00\x00\x91\x30\x64\x8f\x00\x81\x30\x40\x00\xff\x2f\x00' >"$out/$conductor"

if ls /usr/share/sounds/sf2/*.sf2 /usr/share/sounds/sf3/*.sf3 >/dev/null 2>&1 || [ -f "${KELM_SOUNDFONT:-}" ]; then
  play_for "$out/music.raw" 3 tune.mid
  wait "$player" || fail "kelm-play with the MIDI file ended with status $?"
  read -r _ samples _ nonzero _ peak < <("$tool" peak "$out/music.raw")
  echo "MIDI through FluidSynth: $samples samples, $nonzero not zero, peak $peak"
  [ "$peak" -gt 100 ] || fail "the music is silent"
  grep -q "F12" "$out/music.raw.log" || fail "kelm-play did not print its keys at start"

  # Every track merged: the conductor-track file is heard; the title names it
  # and says when it is paused, and so does the window (a picture that is
  # not black and changes with the state). Its first track alone holds no note.
  play_for "$out/conductor.raw" 3 "$conductor"
  if command -v xdotool >/dev/null; then
    find_window
    if [ -n "$window" ]; then
      expect_title "kelm-play $dash $conductor $dash playing"
      command -v import >/dev/null && shot "$out/playing.png"
      xdotool mousemove --window "$window" 10 10 keydown p sleep 0.15 keyup p
      expect_title "kelm-play $dash $conductor $dash paused"
      if command -v import >/dev/null; then
        shot "$out/paused.png"
        mean=$(convert "$out/playing.png" -format '%[fx:int(1000*mean)]' info: 2>/dev/null)
        changed=$(compare -metric AE "$out/playing.png" "$out/paused.png" null: 2>&1)
        echo "window: mean level ${mean:-?} per mille, ${changed:-?} pixels change from playing to paused"
        [ "${mean:-0}" -gt 20 ] || fail "the window is black"
        [ "${changed%%.*}" -gt 0 ] 2>/dev/null || fail "the window does not show the state"
      fi
      xdotool keydown p sleep 0.15 keyup p
      expect_title "kelm-play $dash $conductor $dash playing"
    else
      fail "no window for the conductor-track file"
    fi
  fi
  wait "$player" || fail "kelm-play with the conductor-track file ended with status $?"
  read -r _ samples _ nonzero _ peak < <("$tool" peak "$out/conductor.raw")
  echo "conductor-track file, every track: $samples samples, $nonzero not zero, peak $peak"
  [ "$peak" -gt 100 ] || fail "the conductor-track file is silent"
  play_for "$out/first-track.raw" 2 --first-track "$conductor"
  wait "$player" || fail "kelm-play --first-track ended with status $?"
  read -r _ _ _ _ _ peak < <("$tool" peak "$out/first-track.raw")
  echo "conductor-track file, first track alone: peak $peak"
  [ "$peak" -le 100 ] || fail "--first-track played notes that the first track does not hold"
  # F fades the music out over three seconds; what is left is silence. The
  # disk driver writes in real time, 44100 stereo frames a second.
  if command -v xdotool >/dev/null; then
    play_for "$out/fade.raw" 6 tune.mid
    find_window
    sleep 1
    if [ -n "$window" ]; then
      xdotool mousemove --window "$window" 10 10 keydown f sleep 0.15 keyup f
      expect_title "kelm-play $dash tune.mid $dash fading"
    fi
    wait "$player" || fail "kelm-play fading the music ended with status $?"
    read -r _ samples _ _ _ _ < <("$tool" peak "$out/fade.raw")
    read -r _ _ _ _ _ loud < <("$tool" peak "$out/fade.raw" 0 $((2 * 44100 * 1)))
    read -r _ _ _ _ _ quiet < <("$tool" peak "$out/fade.raw" $((samples - 2 * 44100 / 2)) "$samples")
    echo "fade: peak $loud in the first second, $quiet in the last half second"
    [ "$loud" -gt 100 ] && [ "$quiet" -lt $((loud / 10)) ] || fail "F did not fade the music out"
  fi
else
  echo "skipped: the MIDI part (no General MIDI soundfont; Debian package timgm6mb-soundfont)"
fi

if command -v xdotool >/dev/null; then
  play_for "$out/sound.raw" 3 beep.wav
  find_window
  if [ -n "$window" ]; then
    expect_title "kelm-play $dash no music"
    sleep 0.5
    # Held for a few frames: the game reads the keyboard once a frame.
    xdotool mousemove --window "$window" 10 10 keydown 1 sleep 0.15 keyup 1
  else
    fail "no window for the WAVE file"
  fi
  wait "$player" || fail "kelm-play with the WAVE file ended with status $?"
  read -r _ samples _ nonzero _ peak < <("$tool" peak "$out/sound.raw")
  echo "WAVE through DirectSound: $samples samples, $nonzero not zero, peak $peak"
  [ "$peak" -gt 1000 ] || fail "the sound is silent"
else
  echo "skipped: the WAVE part (xdotool is not installed)"
fi

[ -e "$out/error.log" ] && fail "error.log: $(cat "$out/error.log")"
if [ "$failures" -gt 0 ]; then
  cat "$out"/*.raw.log
  exit 1
fi
echo "kelm-play: the music and the sound reached the audio device"
