#!/usr/bin/env bash
# The README's figures are drawn from the tables and snapshots kept in docs/
# (scripts/make-figures); this runs the same command lines again
# (scripts/figure-tables) with the ising-batch of this build and compares
# the outputs byte for byte, so that a change to what ising-batch prints
# for them cannot leave the committed figures behind.
#
#   figures_data_test.sh BIN SOURCE_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: figures_data_test.sh BIN SOURCE_DIR" >&2; exit 2; }
batch=$1
source_dir=$2
work=$(mktemp -d /tmp/figures-data.XXXXXX)
trap 'rm -rf "$work"' EXIT

# shellcheck source=../../scripts/figure-tables
. "$source_dir/scripts/figure-tables"
figure_tables "$batch" "$work"
status=0
count=0
for made in "$work"/*; do
    name=$(basename "$made")
    count=$((count + 1))
    if ! cmp -s "$made" "$source_dir/docs/$name"; then
        echo "docs/$name is not what scripts/figure-tables makes now; run scripts/make-figures" >&2
        diff <(head -c 2000 "$source_dir/docs/$name" 2>/dev/null || true) <(head -c 2000 "$made") | head -n 8 >&2 || true
        status=1
    fi
done
# The three tables of the scan, the two of the critical run and the strip's snapshots.
expected=$((5 + ${#strip[@]}))
[ "$count" -eq "$expected" ] || { echo "figure_tables made $count files, not $expected" >&2; status=1; }
exit $status
