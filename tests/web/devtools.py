"""Headless Chromium driven through its DevTools protocol over a pipe, for
the page's tests. Every wait has a time limit: a call that gets no answer,
a condition that never comes true or a download that never ends raises
TimeoutError instead of hanging."""

import base64
import json
import os
import select
import shutil
import subprocess
import tempfile
import time

# Time for one protocol call's answer; page loads and waits name their own.
CALL_SECONDS = 30
READY_SECONDS = 30


class Browser:
    """Chromium with its DevTools protocol on file descriptors 3 and 4:
    JSON messages, each ended by a zero byte. Events that come while
    waiting for an answer are kept in events."""

    def __init__(self, width, height):
        self.profile = tempfile.mkdtemp(prefix="ising-web-test.")
        self.width, self.height = width, height
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                 "--force-device-scale-factor=1", f"--window-size={width},{height}", "--remote-debugging-pipe",
                 "--user-data-dir=" + self.profile]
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
        self.events = []

    def call(self, method, timeout=CALL_SECONDS, browser_level=False, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session and not browser_level:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self.receive(deadline, method)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]
            if "method" in answer:
                self.events.append(answer)

    def receive(self, deadline, waiting_for):
        while b"\0" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                raise TimeoutError(f"no answer from Chromium to {waiting_for}")
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium ended")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def open(self, url, downloads=None):
        """Opens url in a fresh tab and waits until the page's simulation is
        ready; downloads, a folder, receives the page's downloads."""
        if downloads:
            self.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads, eventsEnabled=True)
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.call("Page.enable")
        self.call("Emulation.setDeviceMetricsOverride", width=self.width, height=self.height, deviceScaleFactor=1,
                  mobile=False)
        self.call("Page.navigate", url=url)
        self.wait_for("typeof Module == 'object' && Module.calledRun === true", READY_SECONDS,
                      "the page to become ready")

    def evaluate(self, expression):
        answer = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in answer:
            raise RuntimeError(f"{expression}: {answer['exceptionDetails']}")
        return answer["result"].get("value")

    def wait_for(self, expression, seconds, what):
        """Polls expression until it is truthy; returns its value."""
        deadline = time.monotonic() + seconds
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"waited {seconds} s for {what}")
            time.sleep(0.05)

    def click(self, element_id):
        """A left click at the centre of the element, as a visitor's."""
        box = self.evaluate(f"(function () {{ var r = document.getElementById({json.dumps(element_id)})"
                            ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()")
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)

    def wait_for_download(self, folder, seconds):
        """The path of the next download once it is complete."""
        deadline = time.monotonic() + seconds
        begun = {}
        while True:
            while self.events:
                event = self.events.pop(0)
                params = event["params"]
                if event["method"] == "Browser.downloadWillBegin":
                    begun[params["guid"]] = params["suggestedFilename"]
                elif event["method"] == "Browser.downloadProgress" and params["guid"] in begun:
                    if params["state"] == "completed":
                        return os.path.join(folder, begun[params["guid"]])
                    if params["state"] == "canceled":
                        raise RuntimeError("the download was cancelled")
            if time.monotonic() > deadline:
                raise TimeoutError(f"waited {seconds} s for a download")
            # Any call lets in the events that came meanwhile.
            self.evaluate("0")
            time.sleep(0.05)

    def screenshot(self):
        return base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])

    def close(self):
        # Asked to close, Chromium ends its helper processes too, so that its
        # profile can go.
        self.session = None
        try:
            self.call("Browser.close", timeout=10)
            self.process.wait(timeout=10)
        except (OSError, RuntimeError, TimeoutError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


class Checks:
    """Reports each check as it is made and counts the failed ones."""

    def __init__(self):
        self.failures = 0

    def __call__(self, name, passed):
        print(("ok: " if passed else "FAILED: ") + name, flush=True)
        self.failures += 0 if passed else 1
        return passed
