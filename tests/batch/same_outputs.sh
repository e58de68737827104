#!/usr/bin/env bash
# shellcheck disable=SC2317   # the setups are called by their names in the table
# Everything ising-batch shows the world, for a table of small runs: exit
# status, stdout, stderr and every file a run leaves in its folder, as
# sha256 sums in one manifest, so that two builds can be shown to behave
# byte for byte the same.
#
#   same_outputs.sh record BIN OUTDIR             writes OUTDIR/manifest.txt
#   same_outputs.sh compare BIN EXPECTED_MANIFEST  exit 1 on any difference
#
# record keeps each case's raw outputs beside the manifest, in
# OUTDIR/<case>/stdout, stderr and work/ (the folder the run had as its
# working directory, fresh and empty before the case's setup). compare
# records into a temporary folder and diffs the manifests; where the
# expected manifest has raw outputs beside it (one written by record), it
# also shows the first differing lines of stdout and stderr.
#
# Each line of the manifest begins with its case's name, then: arguments
# (how, setup and arguments, as in the table below), status, stdout and
# stderr (sha256), and for what the run left, sorted, "file PATH SHA256",
# "folder PATH" or "other PATH". Last come "check A B same|differ" lines
# for the pairs of outputs that must agree.
#
# Every path on the command lines is relative to the case's folder, so no
# message names a temporary folder. Stderr is a file, not a terminal, so it
# has no progress line. Two things depend on timing and are normalised:
#  - a stop signal's case (term=REF) is sent SIGTERM once the header and a
#    row have arrived, so how many rows it printed varies: its stdout is
#    recorded as prefix-ok when it is a beginning of case REF's stdout (the
#    same run left to finish) that ends at a line end, not-a-prefix
#    otherwise;
#  - with several jobs, a failing Start's later Starts run in their own
#    workers until they are stopped, so how many of their frames exist
#    varies: the case's ignore=GLOB leaves those files out of the manifest.
set -euo pipefail

readonly usage="usage: same_outputs.sh record BIN OUTDIR | compare BIN EXPECTED_MANIFEST"
readonly manifest_name=manifest.txt
# How long a stop signal's case waits for its first row.
readonly first_row_polls=3000 poll_seconds=0.01
# Lines of each differing stdout or stderr shown by compare.
readonly shown_lines=10

# The cases: name, how it runs, its setup (a function below, run in the
# empty folder first, or -), and ising-batch's arguments. How it runs:
#   run          stdout and stderr to files
#   full         stdout to /dev/full
#   term=REF     SIGTERM after the first row (stdout through a pipe, where
#                rows arrive within 10 ms)
#   head=N       stdout through a pipe to head -n N, which goes away
#   ignore=GLOB  as run, the files matching GLOB left out (timing)
# A case's REF must come before it.
readonly cases='
rows-one-start              run     -                 --sweeps 200 --jobs 1
rows-three-starts-jobs1     run     -                 --sweeps 200 --starts 3 --jobs 1
rows-three-starts-jobs3     run     -                 --sweeps 200 --starts 3 --jobs 3
rows-every-jobs1            run     -                 --sweeps 500 --every 50 --starts 3 --jobs 1
rows-every-jobs3            run     -                 --sweeps 500 --every 50 --starts 3 --jobs 3
rows-odd-every              run     -                 --sweeps 95 --every 10 --starts 2 --jobs 2
rows-no-sweeps              run     -                 --sweeps 0 --starts 2 --jobs 3
rows-cold                   run     -                 --start cold --sweeps 100 --every 10 --starts 2 --jobs 1
rows-auto-low               run     -                 --start auto --temperature 2.0 --sweeps 100 --every 10 --starts 2 --jobs 3
rows-auto-high              run     -                 --start auto --temperature 2.269 --sweeps 100 --every 25 --jobs 1
rows-seed-temperature       run     -                 --seed 7 --temperature 3.1 --sweeps 100 --every 25 --starts 2 --jobs 2
rows-first-start-jobs1      run     -                 --first-start 3 --starts 2 --sweeps 200 --every 20 --jobs 1
rows-first-start-jobs3      run     -                 --first-start 3 --starts 2 --sweeps 200 --every 20 --jobs 3
summary-jobs1               run     -                 --summary --temperature 3.0 --sweeps 1500 --starts 3 --jobs 1
summary-jobs3               run     -                 --summary --temperature 3.0 --sweeps 1500 --starts 3 --jobs 3
summary-short               run     -                 --summary --sweeps 1000 --jobs 1
summary-discard-auto-jobs1  run     -                 --summary --discard auto --sweeps 800 --starts 2 --jobs 1
summary-discard-auto-jobs3  run     -                 --summary --discard auto --sweeps 800 --starts 2 --jobs 3
summary-discard-given       run     -                 --summary --discard 300 --temperature 2.6 --sweeps 1000 --starts 2 --jobs 2
summary-cold-low            run     -                 --summary --start cold --temperature 2.0 --sweeps 1000 --jobs 1
summary-stuck               run     -                 --summary --temperature 1.8 --sweeps 300 --jobs 1
summary-first-start         run     -                 --summary --first-start 2 --starts 2 --temperature 2.8 --sweeps 600 --every 7 --jobs 2
scan-list-jobs1             run     -                 --summary --temperature 2.0,2.4,3.0 --start auto --sweeps 500 --starts 2 --jobs 1
scan-list-jobs3             run     -                 --summary --temperature 2.0,2.4,3.0 --start auto --sweeps 500 --starts 2 --jobs 3
scan-ranges-jobs3           run     -                 --summary --temperature 2.2:2.6:0.2,3:4:0.5 --discard auto --sweeps 300 --jobs 3
chains-rows-jobs1           run     -                 --sweeps 300 --starts 4 --every 100 --chains all.chains --jobs 1
chains-rows-jobs3           run     -                 --sweeps 300 --starts 4 --every 100 --chains all.chains --jobs 3
chains-summary              run     -                 --summary --discard auto --sweeps 300 --starts 2 --chains all.chains --jobs 2
summary-four-starts         run     -                 --summary --sweeps 300 --starts 4 --jobs 3
merge-two-pieces            run     two_pieces        --merge 2.chains 1.chains
merge-cut-short             run     cut_piece         --merge 1.chains cut.chains
merge-gap                   run     pieces_with_gap   --merge 1.chains 3.chains
frames-every-jobs1          run     -                 --sweeps 60 --starts 2 --frames f --frame-every 20 --cell 2 --jobs 1
frames-every-jobs3          run     -                 --sweeps 60 --starts 2 --frames f --frame-every 20 --cell 2 --jobs 3
frames-per-decade-jobs1     run     -                 --temperature 1.8 --sweeps 200 --starts 2 --frames deep/f --frames-per-decade 3 --jobs 1
frames-per-decade-jobs3     run     -                 --temperature 1.8 --sweeps 200 --starts 2 --frames deep/f --frames-per-decade 3 --jobs 3
frames-replace              run     earlier_frames    --sweeps 20 --frames f --frame-every 10 --frames-replace --jobs 2
frames-earlier-refused      run     earlier_frames    --sweeps 20 --frames f --frame-every 10 --jobs 2
frames-and-snapshot         run     -                 --sweeps 30 --starts 2 --frames f --frame-every 15 --snapshot f/end.png --jobs 2
snapshot-png-cell           run     -                 --sweeps 50 --snapshot x.png --cell 3 --jobs 1
snapshot-pbm-jobs3          run     -                 --sweeps 50 --starts 3 --snapshot x.pbm --cell 2 --jobs 3
snapshot-ppm-name           run     -                 --sweeps 50 --snapshot x.ppm --jobs 1
snapshot-upper-case-png     run     -                 --sweeps 50 --snapshot X.PNG --cell 16 --jobs 1
snapshot-replaces-file      run     old_snapshot      --sweeps 10 --snapshot x.pbm --jobs 1
bad-sweeps                  run     -                 --sweeps -1
bad-temperature             run     -                 --temperature nan
bad-option                  run     -                 --bogus 3
bad-missing-value           run     -                 --seed
bad-frame-every-alone       run     -                 --frame-every 5
bad-repeating-starts        run     -                 --sweeps 1365 --starts 2
bad-scan-with-rows          run     -                 --temperature 2.0,3.0
bad-snapshot-folder         run     snapshot_folder   --sweeps 10 --snapshot x.png
bad-merge-with-option       run     two_pieces        --merge 1.chains 2.chains --sweeps 300
help                        run     -                 --help
full-rows                   full    -                 --sweeps 20 --jobs 1
full-summary                full    -                 --summary --sweeps 20 --starts 2 --jobs 2
long-rows                   run     -                 --sweeps 2000 --starts 3 --snapshot end.png --jobs 3
term-jobs1                  term=long-rows   -        --sweeps 2000 --starts 3 --snapshot end.png --jobs 1
term-jobs3                  term=long-rows   -        --sweeps 2000 --starts 3 --snapshot end.png --jobs 3
reader-gone-jobs1           head=5  -                 --sweeps 2000 --starts 3 --snapshot end.png --jobs 1
reader-gone-jobs3           head=5  -                 --sweeps 2000 --starts 3 --snapshot end.png --jobs 3
failing-worker-jobs1        run     frame_as_folder   --sweeps 20 --starts 3 --frames f --frame-every 10 --jobs 1
failing-worker-jobs3        ignore=f/start-0003-*  frame_as_folder  --sweeps 20 --starts 3 --frames f --frame-every 10 --jobs 3
'

# Pairs of outputs that must be the same bytes: a merge of pieces and the
# one run of all their Starts.
readonly same_pairs='
merge-two-pieces/stdout  summary-four-starts/stdout
merge-two-pieces/stderr  summary-four-starts/stderr
'

# The setups, each run in the case's empty folder.
two_pieces() {
    "$bin" --sweeps 300 --starts 2 --chains 1.chains --jobs 1 >rows-1.csv
    "$bin" --sweeps 300 --first-start 3 --starts 2 --chains 2.chains --jobs 2 >rows-2.csv
}
cut_piece() {
    "$bin" --sweeps 300 --starts 2 --chains 1.chains --jobs 1 >/dev/null
    "$bin" --sweeps 300 --first-start 3 --starts 2 --chains 2.chains --jobs 1 >/dev/null
    head -c 100 2.chains >cut.chains
    rm 2.chains
}
pieces_with_gap() {
    "$bin" --sweeps 300 --starts 2 --chains 1.chains --jobs 1 >/dev/null
    "$bin" --sweeps 300 --first-start 5 --starts 2 --chains 3.chains --jobs 1 >/dev/null
}
earlier_frames() {
    "$bin" --sweeps 30 --frames f --frame-every 7 --jobs 1 >/dev/null
    echo "not a frame" >f/notes.txt
}
old_snapshot() {
    echo "an earlier snapshot" >x.pbm
}
snapshot_folder() {
    mkdir x.png
}
# Start 2's first frame cannot be written: its worker fails.
frame_as_folder() {
    mkdir -p f/start-0002-pass-000000.png
}

die() {
    echo "same_outputs.sh: $*" >&2
    exit 2
}

sha() {
    sha256sum "$1" | cut -d ' ' -f 1
}

# run_case NAME HOW SETUP ARGUMENT...: runs one case in $out/NAME and
# appends its lines to the manifest.
run_case() {
    local name=$1 how=$2 setup=$3
    shift 3
    local dir=$out/$name
    local work=$dir/work
    mkdir -p "$work"
    if [ "$setup" != - ]; then
        (cd "$work" && "$setup") || die "$name: setup $setup failed"
    fi
    local status=0 stdout_line
    case $how in
        run | ignore=*)
            (cd "$work" && exec "$bin" "$@" </dev/null >"$dir/stdout" 2>"$dir/stderr") || status=$?
            stdout_line=$(sha "$dir/stdout")
            ;;
        full)
            (cd "$work" && exec "$bin" "$@" </dev/null >/dev/full 2>"$dir/stderr") || status=$?
            stdout_line=/dev/full
            ;;
        term=*)
            stop_after_first_row "$dir" "$@" || status=$?
            stdout_line=$(prefix_of "$dir/stdout" "$out/${how#term=}/stdout")
            ;;
        head=*)
            {
                (cd "$work" && exec "$bin" "$@" </dev/null 2>"$dir/stderr") | head -n "${how#head=}" >"$dir/stdout"
                status=${PIPESTATUS[0]}
            } || true
            stdout_line=$(sha "$dir/stdout")
            ;;
        *) die "$name: unknown way to run: $how" ;;
    esac
    {
        echo "$name arguments $how $setup $*"
        echo "$name status $status"
        echo "$name stdout $stdout_line"
        echo "$name stderr $(sha "$dir/stderr")"
        left_in "$work" "${how#ignore=}" | sed "s|^|$name |"
    } >>"$out/$manifest_name"
}

# The folders and files (with their sums) under $1, sorted, leaving out
# the paths that match the glob $2.
left_in() {
    local path
    (cd "$1" && find . -mindepth 1 -printf '%P\n') | LC_ALL=C sort | while read -r path; do
        # shellcheck disable=SC2053   # $2 is a glob
        [[ $path == $2 ]] && continue
        if [ -d "$1/$path" ]; then
            echo "folder $path"
        elif [ -f "$1/$path" ]; then
            echo "file $path $(sha "$1/$path")"
        else
            echo "other $path"
        fi
    done
}

# Runs BIN in $1/work with stdout into a pipe that is copied to $1/stdout,
# sends SIGTERM once the header and a row are there, and returns BIN's
# status. The status comes from a wait on BIN alone, in the subshell: bash's
# wait on a background pipeline may give its last command's status instead
# of pipefail's when the pipeline has already ended.
stop_after_first_row() {
    local dir=$1
    shift
    : >"$dir/stdout"
    (
        cd "$dir/work"
        "$bin" "$@" </dev/null 2>"$dir/stderr" &
        echo $! >"$dir/pid"
        status=0
        wait $! || status=$?
        echo $status >"$dir/status"
    ) | cat >"$dir/stdout" &
    local run=$! polls=0
    while [ "$(wc -l <"$dir/stdout")" -lt 2 ] && kill -0 "$run" 2>/dev/null &&
        [ $polls -lt $first_row_polls ]; do
        sleep $poll_seconds
        polls=$((polls + 1))
    done
    [ -s "$dir/pid" ] && kill -TERM "$(cat "$dir/pid")" 2>/dev/null
    wait "$run" || true
    local status
    status=$(cat "$dir/status")
    rm -f "$dir/pid" "$dir/status"
    return "$status"
}

# prefix-ok when the file $1 is a beginning of the file $2 that ends at a
# line end, not-a-prefix otherwise.
prefix_of() {
    local size
    size=$(stat -c %s "$1")
    if [ "$size" -gt 0 ] && [ -z "$(tail -c 1 "$1")" ] && cmp -s -n "$size" "$1" "$2"; then
        echo prefix-ok
    else
        echo not-a-prefix
    fi
}

# record BIN OUTDIR
record() {
    out=$1
    if [ -e "$out" ] && [ -n "$(ls -A "$out")" ]; then
        die "$out is not empty"
    fi
    mkdir -p "$out"
    out=$(realpath "$out")
    : >"$out/$manifest_name"
    local name how setup arguments
    local -a argv
    while read -r name how setup arguments; do
        [ -n "$name" ] || continue
        read -ra argv <<<"$arguments"
        run_case "$name" "$how" "$setup" "${argv[@]}"
    done <<<"$cases"
    local first second verdict
    while read -r first second; do
        [ -n "$first" ] || continue
        verdict=same
        cmp -s "$out/$first" "$out/$second" || verdict=differ
        echo "check $first $second $verdict" >>"$out/$manifest_name"
    done <<<"$same_pairs"
}

# compare BIN EXPECTED_MANIFEST
compare() {
    local expected=$1
    [ -f "$expected" ] || die "no manifest $expected"
    expected=$(realpath "$expected")
    local new
    new=$(mktemp -d "${TMPDIR:-/tmp}/same-outputs.XXXXXX")
    record "$new"
    if cmp -s "$expected" "$new/$manifest_name"; then
        echo "same outputs: $(grep -c ' status ' "$expected") cases"
        rm -rf "$new"
        return 0
    fi
    local differences=$new/differences.txt
    diff "$expected" "$new/$manifest_name" >"$differences" || true
    local name stream expected_raw
    while read -r name; do
        echo "differs: $name"
        grep "^[<>] $name " "$differences" | sed 's/^/    /'
        for stream in stdout stderr; do
            expected_raw=$(dirname "$expected")/$name/$stream
            if [ -f "$expected_raw" ] && [ -f "$new/$name/$stream" ] &&
                ! cmp -s "$expected_raw" "$new/$name/$stream"; then
                echo "    first differing lines of $stream:"
                { diff "$expected_raw" "$new/$name/$stream" || true; } | head -n $shown_lines | sed 's/^/      /'
            fi
        done
    done < <(sed -n 's/^[<>] //p' "$differences" | awk '!seen[$1]++ { print $1 }')
    echo "the new outputs are in $new"
    return 1
}

main() {
    [ $# -eq 3 ] || die "$usage"
    [ -x "$2" ] || die "$2 is not a program"
    bin=$(realpath "$2")
    case $1 in
        record) record "$3" ;;
        compare) compare "$3" ;;
        *) die "$usage" ;;
    esac
}

# On one line, so that bash has read the whole script before it runs any of
# it: a script changed under a running check would otherwise go on with the
# new text.
main "$@"; exit
