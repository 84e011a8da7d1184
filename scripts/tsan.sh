#!/usr/bin/env bash
# Builds the driver's tests and a full run of every effect that uses the thread pool with ThreadSanitizer
# (build-tsan: the libraries they need and one test program, not the window) and runs them. Calls made inside
# Qt's own libraries are not watched (tests/tsan.supp); our hand-offs through Qt are marked in the code
# (engine/ThreadHandOff.h). Any report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-tsan -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAWVISTA_TSAN=ON >/dev/null
# The built-in pictures are made during the build by the generator, itself built with ThreadSanitizer: a build
# tool, not what is checked here.
TSAN_OPTIONS=report_bugs=0 cmake --build build-tsan --parallel "$(nproc)" --target dv_tsan_tests
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1 report_signal_unsafe=0"
(cd build-tsan && env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$PWD/xdg-runtime" \
    DRAWVISTA_TEST_DATA="$PWD/../tests/data" ./dv_tsan_tests --gtest_brief=1)
