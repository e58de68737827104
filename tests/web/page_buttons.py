#!/usr/bin/env python3
"""The page's buttons as a visitor clicks them, in headless Chromium driven
through its DevTools protocol (over a pipe): the start picture stands still
for two seconds, a Start during a run begins a fresh one, StopContinue
pauses and resumes, Exit keeps the last picture, and a later Start shows a
fresh start picture and stops again.

usage: page_buttons.py PAGE [SCREENSHOT]
SCREENSHOT: where to keep a photograph of the page mid-run (PNG).
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

# Where the buttons' centres are (page.html: 75 x 25 at left 778).
BUTTONS = {"Start": (815, 44), "StopContinue": (815, 100), "Exit": (815, 156)}
READY_SECONDS = 20


class Browser:
    """Chromium with its DevTools protocol on file descriptors 3 and 4:
    JSON messages, each ended by a zero byte."""

    def __init__(self, profile):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                 "--force-device-scale-factor=1", "--window-size=892,684", "--remote-debugging-pipe",
                 "--user-data-dir=" + profile]
        # Chromium's sandbox cannot run as root; as any other user it stays on.
        if os.getuid() == 0:
            flags.append("--no-sandbox")
        chromium = shutil.which("chromium")
        if chromium is None:
            raise SystemExit("FAILED: no chromium on PATH (Debian package chromium)")

        def on_descriptors_3_and_4():
            read_end, write_end = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self.process = subprocess.Popen([chromium] + flags, preexec_fn=on_descriptors_3_and_4, pass_fds=(),
                                        close_fds=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.next_id = 0
        self.pending = b""
        self.session = None

    def call(self, method, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            answer = self.receive()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]

    def receive(self):
        while b"\0" not in self.pending:
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium ended")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def open(self, url):
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.call("Page.enable")
        # The window's client area, pixel for pixel.
        self.call("Emulation.setDeviceMetricsOverride", width=892, height=684, deviceScaleFactor=1, mobile=False)
        self.call("Page.navigate", url=url)

    def evaluate(self, expression):
        return self.call("Runtime.evaluate", expression=expression, returnByValue=True)["result"].get("value")

    def click(self, button):
        x, y = BUTTONS[button]
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def close(self):
        # Asked to close, Chromium ends its helper processes too, so that its
        # profile can go.
        self.session = None
        try:
            self.call("Browser.close")
            self.process.wait(timeout=10)
        except (OSError, RuntimeError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()


def main():
    page = os.path.realpath(sys.argv[1])
    screenshot = sys.argv[2] if len(sys.argv) > 2 else None
    failures = 0

    def check(name, passed):
        nonlocal failures
        print(("ok: " if passed else "FAILED: ") + name)
        failures += 0 if passed else 1

    profile = tempfile.mkdtemp(prefix="ising-web-buttons.")
    browser = Browser(profile)
    try:
        browser.open("file://" + page)
        deadline = time.monotonic() + READY_SECONDS
        while not browser.evaluate("typeof Module == 'object' && Module.calledRun === true"):
            if time.monotonic() > deadline:
                raise SystemExit("FAILED: the page did not become ready")
            time.sleep(0.1)

        def picture():
            return browser.evaluate("document.getElementById('lattice').toDataURL()")

        blank = picture()
        browser.click("Start")
        time.sleep(0.6)
        start1 = picture()
        time.sleep(0.6)
        check("Start draws the start picture", start1 != blank)
        check("the start picture stands still during the pause", picture() == start1)
        time.sleep(1.5)   # the pause is over: sweeps run
        run1 = picture()
        time.sleep(0.4)
        check("a running simulation changes the picture", picture() != run1)
        check("the page answers during a run", browser.evaluate("1 + 1") == 2)
        if screenshot:
            shot = browser.call("Page.captureScreenshot", format="png")["data"]
            with open(screenshot, "wb") as file:
                file.write(base64.b64decode(shot))

        browser.click("Start")   # during the run: a fresh run from there
        time.sleep(0.6)
        inner1 = picture()
        browser.click("StopContinue")   # during the start pause: waits for its end
        time.sleep(0.8)
        check("Start during a run shows a fresh start picture, standing still", picture() == inner1 != start1)
        time.sleep(1.2)   # past the pause: the click took effect at the first pump
        inner_paused1 = picture()
        time.sleep(1.2)
        check("StopContinue clicked during the start pause pauses the run from its start",
              picture() == inner_paused1 == inner1)
        browser.click("StopContinue")
        time.sleep(1.5)
        inner_run1 = picture()
        time.sleep(0.4)
        check("... and the next StopContinue resumes it", picture() != inner_run1)

        browser.click("StopContinue")
        time.sleep(0.5)
        paused1 = picture()
        time.sleep(1.2)
        check("after StopContinue the picture stands still", picture() == paused1)
        browser.click("StopContinue")
        time.sleep(1.5)   # answered within a second while paused
        resumed1 = picture()
        time.sleep(0.4)
        check("after a second StopContinue the picture moves again", picture() != resumed1)

        browser.click("Exit")
        time.sleep(0.5)
        exited1 = picture()
        time.sleep(1.2)
        check("after Exit the picture stands still", picture() == exited1)

        browser.click("Start")
        time.sleep(0.6)
        again1 = picture()
        check("a later Start shows a fresh start picture", again1 not in (exited1, start1))
        time.sleep(2.4)   # its pause is over; Exit still holds
        check("... and, Exit pressed before, stops again after its pause", picture() == again1)
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)

    print(f"{failures} failed")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
