#!/usr/bin/env bash
# Installs what Tessivo needs, builds it and starts the player.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
if [ -x build/tessivo ]; then
  exec build/tessivo "$@"
fi
exec build/tessivo-scan --help
