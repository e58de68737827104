# A Slurm cluster of one node on this machine, for the tests: munged,
# slurmctld and slurmd (Debian's munge and slurm-wlm), every file of theirs
# in one folder, no systemd, listening on the loopback address alone, and
# stopped by their process ids. Sourced by bash scripts:
#
#   . tests/slurm/cluster.sh
#   cluster_start "$folder"    # folder: new and empty, every folder above it
#                              # open to all (munged's socket); exports SLURM_CONF
#   sbatch ...; cluster_wait_for_jobs ID...
#   cluster_stop               # also from a trap: safe to call twice
#
# Needs root: slurmd runs each job as the user who submitted it.

cluster_pids=()
cluster_folder=
readonly cluster_node=ising-node
readonly cluster_start_seconds=30   # until the node is idle
readonly cluster_job_seconds=120    # until submitted jobs have left the queue

cluster_log() {
    echo "cluster: $*" >&2
}

# The daemons' logs, for a failure's message.
cluster_show_logs() {
    local log
    for log in "$cluster_folder"/log/*.log; do
        [ -s "$log" ] || continue
        echo "--- $log (last lines)" >&2
        tail -n 20 "$log" >&2
    done
}

# A free TCP port on 127.0.0.1 above 20000, different from those in "$@".
cluster_free_port() {
    local port
    for _ in $(seq 100); do
        port=$((20000 + RANDOM % 40000))
        case " $* " in *" $port "*) continue ;; esac
        if ! ss -Htln "sport = :$port" | grep -q .; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

# Starts the daemons with their files in folder; returns once the node is
# idle, or fails with their logs on stderr.
cluster_start() {
    cluster_folder=$1
    local f=$cluster_folder
    # munged wants its socket's folder readable by all and its key's folder
    # private; a folder from mktemp -d is 0700.
    chmod 0755 "$f"
    mkdir -p "$f/munge" "$f/key" "$f/log" "$f/state" "$f/spool" "$f/run"
    chmod 0755 "$f/munge"
    chmod 0700 "$f/key"
    mungekey --create --keyfile="$f/key/munge.key" 2>"$f/log/mungekey.log" || {
        cluster_log "mungekey failed"
        cluster_show_logs
        return 1
    }
    munged --foreground --socket="$f/munge/munge.socket" --key-file="$f/key/munge.key" \
        --pid-file="$f/run/munged.pid" --log-file="$f/log/munged.log" --seed-file="$f/key/munged.seed" \
        --num-threads=2 2>>"$f/log/munged.err" &
    cluster_pids+=($!)

    local control_port node_port
    control_port=$(cluster_free_port) && node_port=$(cluster_free_port "$control_port") || {
        cluster_log "no free port"
        return 1
    }
    local host
    host=$(hostname -s)
    export SLURM_CONF=$f/slurm.conf
    cat >"$SLURM_CONF" <<EOF
ClusterName=ising-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$control_port
SlurmdPort=$node_port
# Both daemons listen on the addresses above alone, not on every address.
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$f/munge/munge.socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$f/state
SlurmdSpoolDir=$f/spool
SlurmctldPidFile=$f/run/slurmctld.pid
SlurmdPidFile=$f/run/slurmd.pid
SlurmctldLogFile=$f/log/slurmctld.log
SlurmdLogFile=$f/log/slurmd.log
# linuxproc leaves nothing behind; cgroup would leave its folders.
ProctrackType=proctrack/linuxproc
# A task's processors are those of its --cpus-per-task, so that
# ising-batch's default --jobs fits its allocation.
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
# No accounting: exit codes come from scontrol show job.
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
# A job whose dependency can no longer be met is cancelled, not left waiting.
DependencyParameters=kill_invalid_depend
# Batch jobs are scheduled at once, not up to 3 s later.
SchedulerParameters=batch_sched_delay=0
SlurmdParameters=config_overrides
MinJobAge=600
KillWait=2
NodeName=$cluster_node NodeAddr=127.0.0.1 NodeHostname=$host CPUs=2 State=UNKNOWN
PartitionName=test Nodes=$cluster_node Default=YES MaxTime=INFINITE State=UP
EOF
    slurmctld -D -i -f "$SLURM_CONF" 2>>"$f/log/slurmctld.err" &
    cluster_pids+=($!)
    slurmd -D -N "$cluster_node" -f "$SLURM_CONF" 2>>"$f/log/slurmd.err" &
    cluster_pids+=($!)

    local deadline=$((SECONDS + cluster_start_seconds)) state=
    while [ $SECONDS -lt $deadline ]; do
        state=$(sinfo -h -n "$cluster_node" -o %T 2>/dev/null || true)
        [ "$state" = idle ] && return 0
        local pid
        for pid in "${cluster_pids[@]}"; do
            cluster_running "$pid" || {
                cluster_log "a daemon ended at start (pid $pid)"
                cluster_show_logs
                return 1
            }
        done
        sleep 0.05
    done
    cluster_log "the node is not idle after ${cluster_start_seconds} s (state '$state')"
    cluster_show_logs
    return 1
}

# Waits until the jobs (ids, arrays included) have left the queue, polling
# squeue (sbatch --wait polls too slowly).
cluster_wait_for_jobs() {
    local ids
    ids=$(IFS=,; echo "$*")
    local deadline=$((SECONDS + cluster_job_seconds))
    while [ $SECONDS -lt $deadline ]; do
        if ! squeue -h -j "$ids" -o %i 2>/dev/null | grep -q .; then
            return 0
        fi
        sleep 0.1
    done
    cluster_log "jobs $ids still queued after ${cluster_job_seconds} s"
    squeue >&2 || true
    cluster_show_logs
    return 1
}

# A job's field as scontrol show job gives it (JobState, ExitCode, ...).
cluster_job_field() {
    local job=$1 field=$2
    scontrol -o show job "$job" | tr ' ' '\n' | sed -n "s/^$field=//p" | head -n 1
}

# Whether the child pid still runs (an ended child that is not yet waited
# for is a zombie, which kill -0 still finds).
cluster_running() {
    local state
    state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# Stops the daemons by their process ids, last started first, and waits for
# each: SIGTERM, then SIGKILL after cluster_stop_seconds.
readonly cluster_stop_seconds=10
cluster_stop() {
    local k pid deadline
    for ((k = ${#cluster_pids[@]} - 1; k >= 0; --k)); do
        pid=${cluster_pids[k]}
        kill "$pid" 2>/dev/null || true
        deadline=$((SECONDS + cluster_stop_seconds))
        while cluster_running "$pid" && [ $SECONDS -lt $deadline ]; do
            sleep 0.05
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    cluster_pids=()
}
