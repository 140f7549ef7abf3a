#!/usr/bin/env bash
# kelm_play_check.sh MEDIA_TOOL KELM_PLAY OUT_DIR: kelm-play --check prints one
# line per file, "ok" or the framework's text in UTF-8, and exits with 1
# when any file was refused (0 when none was); a name with a space arrives
# whole.
set -u
tool=$1
play=$2
out=$3
mkdir -p "$out"
cd "$out" || exit 1
"$tool" make . || exit 1
printf 'MThd\0\0\0\6\0\2\0\1\1\340' >format2.mid
printf 'RIFF\4\0\0\0WAVE' >cut.wav
printf 'not a sound' >text.wav
cp tune.mid "My Song.mid"

expected="tune.mid: ok
My Song.mid: ok
beep.wav: ok
format2.mid: 不正なMIDIファイルです: このプログラムではformat2以降のデータを扱えません
cut.wav: WAVEフォーマットが不正です
text.wav: WAVEフォーマットではありません
missing.wav: ファイルが見つかりません: missing.wav"
got=$("$play" --check tune.mid "My Song.mid" beep.wav format2.mid cut.wav text.wav missing.wav)
status=$?
failures=0
if [ "$got" != "$expected" ]; then
  echo "FAILED: the lines differ"
  diff <(echo "$expected") <(echo "$got")
  failures=1
fi
[ "$status" = 1 ] || { echo "FAILED: status $status with refused files, expected 1"; failures=1; }
"$play" --check tune.mid beep.wav >/dev/null
status=$?
[ "$status" = 0 ] || { echo "FAILED: status $status with good files only, expected 0"; failures=1; }
[ "$failures" = 0 ] && echo "kelm-play --check: every line as expected"
exit "$failures"
