#!/usr/bin/env bash
# CPU while a song plays, the player's and the sound server's, for Tessivo, TiMidity++ and
# FluidSynth's own command-line player on the same song and SoundFont, each on a private
# PulseAudio server with a null sink, one after the other; prints each and the ratios to
# TiMidity++. Needs pulseaudio, timidity and fluidsynth (Debian packages of those names).
#   bench/playback_cpu_bench.sh [SONG] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
song=$(realpath "${1:-../shared/corpus/octavia__StarGame.mid}")
seconds=${2:-20}
soundfont=${SOUNDFONT:-/usr/share/sounds/sf2/FluidR3_GM.sf2}
for tool in pulseaudio timidity fluidsynth; do
  command -v "$tool" >/dev/null || { echo "needs $tool (tools/install-deps.sh --benchmarks)" >&2; exit 2; }
done
[ -x "$build/tessivo" ] || { echo "build the player first ($build/tessivo)" >&2; exit 2; }

source bench/private_sound_server.sh

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

# Runs the player given, lets it settle, then counts both processes' CPU over `seconds`.
measure() {
  local name=$1
  shift
  (cd "$work" && exec "$@") >/dev/null 2>&1 &
  local player=$!
  sleep 3
  local p0 s0 p1 s1
  p0=$(ticks "$player")
  s0=$(ticks "$server")
  sleep "$seconds"
  p1=$(ticks "$player")
  s1=$(ticks "$server")
  kill "$player" 2>/dev/null || true
  wait "$player" 2>/dev/null || true
  local player_pct server_pct
  player_pct=$(awk -v d=$((p1 - p0)) -v s="$seconds" -v hz="$hz" 'BEGIN{printf "%.1f", 100*d/(s*hz)}')
  server_pct=$(awk -v d=$((s1 - s0)) -v s="$seconds" -v hz="$hz" 'BEGIN{printf "%.1f", 100*d/(s*hz)}')
  printf '%-12s player %5s %%  sound server %5s %%  together %5s %%\n' "$name" "$player_pct" \
    "$server_pct" "$(awk -v a="$player_pct" -v b="$server_pct" 'BEGIN{print a+b}')"
  echo "$name $player_pct $server_pct" >>"$work/figures"
}

measure timidity timidity -Os -x "soundfont $soundfont" "$song"
measure fluidsynth fluidsynth -a pulseaudio -ni -q "$soundfont" "$song"
measure tessivo env QT_QPA_PLATFORM=offscreen "$(realpath "$build/tessivo")" "$song"

awk '$1 == "timidity" {ref = $2 + $3}
     {total[$1] = $2 + $3}
     END {for (n in total) if (n != "timidity") printf "%s / timidity: %.2f\n", n, total[n] / ref}' \
  "$work/figures"
