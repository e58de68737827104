#!/usr/bin/env bash
# Independent samples of |m| a second at Tc, by update rule and lattice side:
# 1 / (2 tau t), tau the integrated autocorrelation time of |m| in sweeps
# (the summary's, of one Start) and t the seconds a sweep takes on
# one core (each Start in a worker of its own, the run's wall time over its
# sweeps, analysis included). Near Tc the heat-bath's own tau from a run of
# this length falls short of its slow mode; the floor the summary holds it to
# (critical slowing down, 2 xi^z) is shown beside it, and the samples a
# second are given for the larger of the two.
#
# usage: bench/independent_samples.sh ISING_BATCH [SIDES]   (run by hand; minutes)
set -euo pipefail
batch=${1:?usage: independent_samples.sh ISING_BATCH [SIDES]}
sides=${2:-64 128 250}
tc=2.269185314213022
starts=1   # one Start a run: tau as a single chain gives it
printf '%-14s %5s %8s %10s %10s %12s %14s\n' rule side sweeps "tau |m|" "tau e" "ms/sweep" "samples/s"
for side in $sides; do
    for rule in heat-bath wolff swendsen-wang; do
        case $rule in heat-bath) sweeps=40000 ;; *) sweeps=4000 ;; esac
        began=$(date +%s.%N)
        table=$("$batch" --summary --size "$side" --update "$rule" --temperature "$tc" --start cold \
            --sweeps "$sweeps" --starts "$starts" --jobs "$starts" 2>/dev/null)
        ended=$(date +%s.%N)
        tau_m=$(awk -F, '$1 == "abs_magnetisation" { print $4 }' <<<"$table")
        tau_e=$(awk -F, '$1 == "energy" { print $4 }' <<<"$table")
        awk -v rule="$rule" -v side="$side" -v sweeps="$sweeps" -v tm="${tau_m:-nan}" -v te="${tau_e:-nan}" \
            -v began="$began" -v ended="$ended" -v tc="$tc" 'BEGIN {
            seconds = (ended - began) / sweeps
            tau = (tm == "nan" ? 0 : tm + 0)   # no tau where the run is too short for one
            if (tm == "nan") tm = "-"
            if (rule == "heat-bath") {   # the floor: 2 min(xi, side / 4)^2.1665, xi infinite at Tc
                floor = 2 * (side / 4) ^ 2.1665
                if (floor > tau) tau = floor
                tm = tm " (" sprintf("%.0f", floor) ")"
            }
            printf "%-14s %5d %8d %10s %10s %12.3f %14.1f\n", rule, side, sweeps, tm, te, 1000 * seconds, 1 / (2 * tau * seconds)
        }'
    done
done
