#!/usr/bin/env bash
# How many channel rows of the corpus sound a fallback: tessivo-scan --json with a SoundFont stack
# over every file, each row of every program segment counted once, and how each row's preset
# was found (sounding.match). Without SoundFonts named, FluidR3_GM alone and then the default
# stack (Debian's GS SoundFont over it), as the README's table has them.
#
#   bench/fallback_rows.sh [BUILD-DIR] [SOUNDFONT...]
#
# The songs are those of the corpus (TESSIVO_CORPUS_DIR, else ../shared/corpus).
set -euo pipefail

build=${1:-build}
shift || true
scan=$build/tessivo-scan
corpus=${TESSIVO_CORPUS_DIR:-$(cd "$(dirname "$0")/.." && pwd)/../shared/corpus}
[ -d "$corpus" ] || corpus=/work/shared/corpus
[ -x "$scan" ] || { echo "no $scan: build first" >&2; exit 1; }
[ -d "$corpus" ] || { echo "no corpus of songs at $corpus (TESSIVO_CORPUS_DIR)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config  # the player's own choice stays out of it

# How often the pattern occurs in the scan's output.
occurrences() {
  { grep -o "$1" "$work/rows.json" || true; } | wc -l
}

# count STACK...: the rows, those marked fallback, and the rows by how they were found.
count() {
  local arguments=() soundfont
  for soundfont in "$@"; do arguments+=(--soundfont "$soundfont"); done
  find "$corpus" -maxdepth 1 -type f ! -name '*.md' ! -name '*.csv' -print0 | sort -z |
    xargs -0 "$scan" --json "${arguments[@]}" 2>/dev/null >"$work/rows.json"
  local files rows fallback silent
  files=$(wc -l <"$work/rows.json")
  rows=$(occurrences '"sounding":[{n]')
  silent=$(occurrences '"sounding":null')
  fallback=$(occurrences '"fallback":true')
  echo "stack: $*"
  awk -v f="$files" -v r="$rows" -v b="$fallback" -v s="$silent" 'BEGIN {
    printf "%d files, %d channel rows; marked fallback: %d (%.1f %%); nothing to play: %d\n",
      f, r, b, r ? 100 * b / r : 0, s }'
  { grep -o '"fallback":[a-z]*,"match":"[^"]*"' "$work/rows.json" || true; } | sort | uniq -c |
    sort -rn
  echo "keys the kit lacks from the Standard kit: $(occurrences '"keys_from_standard_kit":true') rows"
  echo "from a SoundFont of the song's own: $(occurrences '"origin":"\(beside the song\|embedded\)"') rows"
  echo
}

if [ $# -gt 0 ]; then
  count "$@"
else
  gm=/usr/share/sounds/sf2/FluidR3_GM.sf2
  gs=/usr/share/sounds/sf2/FluidR3_GS.sf2
  [ -f "$gm" ] || { echo "no $gm (fluid-soundfont-gm); name the SoundFonts" >&2; exit 1; }
  count "$gm"
  if [ -f "$gs" ]; then count "$gs" "$gm"; else echo "no $gs (fluid-soundfont-gs): no default stack"; fi
fi
