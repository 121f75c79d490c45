#!/usr/bin/env bash
# Shows that a change to the analysis leaves every result as it was: builds tessivo-scan at a
# base revision (default main) beside this tree's, runs both with --json over every file of the
# corpus and over the generated benchmark songs, and compares the SHA-256 of each output.
# Prints one line per file that differs and a summary; exits 1 when any differs.
#
#   bench/scan_identity.sh [BASE_REVISION]
#
# CORPUS selects another folder of songs; BUILD_DIR this tree's build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
base_rev=${1:-main}
build=${BUILD_DIR:-build}
corpus=${CORPUS:-/work/shared/corpus}
jobs=${JOBS:-4}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git archive "$base_rev" | tar -x -C "$work" --one-top-level=src
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$work/build" -j "$jobs" --target tessivo-scan >/dev/null
cmake --build "$build" -j "$jobs" --target tessivo-scan write_bench_songs >/dev/null
base_scan=$work/build/tessivo-scan
new_scan=$(realpath "$build/tessivo-scan")

mkdir "$work/songs"
"$build/write_bench_songs" "$work/songs"

# Relative names, so the path in the output is the same for both builds.
compare() {
  local folder=$1
  local same=0 differ=0
  while IFS= read -r -d '' name; do
    local a b
    a=$(cd "$folder" && "$base_scan" --json "$name" 2>&1 | sha256sum | cut -d' ' -f1)
    b=$(cd "$folder" && "$new_scan" --json "$name" 2>&1 | sha256sum | cut -d' ' -f1)
    if [[ "$a" == "$b" ]]; then
      same=$((same + 1))
    else
      differ=$((differ + 1))
      echo "differs: $folder/$name"
    fi
  done < <(cd "$folder" && find . -maxdepth 1 -type f ! -name '*.md' ! -name '*.csv' -printf '%P\0' | sort -z)
  echo "$folder: $same identical, $differ different (base $base_rev)"
  [[ $differ -eq 0 ]]
}

status=0
compare "$corpus" || status=1
compare "$work/songs" || status=1
exit $status
