#!/usr/bin/env bash
# Start to the window's first paint, as whole processes side by side: the player in a small
# folder of songs against an empty Qt window, a program linking Qt Widgets alone (the
# reference), offscreen unless QT_QPA_PLATFORM says otherwise; prints both and the median of
# the pairwise ratios.
#   bench/window_start_bench.sh        (BUILD_DIR, RUNS and JOBS as in startup_bench.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
runs=${RUNS:-40}
if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "${JOBS:-4}" --target window_start_bench empty_window process_pairs >/dev/null
bench=$(realpath "$build/window_start_bench")
empty=$(realpath "$build/empty_window")
pairs=$(realpath "$build/process_pairs")

# Nothing of the user's: the window lists, and writes kelv.cfg into, a folder of its own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/songs"
chmod 700 "$XDG_RUNTIME_DIR"
for n in $(seq -w 1 40); do : >"$work/songs/song$n.mid"; done
cd "$work/songs"
"$pairs" --runs "$runs" --name "start to first paint, folder of 40 songs ($QT_QPA_PLATFORM)" \
  --goal "A under 80 ms" -- "$bench" player -- "$empty" --exit-at-first-paint
