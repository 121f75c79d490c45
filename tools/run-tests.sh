#!/usr/bin/env bash
# Installs what Tessivo needs, builds everything and runs every test, then the unit tests again
# under ASan and UBSan, then a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The same tests built with clang's AddressSanitizer and UndefinedBehaviorSanitizer: a memory
# fault, a leak or undefined behaviour fails the test that meets it. The end-to-end test (a
# display and a sound server of its own) runs in the pass above only.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DTESSIVO_WITH_SANITIZERS=ON -DTESSIVO_WITH_BENCH=OFF
cmake --build build-asan -j "$jobs"
# intercept_tls_get_addr=0: clang 14's leak checker on Debian 12's glibc reads a bogus dynamic
# TLS range at exit in programs that dlopen the synthesizer (tessivo-scan's module) and dies
# with "Tracer caught signal 11" after every test has passed; valgrind finds nothing there.
ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:intercept_tls_get_addr=0 \
  LSAN_OPTIONS=suppressions="$PWD/tools/lsan-suppressions.txt" \
  UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE end_to_end

# The fuzz targets need clang with ASan and UBSan; a short run on every CI pass.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTESSIVO_WITH_FUZZ=ON \
  -DTESSIVO_WITH_GUI=OFF -DTESSIVO_WITH_TESTS=OFF -DTESSIVO_WITH_BENCH=OFF
cmake --build build-fuzz -j "$jobs"
fuzz/run-fuzzers.sh build-fuzz "${TESSIVO_FUZZ_SECONDS:-60}"
