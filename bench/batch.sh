#!/usr/bin/env bash
# Batch figures, from a Release build folder (default build):
#  - time per file of the window's batch loop against the command-line renderer on the same 50 files of 2 MP
#    (Sepia, the start-up texture), both in one process over all files;
#  - peak resident memory of a long batch: COUNT files of 12 MP (default 200).
# Usage: bench/batch.sh [BUILD_DIR] [COUNT]
set -euo pipefail
build=${1:-build}
count=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# On a shared machine the wall time follows the load; the processor time (user + sys) is the steadier figure.
TIMEFORMAT='wall %R s  user %U s  sys %S s (all files)'
"$build/drawvista-batch-bench" --make-inputs "$work/small" 50 2
echo "== window batch loop, 50 files of 2 MP"
time "$build/drawvista-batch-bench" "$work"/small/*.jpg 2>/dev/null
echo "== command-line renderer, the same files"
time "$build/drawvista-cli" --effect 402 --output-dir "$work/cli" "$work"/small/*.jpg >/dev/null 2>&1

"$build/drawvista-batch-bench" --make-inputs "$work/large" "$count" 12
echo "== window batch loop, $count files of 12 MP"
"$build/drawvista-batch-bench" "$work"/large/*.jpg 2>/dev/null
# Kept whole, memory grows by about two 12 MP pictures per file: only the first 12 files, for comparison.
echo "== 12 of those files with every gallery picture kept whole (as before the budgets)"
rm -f "$work"/large/*_DV.jpg
"$build/drawvista-batch-bench" --unbounded-gallery $(ls "$work"/large/*.jpg | head -12) 2>/dev/null
