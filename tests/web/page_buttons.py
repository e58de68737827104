#!/usr/bin/env python3
"""The page's buttons as a visitor clicks them, in headless Chromium driven
through its DevTools protocol (devtools.py): the start picture stands still
for two seconds, a Start during a run begins a fresh one, StopContinue
pauses and resumes, Exit keeps the last picture, and a later Start shows a
fresh start picture and stops again.

usage: page_buttons.py PAGE [SCREENSHOT]
SCREENSHOT: where to keep a photograph of the page mid-run (PNG).
"""

import os
import sys
import time

from devtools import Browser, Checks

WIDTH, HEIGHT = 1340, 684


def main():
    page = os.path.realpath(sys.argv[1])
    screenshot = sys.argv[2] if len(sys.argv) > 2 else None
    check = Checks()
    browser = Browser(WIDTH, HEIGHT)
    try:
        browser.open("file://" + page)

        def picture():
            return browser.evaluate("document.getElementById('lattice').toDataURL()")

        def shown():
            """The run's state as the page shows it, and the pause button's label."""
            return browser.evaluate("[document.body.dataset.state, document.getElementById('StopContinue').textContent]")

        blank = picture()
        browser.click("Start")
        time.sleep(0.6)
        start1 = picture()
        time.sleep(0.6)
        check("Start draws the start picture", start1 != blank)
        check("the start picture stands still during the pause", picture() == start1)
        check(f"... and the page says it is the start pause ({shown()})", shown() == ["starting", "Pause"])
        time.sleep(1.5)   # the pause is over: sweeps run
        run1 = picture()
        time.sleep(0.4)
        check("a running simulation changes the picture", picture() != run1)
        check(f"... and the page says it runs ({shown()})", shown() == ["running", "Pause"])
        check("the page answers during a run", browser.evaluate("1 + 1") == 2)
        if screenshot:
            with open(screenshot, "wb") as file:
                file.write(browser.screenshot())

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
        check(f"... and the page says it is paused ({shown()})", shown() == ["paused", "Continue"])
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
        check(f"... and the page says it stopped ({shown()})", shown()[0] == "stopped")

        browser.click("Start")
        time.sleep(0.6)
        again1 = picture()
        check("a later Start shows a fresh start picture", again1 not in (exited1, start1))
        time.sleep(2.4)   # its pause is over; Exit still holds
        check("... and, Exit pressed before, stops again after its pause",
              picture() == again1 and shown()[0] == "stopped")
    except (TimeoutError, RuntimeError) as problem:
        check(f"the page answered ({problem})", False)
    finally:
        browser.close()

    print(f"{check.failures} failed")
    return 0 if check.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
