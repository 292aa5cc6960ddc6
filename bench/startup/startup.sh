#!/usr/bin/env bash
# Start of the lending desk to its visible login window, and its memory once it waits there, on an
# X server of its own (Xvfb, no network listener). Prints each run and the medians. Beside the wall
# time, the processor time the desk used until then (user + system, from /proc): it hardly moves
# when other work shares the machine, where the wall time does.
#   bench/startup/startup.sh [LENDORA_BINARY] [RUNS]
# The default binary is the release build of bench/run.sh (build-bench/bin/Lendora). The library is
# a fresh embedded database made beforehand, so the figure is a usual morning start, not a first one.
set -euo pipefail
cd "$(dirname "$0")/../.."
desk=${1:-build-bench/bin/Lendora}
runs=${2:-10}
ctl=$(dirname "$desk")/lendoractl
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/deps.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d -t lendora-startup.XXXXXX)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -nolisten tcp -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display LENDORA_HOME=$work/home XDG_RUNTIME_DIR=$work
mkdir -p "$LENDORA_HOME/db"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"$ctl" init --db "$LENDORA_HOME/db/bookdata.dat" >/dev/null

times=()
cpus=()
hz=$(getconf CLK_TCK)
for i in $(seq "$runs"); do
  start=$(date +%s%N)
  "$desk" >/dev/null 2>&1 &
  pid=$!
  # The login window, not the main window that shows behind it first.
  xdotool search --sync --onlyvisible --pid "$pid" --name '^系统登录' >/dev/null
  shown=$(date +%s%N)
  ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 1
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  ms=$(((shown - start) / 1000000))
  cpu=$((ticks * 1000 / hz))
  times+=("$ms")
  cpus+=("$cpu")
  printf 'run %2d: login window after %4d ms (%4d ms processor), %6.1f MB resident while it waits\n' \
    "$i" "$ms" "$cpu" "$(echo "$rss / 1024" | bc -l)"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
echo "median start to login window: $(median "${times[@]}") ms over $runs runs, $(median "${cpus[@]}") ms processor time"
