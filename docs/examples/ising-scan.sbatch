#!/bin/bash
# A whole ising-batch run, a scan or one point, as a Slurm array job: task k
# of an array of N (--array=0-(N-1)) makes the k-th of N near-equal shares
# of the run's pieces (--piece k/N: a Start at a point each, larger lattices
# weighing more) and writes its chains file, and its rows if any (a scan's
# share writes none), into the run's folder. The run's options follow the
# script; the merge job (ising-merge.sbatch) prints the whole run's table:
#
#   pieces=$(sbatch --parsable --array=0-5 ising-scan.sbatch \
#            --summary --size 64,128 --temperature 2:2.6:0.05 --start auto --starts 16 --sweeps 20000)
#   sbatch --dependency=afterany:$pieces ising-merge.sbatch
#
# afterany: the merge runs whatever became of the tasks, and refuses (exit
# status 2, no table written) while a share is missing; requeue the task
# that failed (scontrol requeue JOB_K, then scontrol update JobId=JOB_K
# StartTime=now, as a requeued job otherwise waits about two minutes), or
# submit its index again (ISING_PIECES=N sbatch --array=K ising-scan.sbatch
# OPTIONS...), then the merge again. (With afterok and kill_invalid_depend in slurm.conf, the
# merge is cancelled instead when a task fails.)
#
# ISING_ENSEMBLE     the run's folder (default: ensemble, in the folder
#                    sbatch was run in); it must hold no earlier run
# ISING_PIECES       N (default: the array's SLURM_ARRAY_TASK_COUNT), for a
#                    task submitted again on its own
# ISING_BATCH        the program (default: ising-batch on PATH)
#
# ising-batch runs a task's pieces in as many processes as the task has
# processors (--cpus-per-task), unless the options say --jobs.
#SBATCH --job-name=ising-scan
#SBATCH --cpus-per-task=4
#SBATCH --output=ising-scan-%A_%a.out
set -euo pipefail

folder=${ISING_ENSEMBLE:-ensemble}
task=${SLURM_ARRAY_TASK_ID:-}
shares=${ISING_PIECES:-${SLURM_ARRAY_TASK_COUNT:-}}
# Plain numbers only: anything else would be arithmetic, or worse, below.
case $task in '' | *[!0-9]*)
    echo "ising-scan: run this as an array job (sbatch --array=0-N), not with task '$task'" >&2
    exit 2 ;;
esac
case $shares in '' | 0 | *[!0-9]*)
    echo "ising-scan: the number of shares must be a whole number above 0, not '$shares' (ISING_PIECES)" >&2
    exit 2 ;;
esac
mkdir -p -- "$folder"
# ising-batch refuses a task number at or beyond the shares (an array that
# does not begin at 0) with one line and status 2.
exec "${ISING_BATCH:-ising-batch}" "$@" --piece "$((10#$task))/$((10#$shares))" \
    --chains "$folder/piece-$task.chains" >"$folder/rows-$task.csv"
