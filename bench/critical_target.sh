#!/usr/bin/env bash
# The critical point's target, by hand (tens of minutes; not a test): one
# ising-batch --critical run of the README's command on JOBS workers, its
# wall time, and whether Tc is within 0.002 of the exact value and gamma/nu
# within 3 % of 7/4, each also within 3 of its errors. The target is 30
# minutes on 15 cores; on fewer the time scales as 15 / JOBS (the run is
# hundreds of pieces, so the workers finish together).
#
# usage: bench/critical_target.sh ISING_BATCH [JOBS] [OUT_DIR]
set -euo pipefail
batch=${1:?usage: critical_target.sh ISING_BATCH [JOBS] [OUT_DIR]}
jobs=${2:-15}
out=${3:-.}
options=(--critical --size 16,24,32,48,64,96,128 --update wolff --sweeps 100000 --starts 60 --temperature 2.269 --start hot)
began=$(date +%s.%N)
"$batch" "${options[@]}" --jobs "$jobs" --curves "$out/critical-target-curves.csv" >"$out/critical-target.csv"
ended=$(date +%s.%N)
cat "$out/critical-target.csv"
awk -F, -v began="$began" -v ended="$ended" -v jobs="$jobs" '
    $1 == "tc" { tc = $2; tce = $3; tcx = $6 }
    $1 == "gamma_over_nu" { g = $2; ge = $3; gx = $6 }
    function abs(x) { return x < 0 ? -x : x }
    END {
        minutes = (ended - began) / 60
        printf "wall time %.1f min on %d workers: %.1f min scaled to 15\n", minutes, jobs, minutes * jobs / 15
        okTc = abs(tc - tcx) <= 0.002 && abs(tc - tcx) <= 3 * tce
        okG = abs(g - gx) <= 0.03 * gx && abs(g - gx) <= 3 * ge
        printf "Tc %s (within 0.002 and 3 errors of %s): %s\n", tc, tcx, okTc ? "met" : "MISSED"
        printf "gamma/nu %s (within 3 %% and 3 errors of %s): %s\n", g, gx, okG ? "met" : "MISSED"
        printf "30 minutes on 15 cores: %s\n", minutes * jobs / 15 <= 30 ? "met" : "MISSED"
        exit !(okTc && okG)
    }' "$out/critical-target.csv"
