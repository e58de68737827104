#!/bin/bash
# The pieces of one ising-batch ensemble on several machines with GNU
# parallel, then their merge here: piece k (from 0) makes Starts
# k*S+1 ... (k+1)*S on whichever machine is free, and its chains file and
# rows come back to this folder.
#
#   ising-parallel.sh [--resume-failed] LOGINS PIECES STARTS_PER_PIECE OPTION...
#   ising-parallel.sh 8/node1,8/node2 8 4 --sweeps 20000 --temperature 2.3
#
# LOGINS is GNU parallel's --sshlogin list (":" is this machine), each
# machine with ising-batch on its PATH (ISING_BATCH to name another
# program). Writes piece-K.chains and rows-K.csv, then summary.csv, in the
# current folder, and GNU parallel's job log ising-parallel.joblog. A
# piece that fails lets the running ones finish but starts no more, and no
# summary is written; the same command with --resume-failed first then
# runs only the pieces that failed or never ran, by the job log, and the
# merge.
set -euo pipefail

resume=()
if [ "${1:-}" = --resume-failed ]; then
    resume=(--resume-failed)
    shift
fi
if [ $# -lt 3 ]; then
    echo "usage: ising-parallel.sh [--resume-failed] LOGINS PIECES STARTS_PER_PIECE OPTION..." >&2
    exit 2
fi
logins=$1 pieces=$2 per_piece=$3
shift 3
for number in "$pieces" "$per_piece"; do
    case $number in '' | 0 | *[!0-9]*)
        echo "ising-parallel.sh: PIECES and STARTS_PER_PIECE are whole numbers above 0, not '$number'" >&2
        exit 2 ;;
    esac
done
batch=${ISING_BATCH:-ising-batch}

# Each piece's first Start, computed here; the program and the options
# reach the remote shell quoted (printf %q), so that it runs them as given.
seq 0 $((10#$pieces - 1)) | while read -r k; do echo "$k $((k * 10#$per_piece + 1))"; done |
    parallel --will-cite --colsep ' ' --sshlogin "$logins" --return 'piece-{1}.chains' --return 'rows-{1}.csv' \
        --cleanup --halt soon,fail=1 --joblog ising-parallel.joblog ${resume[@]+"${resume[@]}"} \
        "$(printf '%q ' "$batch" "$@") --first-start {2} --starts $per_piece --chains piece-{1}.chains > rows-{1}.csv"

files=()
for ((k = 0; k < 10#$pieces; ++k)); do files+=("piece-$k.chains"); done
status=0
"$batch" --merge "${files[@]}" >summary.csv.part || status=$?
if [ $status -ne 0 ]; then
    rm -f -- summary.csv.part
    exit $status
fi
mv -- summary.csv.part summary.csv
