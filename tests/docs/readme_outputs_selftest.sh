#!/usr/bin/env bash
# readme_outputs.py against a made-up README: a block whose output is right
# passes, a number changed in it or a line too many fails and names the
# block's line, and --record makes the README right again while keeping the
# marks for what the block leaves out.
#
#   readme_outputs_selftest.sh BIN SOURCE_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: readme_outputs_selftest.sh BIN SOURCE_DIR" >&2; exit 2; }
batch=$1
check=$2/tests/docs/readme_outputs.py
work=$(mktemp -d /tmp/readme-outputs-selftest.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

rows=$("$batch" --sweeps 20 --every 10 --size 16)
second=$(sed -n 2p <<<"$rows")
{
    echo "Some text."
    echo
    echo "    \$ ising-batch --sweeps 20 --every 10 --size 16"
    sed 's/^/    /' <<<"$rows"
    echo
    echo "More text."
    echo
    echo "    \$ ising-batch --sweeps 20 --every 10 --size 16"
    sed -n 1p <<<"$rows" | sed 's/^/    /'
    echo "    ${second%%,*},..."
    echo "    ..."
    echo
} >"$work/good.md"
"$check" "$batch" "$work/good.md" >/dev/null 2>&1 || fail "a right README is refused"

# Each case: a sed edit that breaks the first block, what the message names.
cases=(
    "5s/,[-0-9.]*\$/,0.5/|bad.md:3:"
    "6a\\    1,30,0,0,0,0,0,0|bad.md:3:"
    "14s/^    \.\.\.\$/    2,.../|bad.md:11:"
)
for c in "${cases[@]}"; do
    edit=${c%%|*} names=${c#*|}
    sed "$edit" "$work/good.md" >"$work/bad.md"
    if cmp -s "$work/bad.md" "$work/good.md"; then
        fail "case $edit changed nothing"
        continue
    fi
    if "$check" "$batch" "$work/bad.md" >/dev/null 2>"$work/err"; then
        fail "case $edit: a wrong block passes"
    elif ! grep -q "^FAILED: $names" "$work/err"; then
        fail "case $edit: the message does not name $names: $(head -n 1 "$work/err")"
    fi
    "$check" "$batch" "$work/bad.md" --record >/dev/null 2>&1 || true
    "$check" "$batch" "$work/bad.md" >/dev/null 2>&1 || fail "case $edit: --record left the README wrong"
done
# Recorded, a block keeps its marks.
sed "5s/,[-0-9.]*\$/,1/; 13s/^    1,/    9,/" "$work/good.md" >"$work/marks.md"
"$check" "$batch" "$work/marks.md" --record >/dev/null
cmp -s "$work/marks.md" "$work/good.md" || fail "--record did not give back the right README: $(diff "$work/good.md" "$work/marks.md" | head -n 4)"
[ "$failures" -eq 0 ] && echo "readme_outputs.py: every case ok"
exit $((failures > 0))
