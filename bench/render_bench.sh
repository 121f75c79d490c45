#!/usr/bin/env bash
# Speed of tessivo-render against FluidSynth's own command-line file renderer, `fluidsynth -F`,
# on the same songs with the same SoundFont: whole processes, A (tessivo-render) and B (the
# reference) run in turn, the wall time of each and the ratio A/B pair by pair; below 1, A is the
# faster. Then how rendering several songs at once (-j) scales, against one at a time and against
# as many fluidsynth processes at once, and the memory the songs rendering at once take together
# (the sum of their processes' PSS, at its highest) against one song's. The songs are read where
# they are; the run takes about RUNS minutes on a machine with eight cores or more.
#
#   bench/render_bench.sh [BUILD-DIR] [RUNS]
#
# Needs the fluidsynth program (Debian package fluidsynth) and the real songs of the corpus
# (TESSIVO_CORPUS_DIR, else ../shared/corpus); TESSIVO_SOUNDFONT names the SoundFont.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
render=$build/tessivo-render
corpus=${TESSIVO_CORPUS_DIR:-$(cd "$(dirname "$0")/.." && pwd)/../shared/corpus}
[ -d "$corpus" ] || corpus=/work/shared/corpus
soundfont=${TESSIVO_SOUNDFONT:-/usr/share/sounds/sf2/FluidR3_GM.sf2}

command -v fluidsynth >/dev/null || { echo "needs the fluidsynth program: apt-get install fluidsynth" >&2; exit 1; }
[ -x "$render" ] || { echo "no $render: build first" >&2; exit 1; }
[ -f "$soundfont" ] || { echo "no SoundFont $soundfont (TESSIVO_SOUNDFONT)" >&2; exit 1; }
[ -d "$corpus" ] || { echo "no corpus of songs at $corpus (TESSIVO_CORPUS_DIR)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config  # the player's own choice of SoundFont stays out of it

# Microseconds the command takes, its output thrown away.
micros() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

# The highest sum of PSS, in MB, of the command's process and its children while it runs,
# sampled every 50 ms: memory shared by several processes counts once in all.
peak_pss() {
  "$@" >/dev/null 2>&1 &
  local pid=$! peak=0 now
  while [ -e "/proc/$pid" ] && [ "$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)" != Z ]; do
    now=$(for p in "$pid" $(pgrep -P "$pid"); do cat "/proc/$p/smaps_rollup" 2>/dev/null; done |
      awk '/^Pss:/ { kb += $2 } END { print int(kb / 1024) }')
    [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.05
  done
  wait "$pid" || true
  echo "$peak"
}

# CPU seconds (user and system, its children's too) the command takes.
cpu_seconds() {
  local TIMEFORMAT='%U %S'
  { time "$@" >/dev/null 2>&1; } 2>"$work/cpu"
  awk '{ print $1 + $2 }' "$work/cpu"
}

# min median max of the numbers on standard input.
spread() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f %.3f %.3f\n", v[1], m, v[NR] }'
}

# Seconds of audio in a 16-bit stereo WAV file at 44,100 Hz, from its size.
audio_seconds() {
  awk -v bytes="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", (bytes - 44) / 176400 }'
}

# compare NAME 'A' 'B': A and B in turn, $runs times each after one unmeasured run of each.
compare() {
  local name=$1 a=$2 b=$3 ta tb
  : >"$work/a" && : >"$work/b" && : >"$work/ratio"
  eval "$a" >/dev/null 2>&1
  eval "$b" >/dev/null 2>&1
  for _ in $(seq "$runs"); do
    ta=$(micros eval "$a")
    tb=$(micros eval "$b")
    echo "$ta" | awk '{ print $1 / 1e6 }' >>"$work/a"
    echo "$tb" | awk '{ print $1 / 1e6 }' >>"$work/b"
    awk -v a="$ta" -v b="$tb" 'BEGIN { print a / b }' >>"$work/ratio"
  done
  read -r a_min a_med a_max < <(spread <"$work/a")
  read -r b_min b_med b_max < <(spread <"$work/b")
  read -r r_min r_med r_max < <(spread <"$work/ratio")
  printf '| %s | %s (%s–%s) | %s (%s–%s) | %s (%s–%s) |\n' "$name" \
    "$a_med" "$a_min" "$a_max" "$b_med" "$b_min" "$b_max" "$r_med" "$r_min" "$r_max"
}

echo "tessivo-render against fluidsynth -F: $runs runs each, wall seconds, median (min–max)"
echo "SoundFont $soundfont, $(nproc) cores, load average $(cut -d ' ' -f 1-3 /proc/loadavg) at the start"
echo

songs=(freedoom__d_map01.mid octavia__StarGame.mid freedoom__d_e1m1.mid)
echo "## One song"
echo
echo "| song | tessivo-render -j 1 | fluidsynth -F | ratio |"
echo "|---|---|---|---|"
for song in "${songs[@]}"; do
  compare "$song" \
    "'$render' -j 1 --quiet --soundfont '$soundfont' -o '$work/a.wav' '$corpus/$song'" \
    "fluidsynth -F '$work/b.wav' -ni '$soundfont' '$corpus/$song'"
done
echo
for song in "${songs[@]}"; do
  "$render" -j 1 --quiet --soundfont "$soundfont" -o "$work/a.wav" "$corpus/$song"
  fluidsynth -F "$work/b.wav" -ni "$soundfont" "$corpus/$song" >/dev/null 2>&1
  echo "$song: $(audio_seconds "$work/a.wav") s of audio from tessivo-render (with the release)," \
    "$(audio_seconds "$work/b.wav") s from fluidsynth -F"
done

batch=(freedoom__d_map01.mid octavia__StarGame.mid freedoom__d_dm24.mid tonejs__bach_format0.mid
  craigsapp__wtc2p02.mid meltysynth__demo_song_for_arachno_soundfont.mid freedoom__d_map19.mid
  freedoom__d_dm09.mid)
jobs=$(nproc)
[ "$jobs" -gt "${#batch[@]}" ] && jobs=${#batch[@]}
paths=$(printf "'$corpus/%s' " "${batch[@]}")
mkdir -p "$work/out" "$work/ref"
echo
echo "## ${#batch[@]} songs"
echo
echo "| run | A | B | ratio A/B |"
echo "|---|---|---|---|"
compare "tessivo-render -j $jobs (A) against -j 1 (B)" \
  "'$render' -j $jobs --quiet --soundfont '$soundfont' -d '$work/out' $paths" \
  "'$render' -j 1 --quiet --soundfont '$soundfont' -d '$work/out' $paths"
# The same song under eight names: the longest song does not hide how the rest scales.
mkdir -p "$work/same"
same=""
for i in $(seq "${#batch[@]}"); do
  ln -s "$corpus/${batch[0]}" "$work/same/$i.mid"
  same+="'$work/same/$i.mid' "
done
compare "${#batch[@]} times ${batch[0]}: -j $jobs (A) against -j 1 (B)" \
  "'$render' -j $jobs --quiet --soundfont '$soundfont' -d '$work/out' $same" \
  "'$render' -j 1 --quiet --soundfont '$soundfont' -d '$work/out' $same"
# What does not run at once (the process's start, the SoundFont's load before the first fork,
# the forks) and the cores the machine has not got free: eight songs at once against one of them
# alone, 1 at best.
compare "${#batch[@]} times ${batch[0]}: -j $jobs (A) against one of them, -j 1 (B)" \
  "'$render' -j $jobs --quiet --soundfont '$soundfont' -d '$work/out' $same" \
  "'$render' -j 1 --quiet --soundfont '$soundfont' -d '$work/out' '$work/same/1.mid'"
# The work itself, whatever the other programs on the machine leave of its cores: songs rendered
# at once that cost no more CPU than one after another scale with the free cores.
cpu_many=$(eval "cpu_seconds '$render' -j $jobs --quiet --soundfont '$soundfont' -d '$work/out' $same")
cpu_one=$(eval "cpu_seconds '$render' -j 1 --quiet --soundfont '$soundfont' -d '$work/out' $same")
awk -v a="$cpu_many" -v b="$cpu_one" 'BEGIN { printf "| %s, CPU seconds: -j '"$jobs"' (A) against -j 1 (B) | %.2f | %.2f | %.3f |\n", "'"${#batch[@]} times ${batch[0]}"'", a, b, a / b }'
compare "tessivo-render -j 1 (A) against fluidsynth -F one after another (B)" \
  "'$render' -j 1 --quiet --soundfont '$soundfont' -d '$work/out' $paths" \
  "for s in $paths; do fluidsynth -F \"$work/ref/\$(basename \"\$s\").wav\" -ni '$soundfont' \"\$s\"; done"
compare "tessivo-render -j $jobs (A) against $jobs fluidsynth -F at once (B)" \
  "'$render' -j $jobs --quiet --soundfont '$soundfont' -d '$work/out' $paths" \
  "printf '%s\n' $paths | xargs -P $jobs -I{} sh -c 'fluidsynth -F \"$work/ref/\$(basename \"{}\").wav\" -ni \"$soundfont\" \"{}\"'"

echo
echo "## Memory of ${#batch[@]} × ${batch[0]} rendering at once"
echo
echo "| run | PSS of every process together, MB, at its highest |"
echo "|---|---|"
one=$(peak_pss "$render" -j 1 --quiet --soundfont "$soundfont" -d "$work/out" "$work/same/1.mid")
many=$(eval "peak_pss '$render' -j $jobs --quiet --soundfont '$soundfont' -d '$work/out' $same")
fluid=$(peak_pss fluidsynth -F "$work/b.wav" -ni "$soundfont" "$work/same/1.mid")
echo "| one song, -j 1 | $one |"
echo "| ${#batch[@]} songs, -j $jobs | $many |"
echo "| one fluidsynth -F, for the SoundFont's size | $fluid |"
awk -v a="$many" -v b="$one" 'BEGIN { printf "\n-j %s over -j 1: %.2f (1 is one SoundFont for all)\n", '"$jobs"', a / b }'
