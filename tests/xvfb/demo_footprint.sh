#!/usr/bin/env bash
# demo_footprint.sh RUN_DIR [SECONDS]: what the native demo costs on an X
# server — run it through with_xvfb.sh. Starts the demo from a copy of its
# run folder with audio on (SDL's disk driver, written to /dev/null, unless
# SDL_AUDIODRIVER names another), lets it settle for two seconds, then
# measures over SECONDS (default 20) of wall time and prints one line:
#   cpu=PERCENT_OF_ONE_CORE peak_rss_kb=VmHWM rss_kb=VmRSS threads=N
# followed by the largest mappings of the process. A measurement, not a test.
set -u
run_dir=$1
seconds=${2:-20}

work=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$run_dir"/. "$work"/

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk}
export SDL_DISKAUDIOFILE=${SDL_DISKAUDIOFILE:-/dev/null}
(cd "$work" && exec ./Ambleton) >"$work/demo.log" 2>&1 &
pid=$!
sleep 2
if [ ! -e "/proc/$pid" ]; then
  echo "the demo ended at start-up:"
  cat "$work/demo.log"
  exit 1
fi

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
n0=$(date +%s%N)
sleep "$seconds"
t1=$(ticks)
n1=$(date +%s%N)
status() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$pid/status"; }
echo "cpu=$(awk -v t=$((t1 - t0)) -v hz="$hz" -v ns=$((n1 - n0)) 'BEGIN { printf "%.1f", 100 * t / hz / (ns / 1e9) }')" \
  "peak_rss_kb=$(status VmHWM) rss_kb=$(status VmRSS) threads=$(status Threads)"
# Where the memory is: resident kilobytes per mapped file (or [heap], anonymous).
awk '/^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6 ? $6 : "[anonymous]") } /^Rss:/ { rss[name] += $2 }
     END { for (n in rss) if (rss[n] >= 1024) printf "%8d kB  %s\n", rss[n], n }' "/proc/$pid/smaps" | sort -rn | head -15
