#!/usr/bin/python3
"""Compares the program's integrated autocorrelation time and equilibration
cut with those of well-kept implementations on the same series: pymbar's
timeseries (statistical inefficiency g = 1 + 2 sum rho, and Chodera's
equilibration detection) and emcee's autocorr.integrated_time (Sokal's
automatic window; it too reports 1 + 2 sum rho). Both of their times are
2 tau in the program's convention (tau = 1/2 + sum rho).

usage: compare_autocorrelation.py SERIES_TAU ISING_BATCH
"""
import subprocess
import sys

import emcee
import numpy as np
from pymbar import timeseries

series_tau, ising_batch = sys.argv[1], sys.argv[2]
failures = 0


def ours(x):
    text = "\n".join(repr(float(v)) for v in x) + "\n"
    out = subprocess.run([series_tau], input=text, capture_output=True, text=True, check=True).stdout.split()
    return float(out[0]), float(out[1]), int(out[2]), int(out[3])


def check(name, ok, message):
    global failures
    print(("ok   " if ok else "FAIL ") + name + ": " + message)
    if not ok:
        failures += 1


def ar1(n, rho, seed):
    rng = np.random.default_rng(seed)
    noise = rng.standard_normal(n) * np.sqrt(1 - rho * rho)
    x = np.empty(n)
    x[0] = rng.standard_normal()
    for i in range(1, n):
        x[i] = rho * x[i - 1] + noise[i]
    return x


# Series: AR(1) with known tau = (1 + rho) / (2 (1 - rho)), and the energy
# per spin of the program's own run at T = 2.4 (20000 sweeps after 2000).
rows = subprocess.run([ising_batch, "--sweeps", "22000", "--jobs", "1"], capture_output=True, text=True,
                      check=True).stdout.splitlines()[1:]
energy = np.array([float(r.split(",")[6]) for r in rows[2001:]])
cases = [("AR(1) rho 0.9", ar1(100000, 0.9, 1)), ("AR(1) rho 0.98", ar1(200000, 0.98, 2)),
         ("ising-batch energy at T = 2.4", energy)]
for name, x in cases:
    tau, tau_error, window, _ = ours(x)
    g = timeseries.statisticalInefficiency(x)
    t_emcee = float(emcee.autocorr.integrated_time(x, c=6, quiet=True)[0])
    # Each is one estimate of the same tau from the same data with a
    # different cut of the sum: they must agree within tau's own error
    # (plus 3 % for the different windows).
    allowed = 2.0 * tau_error + 0.03 * tau
    check(name + ", pymbar", abs(g / 2 - tau) < allowed,
          "tau %.3f +- %.3f (window %d), pymbar g / 2 = %.3f" % (tau, tau_error, window, g / 2))
    check(name + ", emcee", abs(t_emcee / 2 - tau) < allowed,
          "tau %.3f +- %.3f, emcee integrated_time / 2 = %.3f" % (tau, tau_error, t_emcee / 2))

# Equilibration: an AR(1) series (tau 9.5) starting 20 standard deviations
# off and relaxing with time constant 300; both cuts must remove nearly all
# of the start (what is left shifts the mean by less than half its error;
# no cut would leave 7 errors) and keep most of the series, and agree.
n = 40000
x = ar1(n, 0.9, 3) + 20.0 * np.exp(-np.arange(n) / 300.0)
_, _, _, cut = ours(x)
t0, g, neff = timeseries.detectEquilibration(x, fast=True, nskip=10)
for who, c in (("program", cut), ("pymbar", t0)):
    kept = x[c:]
    bias = 20.0 * np.exp(-np.arange(c, n) / 300.0).mean()
    error = np.sqrt(2 * 9.5 / len(kept))
    check("equilibration cut, " + who, bias < 0.5 * error and c < n / 4,
          "cut %d (pymbar %d): left-over start %.2g against the error %.2g" % (c, t0, bias, error))
check("equilibration cuts agree", abs(cut - t0) < n / 20, "program %d, pymbar %d" % (cut, t0))

print("%d passed, %d failed" % (3 * len(cases) + 3 - failures, failures))
sys.exit(1 if failures else 0)
