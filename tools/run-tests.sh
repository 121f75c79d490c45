#!/usr/bin/env bash
# Installs what Tessivo needs, builds everything and runs every test, then a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The fuzz targets need clang with ASan and UBSan; a short run on every CI pass.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTESSIVO_WITH_FUZZ=ON \
  -DTESSIVO_WITH_GUI=OFF -DTESSIVO_WITH_TESTS=OFF -DTESSIVO_WITH_BENCH=OFF
cmake --build build-fuzz -j "$jobs"
fuzz/run-fuzzers.sh build-fuzz "${TESSIVO_FUZZ_SECONDS:-60}"
