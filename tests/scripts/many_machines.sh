#!/usr/bin/env bash
# Runs the recipes of docs/many-machines.md on this machine: GNU parallel with two local workers, and the
# Slurm array script with its two tasks run one after the other. Both must give the bytes of a single
# drawvista-cli run over the same list.
#   many_machines.sh BIN_DIR TEST_DATA_DIR DOCS_DIR
set -euo pipefail
bin=$1 data=$2 docs=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export PATH="$bin:$PATH" PARALLEL_HOME="$work/.parallel"
mkdir -p "$PARALLEL_HOME" && touch "$PARALLEL_HOME/will-cite"

# Five photos, two of them in a folder whose name has a space; names with quotes and spaces too.
cd "$work"
mkdir -p "photos/day two"
cp "$data/orientation_1.jpg" photos/a.jpg
cp "$data/orientation_6.jpg" "photos/b c.JPG"
cp "$data/orientation_1.jpg" "photos/it's.jpg"
cp "$data/orientation_6.jpg" "photos/day two/d.jpg"
cp "$data/orientation_1.jpg" "photos/day two/e.jpeg"
find "$work/photos" -type f | sort > photos.txt
echo 2/: > machines.txt
# Through ssh the command is read again by a shell: the effect goes by number (202, Felt-tip pen).
options=(--effect 202 --seed 2024)

drawvista-cli "${options[@]}" --from-list photos.txt --output-dir "$work/single" > single.tsv 2>/dev/null

parallel --sshloginfile machines.txt --max-args 2 --joblog parallel.joblog \
  drawvista-cli "${options[@]}" --skip-existing --output-dir "$work/parallel" \
  :::: photos.txt > parallel.tsv 2>/dev/null

for task in 0 1; do
  SLURM_ARRAY_TASK_ID=$task SLURM_ARRAY_TASK_COUNT=2 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=1 \
    bash "$docs/recipes/drawvista-array.sbatch" photos.txt "$work/slurm" "${options[@]}" >> slurm.tsv 2>/dev/null
done

[ "$(ls single | wc -l)" = 5 ] || fail "the single run wrote $(ls single | wc -l) files"
for run in parallel slurm; do
  [ "$(grep -c "^done"$'\t' $run.tsv)" = 5 ] || fail "$run did not report five files done: $(cat $run.tsv)"
  diff <(ls single) <(ls $run) >/dev/null || fail "$run wrote other files than the single run"
  for file in single/*; do
    cmp -s "$file" "$run/${file#single/}" || fail "$run/${file#single/} differs from the single run"
  done
done
echo "GNU parallel and the Slurm array script gave the single run's bytes"
