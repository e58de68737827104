#!/bin/bash
# The merge of an ising-batch ensemble made by ising-pieces.sbatch, or of a
# run made by ising-scan.sbatch: the summary of all its Starts (a scan's
# table), exactly as --summary of one run would print it, into the
# ensemble's folder as summary.csv, and the rows of the pieces one after
# another (the header once) as rows.csv. Submit it to run once every task
# of the array job succeeded, or once they all ended, as it checks its
# inputs itself:
#
#   sbatch --dependency=afterok:$pieces ising-merge.sbatch
#   sbatch --dependency=afterany:$pieces ising-merge.sbatch
#
# ISING_ENSEMBLE     the ensemble's folder (default: ensemble)
# ISING_BATCH        the program (default: ising-batch on PATH)
#
# ising-batch refuses, with a message on stderr (this job's output) and exit
# status 2, pieces with a gap or a Start twice, a missing first or last
# piece, pieces of other settings or seeds and damaged files; nothing is
# written then, and the merge can run again once the missing piece is made.
# Options after the script go to the merge: --critical (and --curves FILE)
# for the shares of a --critical run, whose table summary.csv then holds.
#SBATCH --job-name=ising-merge
#SBATCH --output=ising-merge-%j.out
set -euo pipefail

folder=${ISING_ENSEMBLE:-ensemble}
shopt -s nullglob
pieces=("$folder"/piece-*.chains)
if [ ${#pieces[@]} -eq 0 ]; then
    echo "ising-merge: no chains files in '$folder'" >&2
    exit 2
fi
status=0
"${ISING_BATCH:-ising-batch}" --merge "${pieces[@]}" "$@" >"$folder/summary.csv.part" || status=$?
if [ $status -ne 0 ]; then
    rm -f -- "$folder/summary.csv.part"
    exit $status
fi
mv -- "$folder/summary.csv.part" "$folder/summary.csv"

# The rows, by task number (piece-10 after piece-9), if the pieces wrote any.
if [ -s "$folder/rows-0.csv" ]; then
    task=0
    while [ -e "$folder/rows-$task.csv" ]; do
        if [ $task -eq 0 ]; then cat -- "$folder/rows-0.csv"; else tail -n +2 -- "$folder/rows-$task.csv"; fi
        task=$((task + 1))
    done >"$folder/rows.csv.part"
    mv -- "$folder/rows.csv.part" "$folder/rows.csv"
fi
