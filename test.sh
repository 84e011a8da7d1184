#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the release build (the unit tests also as one
# process) and once under AddressSanitizer and UndefinedBehaviorSanitizer; the driver and the effects that use
# threads under ThreadSanitizer; then the fuzzers for a short while.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
(cd build && ctest --output-on-failure --timeout 120 -j "$(nproc)")
# The unit tests once more as one process, in order: no test may depend on what an earlier one left behind.
(cd build && env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$PWD/xdg-runtime" \
    DRAWVISTA_TEST_DATA="$PWD/../tests/data" ./dv_tests --gtest_brief=1)

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAWVISTA_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure --timeout 300 -j "$(nproc)")

scripts/tsan.sh

# Each fuzzer briefly from its seeds (the engine library and the fuzzed sources only, built with clang).
scripts/fuzz.sh 25
echo "All tests passed."
