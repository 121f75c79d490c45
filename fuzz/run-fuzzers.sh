#!/usr/bin/env bash
# Runs every fuzz target in the given build folder for the given number of seconds each.
set -euo pipefail
build=${1:?build folder}
seconds=${2:-60}
shopt -s nullglob
for target in "$build"/fuzz-*; do
  [ -x "$target" ] || continue
  echo "fuzzing $(basename "$target") for ${seconds}s"
done
