#!/usr/bin/env bash
# Start to window shown in a folder of 100,000 songs, against `ls -l` of the same folder, as a
# user who opens the player on a big collection pays it: `window_start_bench player` started
# there (offscreen, with a home and configuration of its own), then `ls -l`, in turn, with the
# medians of each and of the pairwise ratios. The folder is made in a temporary folder of the
# benchmark's own and removed after. Builds what it runs; set BUILD_DIR to use another build
# folder, FILES for another number of songs, RUNS for more pairs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${BUILD_DIR:-build}")
files=${FILES:-100000}
runs=${RUNS:-10}
if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "${JOBS:-4}" --target window_start_bench process_pairs >/dev/null

work=$(mktemp -d /tmp/tessivo-folder-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/songs" "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
(cd "$work/songs" && seq -f "song%06g.mid" 1 "$files" | xargs touch)

# The player lists its working directory, and would keep its settings file there.
export QT_QPA_PLATFORM=offscreen HOME=$work/home XDG_CONFIG_HOME=$work/config \
  XDG_RUNTIME_DIR=$work/runtime
cd "$work/songs"
"$build/process_pairs" --runs "$runs" \
  --name "window shown in a folder of $files songs (A), ls -l of the folder (B)" \
  --goal "below 1: the player lists the folder faster than ls -l" \
  -- "$build/window_start_bench" player -- ls -l
