#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang, AddressSanitizer and UndefinedBehaviorSanitizer; only the
# engine library and the fuzzed sources) and runs each from the seeds in fuzz/corpus for a bounded time.
#   scripts/fuzz.sh [SECONDS_EACH [TARGET...]]   (default 25 seconds, every target)
# New inputs found go to build-fuzz/corpus/TARGET, never into the repository; a crash leaves its input in
# build-fuzz/findings and fails the script (a merely slow input is kept there and reported).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-25}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_parameter_file fuzz_stamps fuzz_brush_zip fuzz_decode)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cmake -S . -B build-fuzz -G Ninja "${launcher[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="$flags" -DDRAWVISTA_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
mkdir -p build-fuzz/findings
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "== $target: ${seconds}s" >&2
  build-fuzz/fuzz/"$target" "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" -max_len=65536 \
    -timeout=20 -rss_limit_mb=3072 -artifact_prefix=build-fuzz/findings/"$target"- -print_final_stats=1 2>&1 |
    grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|Done)" >&2 || true
  # libFuzzer's own status is lost in the pipe: a finding is a file in findings. A slow unit (over ten seconds,
  # which a loaded machine can make of an input that takes one) is reported, not failed; crashes, timeouts
  # (over twenty seconds) and running out of memory fail.
  for slow in build-fuzz/findings/"$target"-slow-unit-*; do
    if [ -e "$slow" ]; then echo "$target: slow input kept in $slow" >&2; fi
  done
  if ls build-fuzz/findings/"$target"-* 2>/dev/null | grep -qv -- "-slow-unit-"; then
    echo "$target found a failing input: $(ls build-fuzz/findings/"$target"-* | grep -v -- "-slow-unit-")" >&2
    exit 1
  fi
done
