#!/usr/bin/env bash
# Whole-process cost of tessivo-scan against a minimal C decoder of the same file, as a user who
# runs the command pays it: --help, a tiny song, the 6 MB song of the analysis benchmark (mostly
# notes) and two busy 6 MB songs of 25 tracks with controller streams and program changes.
# Builds what it runs; set BUILD_DIR to use another build folder, RUNS for more pairs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
runs=${RUNS:-40}
scan=${SCAN:-$build/tessivo-scan}
if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "${JOBS:-4}" \
  --target tessivo-scan minimal_decoder process_pairs write_bench_songs >/dev/null

songs=$(mktemp -d)
trap 'rm -rf "$songs"' EXIT
"$build/write_bench_songs" "$songs"

pairs() { "$build/process_pairs" "$@"; }
decoder=$build/minimal_decoder
pairs --runs "$runs" --name "help" --goal "A's peak under 16 MiB" \
  -- "$scan" --help -- "$decoder" "$songs/tiny.mid"
pairs --runs "$runs" --name "tiny song ($(stat -c %s "$songs/tiny.mid") bytes)" \
  --goal "at most 2.5, A's peak under 16 MiB" \
  -- "$scan" --json "$songs/tiny.mid" -- "$decoder" "$songs/tiny.mid"
pairs --runs $(((runs + 3) / 4)) --name "6 MB song ($(stat -c %s "$songs/song-6m.mid") bytes)" \
  --goal "at most 2" \
  -- "$scan" --json "$songs/song-6m.mid" -- "$decoder" "$songs/song-6m.mid"
for song in busy-6m busy-dense-6m; do
  pairs --runs $(((runs + 3) / 4)) --name "$song ($(stat -c %s "$songs/$song.mid") bytes)" \
    --goal "at most 1.5" \
    -- "$scan" --json "$songs/$song.mid" -- "$decoder" "$songs/$song.mid"
done
