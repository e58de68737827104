#!/usr/bin/env python3
"""The page as a class uses it, in headless Chromium (devtools.py): paused
at the start and stepped sweep by sweep, its readouts are the rows' numbers;
its downloads are ising-batch's rows byte for byte and its snapshot pixel for
pixel; the temperature slider moved mid-run takes effect at the next sweep,
in the readouts, the later rows, the log and the means gathered at the new
temperature; a speed of n sweeps a frame draws after every n-th sweep; a bad
value gets a message in plain words.

usage: page_classroom.py PAGE ISING_BATCH
"""

import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile

from devtools import Browser, Checks

WIDTH, HEIGHT = 1340, 684
SITES = 62500
SETTLE_SWEEPS = 200       # PageRun.h
RUN_SECONDS = 120         # the longest wait for the page to reach a sweep
DOWNLOAD_SECONDS = 30
NEW_TEMPERATURE = "3.5"
SPEED = 5


def batch(ising_batch, *options):
    return subprocess.run([ising_batch, *options], check=True, capture_output=True, timeout=120).stdout


def exact_energy(ising_batch, temperature):
    summary = batch(ising_batch, "--summary", "--sweeps", "10", "--temperature", temperature).decode()
    for row in csv.DictReader(io.StringIO(summary)):
        if row["observable"] == "energy":
            return float(row["exact"])
    raise SystemExit("FAILED: no energy row in ising-batch --summary")


def same_pixels(first, second):
    """ImageMagick's count of differing pixels is 0 (and the sizes agree)."""
    result = subprocess.run(["compare", "-metric", "AE", first, second, "null:"], capture_output=True, text=True,
                            timeout=60)
    return result.returncode == 0 and result.stderr.strip() == "0"


class Page:
    def __init__(self, browser, url, downloads):
        self.browser = browser
        self.downloads = downloads
        browser.open(url, downloads=downloads)

    def state(self):
        return self.browser.evaluate("document.body.dataset.state")

    def readout(self, name):
        """The readout's number in full, as the page keeps it beside its text."""
        return self.browser.evaluate(f"document.getElementById('readout-{name}').dataset.value")

    def readout_text(self, name):
        return self.browser.evaluate(f"document.getElementById('readout-{name}').textContent")

    def sweep(self):
        value = self.readout("sweep")
        return int(value) if value else -1

    def wait_state(self, state):
        self.browser.wait_for(f"document.body.dataset.state == {json.dumps(state)}", RUN_SECONDS,
                              f"the page to be {state}")

    def wait_sweep(self, least):
        self.browser.wait_for(f"Number(document.getElementById('readout-sweep').dataset.value) >= {least}",
                              RUN_SECONDS, f"sweep {least}")

    def pause(self):
        """Pauses the running run and waits until the page shows it."""
        self.browser.click("StopContinue")
        self.wait_state("paused")

    def download(self, button):
        self.browser.click(button)
        return self.browser.wait_for_download(self.downloads, DOWNLOAD_SECONDS)

    def log(self):
        return self.browser.evaluate("document.getElementById('log').innerText").splitlines()


def data_rows(text):
    return text.decode().splitlines()[1:]


def stepped_then_paused(browser, page_url, ising_batch, work, check):
    """Start, paused during its start pause, five Steps, then run and pause:
    the readouts and downloads against ising-batch."""
    page = Page(browser, page_url, os.path.join(work, "downloads-1"))
    browser.click("Start")
    page.wait_state("starting")
    check("during the start pause the page says so", page.state() == "starting")
    browser.click("StopContinue")   # waits for the pause's end, then pauses the run at its start
    page.wait_state("paused")
    check("paused at the start: sweep 0 shown, the button reads Continue",
          page.sweep() == 0 and browser.evaluate("document.getElementById('StopContinue').textContent") == "Continue")
    for _ in range(5):
        browser.click("Step")
    browser.wait_for("document.getElementById('readout-sweep').dataset.value == '5'", RUN_SECONDS, "five steps")
    page.wait_state("paused")
    rows = data_rows(batch(ising_batch, "--sweeps", "5", "--every", "1"))
    fields = rows[5].split(",")
    check("five Steps make five sweeps and stay paused", page.sweep() == 5 and page.state() == "paused")
    check(f"the readouts are row 5's numbers (energy {page.readout_text('energy')}, magnetisation "
          f"{page.readout_text('magnetisation')})",
          page.readout_text("energy") == fields[6] and page.readout_text("magnetisation") == fields[7])
    check(f"the acceptance is row 5's accepted flips per attempt ({page.readout('acceptance')})",
          float(page.readout("acceptance")) == int(fields[4]) / SITES)
    exact = exact_energy(ising_batch, "2.4")
    check(f"the exact energy is ising-batch's for T = 2.4 ({page.readout('exact')} against {exact})",
          abs(float(page.readout("exact")) - exact) < 1e-9 and page.readout("temperature") == "2.4")

    browser.click("StopContinue")
    page.wait_state("running")
    page.wait_sweep(300)
    page.pause()
    sweeps = page.sweep()
    expected = batch(ising_batch, "--sweeps", str(sweeps), "--every", "1")
    with open(page.download("DownloadRows"), "rb") as file:
        downloaded = file.read()
    check(f"paused at sweep {sweeps}, the rows downloaded are ising-batch --sweeps {sweeps} --every 1's, byte for byte",
          downloaded == expected)
    picture = page.download("DownloadPicture")
    snapshot = os.path.join(work, "snapshot.png")
    batch(ising_batch, "--sweeps", str(sweeps), "--cell", "4", "--snapshot", snapshot)
    check(f"the picture downloaded is ising-batch --sweeps {sweeps} --cell 4 --snapshot's, pixel for pixel",
          same_pixels(picture, snapshot))
    check("the downloads are named by Start and sweep",
          os.path.basename(picture) == f"ising-start-1-sweep-{sweeps}.png")


def slider_mid_run(browser, page_url, ising_batch, work, check):
    """The slider moved from 2.4 to 3.5 while the run runs."""
    page = Page(browser, page_url + "?run", os.path.join(work, "downloads-2"))
    page.wait_state("running")
    page.wait_sweep(100)
    browser.evaluate(f"""(function () {{
        var slider = document.getElementById('temperature-slider');
        slider.value = {json.dumps(NEW_TEMPERATURE)};
        slider.dispatchEvent(new Event('input'));
        slider.dispatchEvent(new Event('change'));
    }})()""")
    line = browser.wait_for(f"[...document.getElementById('log').childNodes].map(n => n.textContent)"
                            f".find(t => t.endsWith(': T 2.4 -> {NEW_TEMPERATURE}'))", RUN_SECONDS,
                            "the change in the log")
    changed_at = int(line.split(":")[0].split()[1])
    check(f"the log says when the temperature changed ({line})", changed_at >= 100)
    page.wait_sweep(changed_at + SETTLE_SWEEPS + 300)
    page.pause()
    sweeps = page.sweep()
    check(f"the readouts follow: T {page.readout('temperature')}", page.readout("temperature") == NEW_TEMPERATURE)
    exact = exact_energy(ising_batch, NEW_TEMPERATURE)
    check(f"the exact energy follows ({page.readout('exact')} against ising-batch's {exact})",
          abs(float(page.readout("exact")) - exact) < 1e-9)
    check("the caption names the new temperature",
          browser.evaluate("document.querySelector('title').textContent").endswith(f"T={NEW_TEMPERATURE} "))

    with open(page.download("DownloadRows"), "rb") as file:
        rows = data_rows(file.read())
    check(f"{len(rows)} rows downloaded, one a sweep", len(rows) == sweeps + 1)
    before = data_rows(batch(ising_batch, "--sweeps", str(changed_at + 1), "--every", "1"))
    check(f"the rows up to sweep {changed_at} are ising-batch's at T = 2.4, byte for byte",
          rows[:changed_at + 1] == before[:changed_at + 1])
    check(f"sweep {changed_at + 1}, the first after the change, is not made at T = 2.4",
          rows[changed_at + 1] != before[changed_at + 1])
    check(f"... but from the same draws ({rows[changed_at + 1].split(',')[2]})",
          rows[changed_at + 1].split(",")[2] == before[changed_at + 1].split(",")[2])
    settled = [float(row.split(",")[6]) for row in rows[changed_at + SETTLE_SWEEPS + 1:]]
    mean = sum(settled) / len(settled)
    check(f"the later rows' energy is T = {NEW_TEMPERATURE}'s (mean {mean:.6f}, exact {exact:.6f})",
          abs(mean - exact) < 0.005)
    # The page's mean and C at the new temperature, from the same sweeps'
    # energies (the rows' six decimals are exact: E is a multiple of 16e-6).
    variance = sum((e - mean) ** 2 for e in settled) / len(settled)
    heat = SITES * variance / float(NEW_TEMPERATURE) ** 2
    shown_mean, shown_heat = float(page.readout("mean-energy")), float(page.readout("heat"))
    check(f"<E> at T = {NEW_TEMPERATURE} is the mean of the {len(settled)} settled sweeps' energies "
          f"({shown_mean:.9f} against {mean:.9f})", abs(shown_mean - mean) < 1e-9)
    check(f"C at T = {NEW_TEMPERATURE} is N (<e^2> - <e>^2) / T^2 over them ({shown_heat:.9f} against {heat:.9f})",
          abs(shown_heat - heat) < 1e-6 * heat)

    # A bad value while paused: a message in plain words, the run unchanged.
    browser.evaluate("""(function () {
        var field = document.getElementById('temperature');
        field.value = 'hot';
        field.dispatchEvent(new Event('change'));
    })()""")
    message = browser.wait_for("document.getElementById('message').textContent", RUN_SECONDS, "a message")
    check(f"a bad temperature gets plain words ({message})",
          message == "The temperature must be a number above 0, like 2.4.")
    check("... and leaves the temperature in use", page.readout("temperature") == NEW_TEMPERATURE)
    browser.click("Step")
    page.wait_sweep(sweeps + 1)
    check("... and a Step after it still sweeps at the new temperature",
          page.readout("temperature") == NEW_TEMPERATURE and page.state() == "paused")


def speed(browser, page_url, work, check):
    """At SPEED sweeps a frame the page shows the lattice after every
    SPEED-th sweep: whenever the script runs, the sweeps made are a
    multiple of SPEED."""
    page = Page(browser, f"{page_url}?run&speed={SPEED}", os.path.join(work, "downloads-3"))
    page.wait_state("running")
    seen = set()
    for _ in range(40):
        seen.add(page.sweep())
    page.wait_sweep(max(seen) + 50)
    for _ in range(40):
        seen.add(page.sweep())
    check(f"at {SPEED} sweeps a frame the script sees only multiples of {SPEED} ({sorted(seen)[:8]} ...)",
          len(seen) > 2 and all(sweeps % SPEED == 0 for sweeps in seen))


def main():
    page_url = "file://" + os.path.realpath(sys.argv[1])
    ising_batch = sys.argv[2]
    check = Checks()
    work = tempfile.mkdtemp(prefix="ising-web-classroom.")
    try:
        for part in (lambda b: stepped_then_paused(b, page_url, ising_batch, work, check),
                     lambda b: slider_mid_run(b, page_url, ising_batch, work, check),
                     lambda b: speed(b, page_url, work, check)):
            browser = Browser(WIDTH, HEIGHT)
            try:
                part(browser)
            except (TimeoutError, RuntimeError) as problem:
                check(f"the page answered ({problem})", False)
            finally:
                browser.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{check.failures} failed")
    return 0 if check.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
