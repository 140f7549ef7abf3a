#!/usr/bin/env bash
# kelm_play_audio.sh MEDIA_TOOL KELM_PLAY OUT_DIR: kelm-play on a generated
# MIDI file and on a generated WAVE file (played with the 1 key), each time
# with SDL's disk audio driver writing what the device would have played;
# the written audio must not be silent. Run it through with_xvfb.sh.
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

# play_for RAW SECONDS FILE...: kelm-play in OUT_DIR with its audio into RAW.
play_for() {
  local raw=$1 seconds=$2
  shift 2
  (cd "$out" && SDL_DISKAUDIOFILE="$raw" exec "$play" --for "$seconds" "$@") >"$raw.log" 2>&1 &
  player=$!
}

if ls /usr/share/sounds/sf2/*.sf2 /usr/share/sounds/sf3/*.sf3 >/dev/null 2>&1 || [ -f "${KELM_SOUNDFONT:-}" ]; then
  play_for "$out/music.raw" 3 tune.mid
  wait "$player" || fail "kelm-play with the MIDI file ended with status $?"
  read -r _ samples _ nonzero _ peak < <("$tool" peak "$out/music.raw")
  echo "MIDI through FluidSynth: $samples samples, $nonzero not zero, peak $peak"
  [ "$peak" -gt 100 ] || fail "the music is silent"
  # F fades the music out over three seconds; what is left is silence. The
  # disk driver writes in real time, 44100 stereo frames a second.
  if command -v xdotool >/dev/null; then
    play_for "$out/fade.raw" 6 tune.mid
    window=""
    for _ in $(seq 50); do
      window=$(xdotool search --onlyvisible --name '^KELM$' 2>/dev/null | head -1)
      [ -n "$window" ] && break
      sleep 0.1
    done
    sleep 1
    [ -n "$window" ] && xdotool mousemove --window "$window" 10 10 keydown f sleep 0.15 keyup f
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
  window=""
  for _ in $(seq 50); do
    window=$(xdotool search --onlyvisible --name '^KELM$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -n "$window" ]; then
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
