#!/bin/bash
# One task of a Slurm job array converting a list of photos with drawvista-cli; task K of N takes the photos
# whose line number (from 0) modulo N is K. Submit with an array numbered from 0, for example 64 tasks with at
# most 16 running at once:
#   sbatch --array=0-63%16 drawvista-array.sbatch photos.txt /srv/photos/drawvista --effect Watercolor --seed 2024
# Arguments: the list (one path a line), the output folder, then any drawvista-cli options.
#SBATCH --job-name=drawvista
#SBATCH --cpus-per-task=1
#SBATCH --mem=2G
#SBATCH --time=12:00:00
#SBATCH --output=drawvista-%A_%a.tsv
#SBATCH --error=drawvista-%A_%a.log
set -euo pipefail
list=$1 output=$2
shift 2
if [ "$SLURM_ARRAY_TASK_MIN" != 0 ] || [ "$SLURM_ARRAY_TASK_MAX" != $((SLURM_ARRAY_TASK_COUNT - 1)) ]; then
  echo "Number the array 0 to N-1 without steps (--array=0-63), so that every shard is taken." >&2
  exit 2
fi
exec drawvista-cli --from-list "$list" --output-dir "$output" --skip-existing \
  --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" "$@"
