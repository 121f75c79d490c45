#!/usr/bin/env bash
# The files the player leaves on the desktop, checked as the desktop and the package tools read
# them. Each mode ends with 77 (skipped) when the tool it needs is not installed.
#   desktop-entry FILE          desktop-file-validate
#   metainfo FILE VERSION       appstreamcli validate; the newest release is VERSION
#   manual-pages PAGE...        groff reads every page without a warning
#   install BUILD-DIR APP-ID    cmake --install into a temporary DESTDIR puts exactly the
#                               expected files in place, and they name each other rightly
#   package BUILD-DIR APP-ID    cpack -G DEB makes a package that lintian finds no error or
#                               warning in, with the Recommends and fields it should have
#   libraries PROGRAM MODULE    PROGRAM (the player) loads neither FluidSynth nor libsndfile
#                               at its start, not even through another library; MODULE (the
#                               synthesizer's) links both
#   launcher FILE PROGRAM       PROGRAM started with the launcher's command line, in a home
#                               folder of the test's own, settles in the configuration folder
set -uo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || { echo "$1 is not installed (tools/install-deps.sh)"; exit 77; }; }

mode=${1:?mode}
shift
case "$mode" in
desktop-entry)
  need desktop-file-validate
  output=$(desktop-file-validate "$1" 2>&1) || fail "$output"
  # Hints are printed without failing; the entry is to be clean of them too.
  [ -z "$output" ] || fail "$output"
  ;;

metainfo)
  need appstreamcli
  appstreamcli validate --no-net --strict --explain "$1" || fail "appstreamcli found problems in $1"
  newest=$(grep -o '<release version="[^"]*"' "$1" | head -n 1 | cut -d '"' -f 2)
  [ "$newest" = "$2" ] || fail "the newest release in $1 is '$newest', the project's version is $2"
  ;;

manual-pages)
  need groff
  for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)
    [ -z "$warnings" ] || fail "$page: $warnings"
    grep -q '^\.SH NAME' "$page" || fail "$page has no NAME section for apropos and whatis"
  done
  ;;

install)
  build=$1 id=$2
  dest=$(mktemp -d)
  trap 'rm -rf "$dest"' EXIT
  DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install failed"

  icons=usr/share/icons/hicolor
  libexecdir=$(sed -n 's/^CMAKE_INSTALL_LIBEXECDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
  expected=(
    usr/bin/tessivo
    usr/bin/tessivo-scan
    "usr/$libexecdir/tessivo/tessivo-scan-sounding.so"
    "usr/$libexecdir/tessivo/tessivo-synth.so"
    usr/bin/tessivo-render
    "usr/share/applications/$id.desktop"
    "usr/share/metainfo/$id.metainfo.xml"
    "$icons/scalable/apps/$id.svg"
    usr/share/man/man1/tessivo.1.gz
    usr/share/man/man1/tessivo-scan.1.gz
    usr/share/man/man1/tessivo-render.1.gz
    usr/share/doc/tessivo/copyright
    usr/share/doc/tessivo/changelog.gz
  )
  sizes=(16 24 32 48 64 128 256)
  for size in "${sizes[@]}"; do expected+=("$icons/${size}x$size/apps/$id.png"); done

  installed=$(cd "$dest" && find . -type f -o -type l | sed 's|^\./||' | sort)
  wanted=$(printf '%s\n' "${expected[@]}" | sort)
  [ "$installed" = "$wanted" ] || fail "installed files differ from the expected ones:
$(diff <(echo "$wanted") <(echo "$installed") | grep '^[<>]')
(< expected but missing, > installed but not expected)"

  for program in tessivo tessivo-scan tessivo-render; do
    [ -x "$dest/usr/bin/$program" ] || fail "usr/bin/$program is not executable"
  done
  for size in "${sizes[@]}"; do
    png=$dest/$icons/${size}x$size/apps/$id.png
    # Width and height are the big-endian words at bytes 16 and 20 of a PNG file.
    read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
    width=$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 ))
    height=$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))
    if [ "$width" != "$size" ] || [ "$height" != "$size" ]; then
      fail "${size}x$size/apps/$id.png is $width x $height pixels"
    fi
  done
  for page in tessivo tessivo-scan tessivo-render; do
    gzip -t "$dest/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is not a gzip file"
  done

  desktop=$dest/usr/share/applications/$id.desktop
  exec_line=$(grep '^Exec=' "$desktop")
  program=$(echo "${exec_line#Exec=}" | cut -d ' ' -f 1)
  [ -x "$dest/usr/bin/$program" ] || fail "the launcher starts '$program', which is not installed"
  [[ "$exec_line" == *' %F' ]] || fail "the launcher does not pass the chosen files: $exec_line"
  grep -qx "Icon=$id" "$desktop" || fail "the launcher does not name the installed icon $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
    "$dest/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not name the installed launcher $id.desktop"
  ;;

package)
  need cpack
  need lintian
  need dpkg-shlibdeps
  build=$1 id=$2
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$out/cpack.log")"
  deb=$(echo "$out"/*.deb)
  [ -f "$deb" ] || fail "cpack made no package"
  # Root is warned of by lintian itself; that is not the package's.
  found=$(lintian --tag-display-limit 0 --fail-on none "$deb" 2>&1 | grep -v 'root privileges')
  errors=$(echo "$found" | grep -E '^[EW]: ' || true)
  [ -z "$errors" ] || fail "lintian: $errors"
  recommends=$(dpkg-deb -f "$deb" Recommends)
  [[ "$recommends" == *fonts-noto-cjk* ]] || fail "no CJK font recommended: '$recommends'"
  [[ "$recommends" == *fluid-soundfont-gs* ]] || fail "no GS SoundFont recommended: '$recommends'"
  [ -z "$(dpkg-deb -f "$deb" Homepage)" ] || fail "a Homepage that leads nowhere"
  contents=$(dpkg-deb -c "$deb")
  grep -q "/usr/share/applications/$id.desktop\$" <<<"$contents" ||
    fail "the launcher is not named after the application id $id"
  ;;

libraries)
  need ldd
  need readelf
  program=$1 module=$2
  loaded=$(ldd "$program") || fail "ldd cannot read $program"
  for library in libfluidsynth libsndfile; do
    if grep -q "$library" <<<"$loaded"; then
      fail "$program loads $library at its start: $(grep "$library" <<<"$loaded")"
    fi
    readelf -d "$module" | grep -q "NEEDED.*\[$library" ||
      fail "$module does not link $library: the check above proves nothing"
  done
  ;;

launcher)
  desktop=$1 program=$(realpath "$2")
  exec_line=$(grep '^Exec=' "$desktop")
  read -r -a words <<<"${exec_line#Exec=}"
  arguments=()
  for word in "${words[@]:1}"; do [ "$word" = "%F" ] || arguments+=("$word"); done

  root=$(mktemp -d)
  mkdir "$root/home" "$root/runtime"
  chmod 700 "$root/runtime"
  # No session bus: the player must not reach the user's desktop from a test.
  (
    cd "$root/home" &&
      exec env -u DISPLAY -u WAYLAND_DISPLAY HOME="$root/home" XDG_CONFIG_HOME="$root/config" \
        XDG_RUNTIME_DIR="$root/runtime" QT_QPA_PLATFORM=offscreen \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$root/no-bus" \
        "$program" "${arguments[@]}" >"$root/output" 2>&1
  ) &
  pid=$!
  trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$root"' EXIT
  want=$root/config/tessivo
  for _ in $(seq 100); do
    [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$want" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) ||
    fail "the player started as '${exec_line#Exec=}' ended: $(cat "$root/output")"
  [ "$cwd" = "$want" ] || fail "the player started as '${exec_line#Exec=}' works in $cwd, not $want"
  ;;

*)
  fail "unknown mode $mode"
  ;;
esac
