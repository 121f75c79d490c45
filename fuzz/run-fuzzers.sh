#!/usr/bin/env bash
# Runs every fuzz target in the given build folder for the given number of seconds,
# seeded with the real songs of the shared corpus when it is there.
set -euo pipefail
build=${1:?build folder}
seconds=${2:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
seeds=""
for candidate in "$here/../shared/corpus" /work/shared/corpus; do
  if [ -d "$candidate" ]; then seeds=$candidate; break; fi
done
shopt -s nullglob
for target in "$build"/fuzz-*; do
  [ -x "$target" ] && [ -f "$target" ] || continue
  name=$(basename "$target")
  work="$build/$name-corpus"
  mkdir -p "$work"
  echo "fuzzing $name for ${seconds}s${seeds:+ (seeds: $seeds)}"
  # New inputs go to the first folder; the seeds are only read.
  "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
    -print_final_stats=1 "$work" ${seeds:+"$seeds"}
done
