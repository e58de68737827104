#!/bin/bash
# The pieces of one ising-batch ensemble as a Slurm array job: task k (from
# 0) makes Starts k*S+1 ... (k+1)*S of the ensemble, exactly as one run of
# them all would, and writes their rows and their chains file into the
# ensemble's folder. The run's options follow the script; the merge job
# (ising-merge.sbatch) puts the pieces together once every task succeeded:
#
#   pieces=$(sbatch --parsable --array=0-7 ising-pieces.sbatch --sweeps 20000 --temperature 2.3)
#   sbatch --dependency=afterok:$pieces ising-merge.sbatch
#
# ISING_ENSEMBLE     the ensemble's folder (default: ensemble, in the folder
#                    sbatch was run in); it must hold no earlier ensemble
# ISING_STARTS_PER_TASK   S, the Starts of each task (default 4)
# ISING_BATCH        the program (default: ising-batch on PATH)
#
# ising-batch runs a task's Starts in as many processes as the task has
# processors (--cpus-per-task), unless the options say --jobs.
#SBATCH --job-name=ising-pieces
#SBATCH --cpus-per-task=4
#SBATCH --output=ising-pieces-%A_%a.out
set -euo pipefail

folder=${ISING_ENSEMBLE:-ensemble}
per_task=${ISING_STARTS_PER_TASK:-4}
task=${SLURM_ARRAY_TASK_ID:-}
# Plain numbers only: anything else would be arithmetic, or worse, below.
case $task in '' | *[!0-9]*)
    echo "ising-pieces: run this as an array job (sbatch --array=0-N), not with task '$task'" >&2
    exit 2 ;;
esac
case $per_task in '' | 0 | *[!0-9]*)
    echo "ising-pieces: ISING_STARTS_PER_TASK must be a whole number above 0, not '$per_task'" >&2
    exit 2 ;;
esac
first=$((10#$task * 10#$per_task + 1))

mkdir -p -- "$folder"
exec "${ISING_BATCH:-ising-batch}" "$@" --first-start "$first" --starts "$per_task" \
    --chains "$folder/piece-$task.chains" >"$folder/rows-$task.csv"
