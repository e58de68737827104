#!/usr/bin/python3
"""The window as assistive technology (a screen reader) meets it, over AT-SPI.

usage: window_accessibility.py PID

PID is a running ising whose window is shown, on the session's accessibility
bus. Prints one line a check and exits with status 1 if any failed.
"""
import sys
import time

import pyatspi

# The run's start pause, and a paused run's answer, with room to spare.
START_PAUSE_SECONDS = 2.0
ANSWER_SECONDS = 4.0

failures = 0


def check(name, ok):
    global failures
    print(("ok: " if ok else "FAILED: ") + name)
    if not ok:
        failures += 1


def find_application(pid, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.get_process_id() == pid:
                return application
        time.sleep(0.2)
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def by_name(nodes, name):
    return [node for node in nodes if node.name == name]


def description_becomes(node, expected, seconds):
    """Whether node's description is expected within seconds (read afresh)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if node.description == expected:
            return True
        time.sleep(0.1)
    return node.description == expected


def press(node):
    action = node.queryAction()
    names = [action.getName(k) for k in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


def main():
    pid = int(sys.argv[1])
    application = find_application(pid)
    check("the program is on the accessibility bus", application is not None)
    if application is None:
        return 1
    nodes = list(descendants(application))
    buttons = {node.name: node for node in nodes if node.getRole() == pyatspi.ROLE_PUSH_BUTTON}
    check("the three buttons are named by their captions (got %s)" % sorted(buttons),
          sorted(buttons) == ["Exit", "Start", "StopContinue"])
    views = by_name(nodes, "Lattice picture")
    check("the lattice picture has an accessible name", len(views) == 1)
    if views:
        check("the lattice picture has a description (%r)" % views[0].description,
              "black" in views[0].description and "white" in views[0].description)
    if sorted(buttons) != ["Exit", "Start", "StopContinue"]:
        return 1
    exit_description = buttons["Exit"].description
    check("Exit's description says the window stays open (%r)" % exit_description,
          "window stays open" in exit_description)
    check("Start has a description (%r)" % buttons["Start"].description, buttons["Start"].description != "")

    stop_continue = buttons["StopContinue"]
    running, paused = "Pauses the run", "The run is paused; resumes it"
    check("before any run StopContinue says it pauses the run (%r)" % stop_continue.description,
          stop_continue.description == running)
    press(buttons["Start"])
    time.sleep(START_PAUSE_SECONDS)
    press(stop_continue)
    ok = description_becomes(stop_continue, paused, ANSWER_SECONDS)
    check("pressed during a run, StopContinue says the run is paused (%r)" % stop_continue.description, ok)
    press(stop_continue)
    ok = description_becomes(stop_continue, running, ANSWER_SECONDS)
    check("pressed again, StopContinue says it pauses the run (%r)" % stop_continue.description, ok)
    press(buttons["Exit"])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
