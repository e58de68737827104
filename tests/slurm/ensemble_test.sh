#!/usr/bin/env bash
# ising-batch's ensembles on a real Slurm cluster of one node (cluster.sh):
# the shipped array job (docs/examples/ising-pieces.sbatch) and merge job
# (ising-merge.sbatch, after the array with --dependency=afterok) give the
# bytes of one run, rows and summary; a failing task is noticed (its state
# and exit code in scontrol, the merge cancelled, no summary); a scan as an
# array of shares (ising-scan.sbatch, --piece) merges after any end of its
# tasks into one run's table, refuses a missing share or one of another
# seed, and after a failed task is requeued or submitted again gives one
# run's table; the daemons listen on the loopback address alone. Also the
# GNU parallel example (ising-parallel.sh) on this machine, a failed piece
# run again alone with --resume-failed.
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

# The whole run in one process, for comparison; and a scan of 8
# temperatures at two sides, 16 Starts each, for a 6-task array.
readonly scan_options=(--summary --size 12,20 --temperature 2:2.7:0.1 --start auto --sweeps 30 --starts 16 --seed 17)
readonly scan_tasks=6
"$batch" "${scan_options[@]}" >"$folder/one-scan.csv" 2>"$folder/one-scan.err"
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

# 3. A scan as a 6-task array (ising-scan.sbatch, --piece), merged after
# any end of its tasks: the bytes of one run of the scan, table and notices.
scan=$folder/work/scan
submit_scan() {
    cd "$folder/work"
    pieces=$(ISING_ENSEMBLE=$1 ISING_BATCH=$batch \
        sbatch --parsable --array=0-$((scan_tasks - 1)) --cpus-per-task=1 "$examples/ising-scan.sbatch" \
        "${scan_options[@]}")
    merge=$(ISING_ENSEMBLE=$1 ISING_BATCH=$batch \
        sbatch --parsable --dependency=afterany:"$pieces" "$examples/ising-merge.sbatch")
    cd - >/dev/null
}
scan_tasks_in_state() {
    local state=$1 k
    for ((k = 0; k < scan_tasks; ++k)); do
        [ "$(cluster_job_field "${pieces}_$k" JobState)" = "$state" ] || return 1
    done
}
submit_scan "$scan"
cluster_wait_for_jobs "$pieces" "$merge"
check "every task of the scan completed" scan_tasks_in_state COMPLETED
check "the scan's merge completed with exit code 0:0" \
    test "$(cluster_job_field "$merge" JobState) $(cluster_job_field "$merge" ExitCode)" = "COMPLETED 0:0"
check "the scan's merged table is the bytes of one run's" cmp "$scan/summary.csv" "$folder/one-scan.csv"
check "the scan's merge notices are one run's" cmp "$folder/work/ising-merge-$merge.out" "$folder/one-scan.err"
check "the scan's shares write no rows" test ! -s "$scan/rows-0.csv" -a ! -e "$scan/rows.csv"

# Its merge refuses a missing share and a share of another seed.
refuses() {
    local says=$1
    shift
    local status=0
    "$batch" --merge "$@" >"$folder/refused.csv" 2>"$folder/refused.err" || status=$?
    [ $status -eq 2 ] && [ ! -s "$folder/refused.csv" ] && [ "$(wc -l <"$folder/refused.err")" -eq 1 ] &&
        grep -q -- "$says" "$folder/refused.err"
}
shares=()
for ((k = 0; k < scan_tasks; ++k)); do [ $k -eq 3 ] || shares+=("$scan/piece-$k.chains"); done
check "the merge refuses the scan without share 3" refuses "are in none of the chains files" "${shares[@]}"
mkdir "$folder/reseeded"
"$batch" "${scan_options[@]/#17/18}" --piece 3/$scan_tasks --chains "$folder/reseeded/piece-3.chains" 2>/dev/null
check "the merge refuses a share of another seed in share 3's place" refuses "of seed 1[78] are in none" \
    "${shares[@]}" "$folder/reseeded/piece-3.chains"

# 4. A task that fails (share 2's chains file has a folder's name): the
# merge after any end refuses and writes nothing; the task requeued, the
# merge again gives one run's table.
redo=$folder/work/redo
mkdir -p "$redo/piece-2.chains"
submit_scan "$redo"
cluster_wait_for_jobs "$pieces" "$merge"
check "the failing share is FAILED with exit code 2:0" \
    test "$(cluster_job_field "${pieces}_2" JobState) $(cluster_job_field "${pieces}_2" ExitCode)" = "FAILED 2:0"
check "the merge after it ran and refused, exit code 2:0" \
    test "$(cluster_job_field "$merge" JobState) $(cluster_job_field "$merge" ExitCode)" = "FAILED 2:0"
check "the refusing merge wrote no table" test ! -e "$redo/summary.csv" -a ! -e "$redo/summary.csv.part"
rmdir "$redo/piece-2.chains"
# A requeued job waits about two minutes before it is eligible again;
# StartTime=now lets it run at once.
scontrol requeue "${pieces}_2"
scontrol update JobId="${pieces}_2" StartTime=now
cluster_wait_for_jobs "$pieces"
check "the requeued share completed" test "$(cluster_job_field "${pieces}_2" JobState)" = COMPLETED
cd "$folder/work"
merge=$(ISING_ENSEMBLE=$redo ISING_BATCH=$batch sbatch --parsable "$examples/ising-merge.sbatch")
cd - >/dev/null
cluster_wait_for_jobs "$merge"
check "the merge after the requeued share is the bytes of one run's" cmp "$redo/summary.csv" "$folder/one-scan.csv"
# The same by submitting the failed index again, on its own.
again=$folder/work/again
mkdir -p "$again/piece-4.chains"
submit_scan "$again"
cluster_wait_for_jobs "$pieces" "$merge"
rmdir "$again/piece-4.chains"
cd "$folder/work"
redone=$(ISING_ENSEMBLE=$again ISING_BATCH=$batch ISING_PIECES=$scan_tasks \
    sbatch --parsable --array=4 --cpus-per-task=1 "$examples/ising-scan.sbatch" "${scan_options[@]}")
merge=$(ISING_ENSEMBLE=$again ISING_BATCH=$batch sbatch --parsable --dependency=afterok:"$redone" \
    "$examples/ising-merge.sbatch")
cd - >/dev/null
cluster_wait_for_jobs "$redone" "$merge"
check "the merge after share 4 submitted again is the bytes of one run's" \
    cmp "$again/summary.csv" "$folder/one-scan.csv"

# 5. Nothing listens beyond the loopback address.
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

# 6. GNU parallel on this machine (":"), as the README shows it: a piece
# that fails (its chains file has a folder's name) leaves no summary; with
# --resume-failed only that piece runs again, by the job log, and the
# merge is one run's. Four job slots, so that every piece starts at once.
mkdir -p "$folder/parallel/piece-2.chains"
status=0
(cd "$folder/parallel" && PARALLEL=-j$tasks ISING_BATCH=$batch \
    "$examples/ising-parallel.sh" : $tasks $per_task "${options[@]}" 2>"$folder/parallel.err") || status=$?
check "GNU parallel's run with a failing piece fails" test $status -ne 0
check "and writes no summary" test ! -e "$folder/parallel/summary.csv" -a ! -e "$folder/parallel/summary.csv.part"
rmdir "$folder/parallel/piece-2.chains"
(cd "$folder/parallel" && PARALLEL=-j$tasks ISING_BATCH=$batch \
    "$examples/ising-parallel.sh" --resume-failed : $tasks $per_task "${options[@]}" 2>"$folder/parallel.err")
# The job log's Seq column: 1 ... tasks once each, and piece 2's (Seq 3) again.
check "--resume-failed ran the failed piece alone again" \
    test "$(tail -n +2 "$folder/parallel/ising-parallel.joblog" | cut -f1 | sort -n | tr '\n' ' ')" = "1 2 3 3 4 "
check "GNU parallel's pieces merge into one run's summary" cmp "$folder/parallel/summary.csv" "$folder/one-summary.csv"
check "GNU parallel's pieces' rows are one run's" \
    cmp <(cat "$folder/parallel/rows-0.csv"; for ((k = 1; k < tasks; ++k)); do tail -n +2 "$folder/parallel/rows-$k.csv"; done) \
    "$folder/one-rows.csv"

echo "$((checks - failures)) passed, $failures failed"
[ $failures -eq 0 ]
