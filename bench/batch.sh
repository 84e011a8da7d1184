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

"$build/drawvista-batch-bench" --make-inputs "$work/small" 50 2
echo "== window batch loop, 50 files of 2 MP"
"$build/drawvista-batch-bench" "$work"/small/*.jpg 2>/dev/null
echo "== command-line renderer, the same files"
start=$(date +%s%N)
"$build/drawvista-cli" --effect 402 --output-dir "$work/cli" "$work"/small/*.jpg >/dev/null 2>&1
end=$(date +%s%N)
awk -v ns=$((end - start)) 'BEGIN { printf "files 50  total %.1f s  per file %.1f ms\n", ns / 1e9, ns / 1e6 / 50 }'

"$build/drawvista-batch-bench" --make-inputs "$work/large" "$count" 12
echo "== window batch loop, $count files of 12 MP"
"$build/drawvista-batch-bench" "$work"/large/*.jpg 2>/dev/null
