#!/usr/bin/env bash
# ising-batch's ensembles on a real Slurm cluster of one node (cluster.sh):
# the shipped array job (docs/examples/ising-pieces.sbatch) and merge job
# (ising-merge.sbatch, after the array with --dependency=afterok) give the
# bytes of one run, rows and summary; a failing task is noticed (its state
# and exit code in scontrol, the merge cancelled, no summary); the daemons
# listen on the loopback address alone. Also the GNU parallel example
# (ising-parallel.sh) on this machine.
#
#   ensemble_test.sh ISING_BATCH SOURCE_FOLDER
#
# Needs root (slurmd runs each job as its user); skips (77) otherwise.
set -euo pipefail
batch=$(realpath "$1")
source_folder=$(realpath "$2")
examples=$source_folder/docs/examples
here=$(dirname "$(realpath "$0")")
readonly skip_status=77
# A small ensemble: four tasks of two Starts, rows every 50 sweeps.
readonly options=(--sweeps 200 --seed 17 --temperature 2.6 --every 50)
readonly tasks=4 per_task=2

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: needs root, as slurmd runs each job as the user who submitted it"
    exit $skip_status
fi

checks=0 failures=0
check() {
    local what=$1
    shift
    checks=$((checks + 1))
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}

. "$here/cluster.sh"
folder=$(mktemp -d)
trap 'cluster_stop; rm -rf "$folder"' EXIT
chmod 0755 "$folder"   # munged's socket must be reachable by all, through every folder above it
mkdir "$folder/cluster" "$folder/work"
began=$SECONDS
cluster_start "$folder/cluster"
echo "the node is idle"

# The whole run in one process, for comparison.
"$batch" "${options[@]}" --starts $((tasks * per_task)) >"$folder/one-rows.csv"
"$batch" "${options[@]}" --starts $((tasks * per_task)) --summary >"$folder/one-summary.csv" \
    2>"$folder/one-summary.err"

# Submits the pieces and, after them, the merge, for the ensemble in
# folder $1; leaves the two job ids in $pieces and $merge.
submit() {
    cd "$folder/work"
    pieces=$(ISING_ENSEMBLE=$1 ISING_BATCH=$batch ISING_STARTS_PER_TASK=$per_task \
        sbatch --parsable --array=0-$((tasks - 1)) --cpus-per-task=1 "$examples/ising-pieces.sbatch" "${options[@]}")
    merge=$(ISING_ENSEMBLE=$1 ISING_BATCH=$batch \
        sbatch --parsable --dependency=afterok:"$pieces" "$examples/ising-merge.sbatch")
    cd - >/dev/null
}

all_in_state() {
    local state=$1 k
    for ((k = 0; k < tasks; ++k)); do
        [ "$(cluster_job_field "${pieces}_$k" JobState)" = "$state" ] || return 1
    done
}

# 1. An ensemble of four pieces and its merge.
good=$folder/work/good
submit "$good"
cluster_wait_for_jobs "$pieces" "$merge"
check "every task completed" all_in_state COMPLETED
check "the merge completed with exit code 0:0" \
    test "$(cluster_job_field "$merge" JobState) $(cluster_job_field "$merge" ExitCode)" = "COMPLETED 0:0"
check "the merged summary is the bytes of one run's" cmp "$good/summary.csv" "$folder/one-summary.csv"
check "the merge's notice is one run's" cmp "$folder/work/ising-merge-$merge.out" "$folder/one-summary.err"
check "the pieces' rows are the bytes of one run's" cmp "$good/rows.csv" "$folder/one-rows.csv"

# 2. A task that fails (its chains file cannot be written: a folder has its
# name) fails its array, and the merge that depends on it never runs.
bad=$folder/work/bad
mkdir -p "$bad/piece-2.chains"
submit "$bad"
cluster_wait_for_jobs "$pieces" "$merge"
check "the failing task is FAILED with exit code 2:0" \
    test "$(cluster_job_field "${pieces}_2" JobState) $(cluster_job_field "${pieces}_2" ExitCode)" = "FAILED 2:0"
check "its message names the chains file" grep -q "piece-2.chains" "$folder/work/ising-pieces-${pieces}_2.out"
check "the others completed" test "$(cluster_job_field "${pieces}_1" JobState)" = COMPLETED
check "the merge was cancelled" test "$(cluster_job_field "$merge" JobState)" = CANCELLED
check "no summary was written" test ! -e "$bad/summary.csv"

# 3. Nothing listens beyond the loopback address.
loopback_only() {
    local pids listening
    pids=$(IFS='|'; echo "${cluster_pids[*]}")
    listening=$(ss -Htlnp | grep -E "pid=($pids)," || true)
    [ -n "$listening" ] || return 1
    ! echo "$listening" | awk '{print $4}' | grep -qv '^127\.0\.0\.1:'
}
check "the daemons listen on 127.0.0.1 alone" loopback_only
cluster_stop
echo "cluster check: $((SECONDS - began)) s"

# 4. GNU parallel on this machine (":"), as the README shows it.
mkdir "$folder/parallel"
(cd "$folder/parallel" &&
    ISING_BATCH=$batch "$examples/ising-parallel.sh" : $tasks $per_task "${options[@]}" 2>"$folder/parallel.err")
check "GNU parallel's pieces merge into one run's summary" cmp "$folder/parallel/summary.csv" "$folder/one-summary.csv"
check "GNU parallel's pieces' rows are one run's" \
    cmp <(cat "$folder/parallel/rows-0.csv"; for ((k = 1; k < tasks; ++k)); do tail -n +2 "$folder/parallel/rows-$k.csv"; done) \
    "$folder/one-rows.csv"

echo "$((checks - failures)) passed, $failures failed"
[ $failures -eq 0 ]
