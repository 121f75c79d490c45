#!/usr/bin/env bash
# Resident memory while a song plays, for Tessivo, TiMidity++ and FluidSynth's own command-line
# player (with dynamic sample loading, as Tessivo's synthesizer has it) on the same song and
# SoundFont, each on a private PulseAudio server with a null sink, one after the other. For each
# it prints the peak (VmHWM), the steady resident size (the median of VmRSS, read twice a
# second once the player has settled) and the steady proportional size (PSS: shared pages
# counted in part, from smaps_rollup), and the ratios to TiMidity++. First the same for the
# window with no song against an empty Qt 6 window (build/empty_window): with its synthesizer
# started on the SoundFont, with the synthesizer and no SoundFont, and without the
# synthesizer's module. Needs pulseaudio, timidity and fluidsynth (Debian packages of those
# names).
#   bench/playback_memory_bench.sh [SECONDS] [SONG...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
seconds=${1:-15}
shift || true
songs=("$@")
if [ ${#songs[@]} -eq 0 ]; then
  corpus=${TESSIVO_CORPUS_DIR:-../shared/corpus}
  [ -d "$corpus" ] || corpus=/work/shared/corpus
  songs=("$corpus/midis2jam2__SENSATIO.MID" "$corpus/octavia__StarGame.mid"
    "$corpus/freedoom__d_e1m1.mid")
fi
soundfont=${SOUNDFONT:-/usr/share/sounds/sf2/FluidR3_GM.sf2}
for tool in pulseaudio pactl timidity fluidsynth; do
  command -v "$tool" >/dev/null || { echo "needs $tool (tools/install-deps.sh --benchmarks)" >&2; exit 2; }
done
[ -x "$build/tessivo" ] || { echo "build the player first ($build/tessivo)" >&2; exit 2; }
tessivo=$(realpath "$build/tessivo")

source bench/private_sound_server.sh

# In MB, from /proc/PID/status.
field() { awk -v f="$2:" '$1 == f {printf "%.1f", $2 / 1024}' "/proc/$1/status" 2>/dev/null; }
pss() { awk '$1 == "Pss:" {printf "%.1f", $2 / 1024}' "/proc/$1/smaps_rollup" 2>/dev/null; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Runs the player given on the song, lets it settle, then reads its memory for `seconds`.
measure() {
  local name=$1
  shift
  (cd "$work" && exec "$@") >/dev/null 2>&1 &
  local player=$!
  sleep 3
  local samples=() proportional=() peak=0 rss share
  for _ in $(seq $((seconds * 2))); do
    rss=$(field "$player" VmRSS)
    [ -n "$rss" ] && samples+=("$rss")
    share=$(pss "$player")
    [ -n "$share" ] && proportional+=("$share")
    peak=$(field "$player" VmHWM || echo "$peak")
    sleep 0.5
  done
  kill "$player" 2>/dev/null || true
  wait "$player" 2>/dev/null || true
  local steady steady_pss
  steady=$(printf '%s\n' "${samples[@]}" | median)
  steady_pss=$(printf '%s\n' "${proportional[@]}" | median)
  printf '  %-12s peak %7s MB  steady %7s MB  PSS %7s MB\n' "$name" "$peak" "$steady" "$steady_pss"
  echo "$name $peak $steady $steady_pss" >>"$work/figures"
}

if [ -x "$build/empty_window" ]; then
  echo "the window, no song:"
  : >"$work/figures"
  measure qt-window env QT_QPA_PLATFORM=offscreen "$(realpath "$build/empty_window")"
  measure tessivo env QT_QPA_PLATFORM=offscreen "$tessivo"
  # The window whose synthesizer started on a file that is no SoundFont: the module and the
  # synthesizer without any SoundFont's presets. Then the window without the module at all.
  mkdir -p "$work/no-soundfont/tessivo"
  : >"$work/no-soundfont/empty.sf2"
  printf '[player]\nsoundfont=%s\n' "$work/no-soundfont/empty.sf2" \
    >"$work/no-soundfont/tessivo/player.conf"
  measure no-soundfont env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/no-soundfont" \
    "$tessivo"
  measure no-module env QT_QPA_PLATFORM=offscreen TESSIVO_SYNTH_MODULE="$work/no-module.so" \
    "$tessivo"
  awk '$1 == "qt-window" {steady = $3; pss = $4}
       $1 != "qt-window" {printf "  %s / empty Qt window: steady %.2f, PSS %.2f\n", $1, $3 / steady, $4 / pss}' \
    "$work/figures"
fi

for song in "${songs[@]}"; do
  song=$(realpath "$song")
  echo "$(basename "$song"):"
  : >"$work/figures"
  measure timidity timidity -Os -x "soundfont $soundfont" "$song"
  measure fluidsynth fluidsynth -a pulseaudio -ni -q -o synth.dynamic-sample-loading=1 \
    "$soundfont" "$song"
  measure tessivo env QT_QPA_PLATFORM=offscreen "$tessivo" "$song"
  awk '$1 == "timidity" {peak = $2; steady = $3; pss = $4}
       $1 != "timidity" {printf "  %s / timidity: peak %.2f, steady %.2f, PSS %.2f\n", $1, $2 / peak, $3 / steady, $4 / pss}' \
    "$work/figures"
done
