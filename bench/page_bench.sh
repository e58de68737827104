#!/usr/bin/env bash
# The browser page's sweeps against ising-batch's, side by side on this
# machine: the page (web/build's index.html, opened from disk in headless
# Chromium) makes ?rows=N, ising-batch --sweeps N --every 1 the same rows,
# once with the best kernel and once with the plain one (which the page
# runs). Each time is taken less the same program's time for no sweeps (a
# browser's start-up, a process's), interleaved, and the medians compared.
#
# usage: bench/page_bench.sh PAGE ISING_BATCH [SWEEPS [REPETITIONS]]
set -euo pipefail

page=$(realpath "$1") batch=$2 sweeps=${3:-3000} repetitions=${4:-5}
work=$(mktemp -d /tmp/ising-page-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

chromium=$(command -v chromium) || { echo "no chromium on PATH (Debian package chromium)" >&2; exit 1; }
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
    --disable-sync)
# Chromium's sandbox cannot run as root; as any other user it stays on.
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)

seconds() {   # seconds COMMAND...: wall time of one run, output discarded
    local began ended
    began=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    ended=$(date +%s.%N)
    awk -v a="$began" -v b="$ended" 'BEGIN { printf "%.4f\n", b - a }'
}
in_page() {
    "$chromium" "${flags[@]}" --user-data-dir="$(mktemp -d "$work/profile.XXXXXX")" \
        --virtual-time-budget=3600000 --dump-dom "file://$page?rows=$1"
}
native() { "$batch" --sweeps "$1" --every 1 --jobs 1; }
plain() { ISING_SWEEP_KERNEL=portable "$batch" --sweeps "$1" --every 1 --jobs 1; }

for _ in $(seq "$repetitions"); do
    for way in in_page native plain; do
        full=$(seconds "$way" "$sweeps")
        empty=$(seconds "$way" 0)
        awk -v f="$full" -v e="$empty" 'BEGIN { printf "%.4f\n", f - e }' >>"$work/$way"
    done
done
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
page_s=$(median "$work/in_page") native_s=$(median "$work/native") plain_s=$(median "$work/plain")
awk -v p="$page_s" -v n="$native_s" -v q="$plain_s" -v s="$sweeps" 'BEGIN {
    per = 1e9 / (s * 62500)
    printf "%d sweeps, a row each (medians of the times less the start-up):\n", s
    printf "  page in Chromium      %7.3f s  %5.1f ns an attempt\n", p, p * per
    printf "  ising-batch           %7.3f s  %5.1f ns an attempt  (page / ising-batch: %.2f)\n", n, n * per, p / n
    printf "  ising-batch, plain    %7.3f s  %5.1f ns an attempt  (page / plain kernel: %.2f)\n", q, q * per, p / q
}'
