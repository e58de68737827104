#!/usr/bin/env bash
# The statistics library against pymbar and emcee on the same series
# (compare_autocorrelation.py). Installs Debian's packages of them first.
# usage: compare_autocorrelation.sh ENSURE_PACKAGES SERIES_TAU ISING_BATCH
set -euo pipefail
"$1" python3 python3-numpy python3-pymbar python3-emcee
exec /usr/bin/python3 "$(dirname "$0")/compare_autocorrelation.py" "$2" "$3"
