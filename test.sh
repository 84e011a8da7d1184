#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the release build and once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
(cd build && ctest --output-on-failure --timeout 120 -j "$(nproc)")

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAWVISTA_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure --timeout 300 -j "$(nproc)")
echo "All tests passed."
