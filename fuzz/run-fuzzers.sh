#!/usr/bin/env bash
# Runs every fuzz target in the given build folder for the given number of seconds, seeded with
# the songs of SEEDS (a folder of MIDI files, such as a corpus of real songs), else with the
# small songs of the tests' fixtures, which the build's write-fuzz-seeds writes.
#   fuzz/run-fuzzers.sh BUILD [SECONDS] [SEEDS]
set -euo pipefail
build=${1:?build folder}
seconds=${2:-60}
seeds=${3:-}
if [ -n "$seeds" ]; then
  [ -d "$seeds" ] || { echo "no folder of seeds $seeds" >&2; exit 2; }
else
  [ -x "$build/write-fuzz-seeds" ] || { echo "no $build/write-fuzz-seeds: build first" >&2; exit 2; }
  seeds=$build/fuzz-seeds
  "$build/write-fuzz-seeds" "$seeds"
fi
shopt -s nullglob
for target in "$build"/fuzz-*; do
  [ -x "$target" ] && [ -f "$target" ] || continue
  name=$(basename "$target")
  work="$build/$name-corpus"
  mkdir -p "$work"
  echo "fuzzing $name for ${seconds}s (seeds: $seeds)"
  # New inputs go to the first folder; the seeds are only read.
  "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
    -print_final_stats=1 "$work" "$seeds"
done
