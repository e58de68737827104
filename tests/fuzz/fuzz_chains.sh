#!/usr/bin/env bash
# Runs the chains file's fuzz target (ChainsFileFuzz.cpp) with libFuzzer for
# a bounded time, from a seed corpus of real chains files: the kept cases in
# chains-cases/ and fresh ones that ising-batch writes now, with settings of
# every kind. An input that makes the target fail is kept in chains-cases/
# (so that every build's ChainsFileFuzzCases replays it from then on) and
# fails this script.
#
#   tests/fuzz/fuzz_chains.sh [SECONDS [ISING_BATCH]]
#
# SECONDS defaults to 60; ISING_BATCH is the program that writes the fresh
# seeds (default: the one built here). Builds in build-fuzz/
# (ISING_FUZZ_BUILD to change) with clang.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
case $seconds in '' | *[!0-9]*) echo "fuzz_chains.sh: SECONDS must be a whole number" >&2; exit 2 ;; esac

scripts/ensure-packages cmake make clang libclang-rt-14-dev libkissfft-dev libpng-dev zlib1g-dev libgtest-dev
build=$(realpath -m "${ISING_FUZZ_BUILD:-build-fuzz}")
cases=$PWD/tests/fuzz/chains-cases
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DISING_FUZZ=ON -DISING_WINDOW=OFF \
    -DISING_BENCHMARKS=OFF -DISING_WERROR=ON >/dev/null
targets=(chains_fuzz)
[ $# -ge 2 ] || targets+=(ising-batch)
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
batch=${2:-$build/batch/ising-batch}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/found"
# Fresh seeds: this version's files, hot and cold, later pieces, one sweep
# (no error estimates), extreme temperatures, many Starts.
seed=0
for settings in "--sweeps 20 --starts 2" "--sweeps 30 --start cold --temperature 1.5 --first-start 5" \
    "--sweeps 1 --discard 0" "--sweeps 2 --temperature 1e-3 --seed 77" "--sweeps 5 --temperature 1e6" \
    "--sweeps 40 --discard auto" \
    "--sweeps 4 --starts 40 --first-start 4000 --jobs 2"; do
    # shellcheck disable=SC2086 # the settings are words
    "$batch" $settings --chains "$work/corpus/fresh-$seed.chains" >/dev/null
    seed=$((seed + 1))
done
# Scans' files: sides and temperatures, a field scan, a share of each.
for settings in "--size 8,5 --temperature 2,3 --sweeps 6 --starts 2 --start auto" \
    "--size 6 --field -0.5,0.5 --sweeps 5 --discard auto" \
    "--size 8,5 --temperature 2,3 --sweeps 6 --starts 3 --piece 1/4" \
    "--size 4 --temperature 1.5,2.5 --update wolff --sweeps 4 --starts 2 --piece 0/3"; do
    # shellcheck disable=SC2086 # the settings are words
    "$batch" --summary $settings --chains "$work/corpus/fresh-$seed.chains" >/dev/null 2>&1
    seed=$((seed + 1))
done

echo "=== fuzzing the chains file's reader for $seconds s ==="
status=0
"$build/tests/fuzz/chains_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$work/found/" "$work/corpus" "$cases" 2>"$work/fuzz.log" || status=$?
grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::new_units_added)' "$work/fuzz.log" || true
found=("$work"/found/*)
if [ $status -ne 0 ] || [ -e "${found[0]}" ]; then
    tail -n 60 "$work/fuzz.log" >&2
    for input in "${found[@]}"; do
        [ -e "$input" ] || continue
        kept=$cases/$(basename "$input")
        cp "$input" "$kept"
        echo "kept as a test case: $kept (commit it with the fix)" >&2
    done
    echo "the chains file's fuzz target failed" >&2
    exit 1
fi
echo "no failure in $seconds s"
