#!/bin/bash
# The merge of an ising-batch ensemble made by ising-pieces.sbatch: the
# summary of all its Starts, exactly as --summary of one run would print
# it, into the ensemble's folder as summary.csv, and the rows of the pieces
# one after another (the header once) as rows.csv. Submit it to run once
# every task of the array job succeeded:
#
#   sbatch --dependency=afterok:$pieces ising-merge.sbatch
#
# ISING_ENSEMBLE     the ensemble's folder (default: ensemble)
# ISING_BATCH        the program (default: ising-batch on PATH)
#
# ising-batch refuses, with a message on stderr (this job's output) and exit
# status 2, pieces with a gap or a Start twice, pieces of other settings
# and damaged files; nothing is written then.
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
"${ISING_BATCH:-ising-batch}" --merge "${pieces[@]}" >"$folder/summary.csv.part"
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
