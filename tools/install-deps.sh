#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tessivo need; with
# --benchmarks also the players the benchmarks measure against (TiMidity++).
# Packages already present are left alone, so a second run is quick and needs no network.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libfluidsynth-dev libasound2-dev libuchardet-dev libsndfile1-dev libsqlite3-dev
  fluid-soundfont-gm fluidsynth
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth pulseaudio pulseaudio-utils fonts-dejavu-core
  desktop-file-utils appstream groff-base file lintian dpkg-dev
  dbus-daemon dbus-bin
)
if [ "${1:-}" = "--benchmarks" ]; then packages+=(timidity); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
