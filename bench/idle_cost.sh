#!/usr/bin/env bash
# What an open player that plays nothing costs, and the sound server beside it: the processor
# time each takes over a stretch of idle window, for each program given, side by side (for
# instance a build of an earlier version and this one). Runs under a virtual display with a
# PulseAudio server of its own, and a home and configuration of its own.
#
#   bench/idle_cost.sh PROGRAM [PROGRAM...]     (IDLE_SECONDS=30 by default)
set -euo pipefail

seconds=${IDLE_SECONDS:-30}
settle=${SETTLE_SECONDS:-8}   # the SoundFont loads, the first stream closes once quiet
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [PROGRAM...]" >&2; exit 2; }
for needed in Xvfb pulseaudio pactl; do
  command -v "$needed" >/dev/null || { echo "$needed is not installed" >&2; exit 1; }
done

folder=$(mktemp -d /tmp/tessivo-idle-XXXXXX)
mkdir -p "$folder/runtime" "$folder/home" "$folder/config" "$folder/songs"
chmod 700 "$folder/runtime"
display_pid=""
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$folder"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$folder/runtime HOME=$folder/home XDG_CONFIG_HOME=$folder/config
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$folder/display" 2>/dev/null &
display_pid=$!
for _ in $(seq 100); do [ -s "$folder/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$folder/display")" QT_QPA_PLATFORM=xcb

socket=$folder/runtime/pulse.socket
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
  --load="module-null-sink sink_name=tessivo_idle" \
  --load="module-native-protocol-unix socket=$socket" >/dev/null 2>&1 &
server_pid=$!
export PULSE_SERVER=unix:$socket
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
per_second=$(getconf CLK_TCK)
percent() { awk -v t="$1" -v hz="$per_second" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

printf '%-50s %12s %12s\n' "program (idle window, no song, ${seconds} s)" "player %" "server %"
for program in "$@"; do
  (cd "$folder/songs" && exec "$program") >/dev/null 2>&1 &
  pid=$!
  sleep "$settle"
  player_before=$(ticks "$pid"); server_before=$(ticks "$server_pid")
  sleep "$seconds"
  player_after=$(ticks "$pid"); server_after=$(ticks "$server_pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  printf '%-50s %12s %12s\n' "$program" "$(percent $((player_after - player_before)))" \
    "$(percent $((server_after - server_before)))"
done
