#!/usr/bin/env python3
"""The README's commands and what it says they print, run and compared.

Every indented code block of README.md whose first line is `$ ising-batch ...`
holds one or more commands, each followed by the lines it prints: standard
output, then standard error (as a terminal shows them, the notices after the
table). Each command is run with the ising-batch of this build, in an empty
folder, and its output compared byte for byte, numbers included: a run is
deterministic for its seed.

What cannot be shown exactly is marked in the README:
  ...           a line of its own: any number of lines left out
  text...       a line ending in `...`: the rest of that line left out
  a ... b       `...` inside a line: any text there (a time, a machine's
                count of processors)
A comment line `<!-- readme-test: long -->` before a block marks its commands
as long (over about 20 s on two cores): --skip-long leaves them out (for the
sanitizers' build), --only-long runs only them.

  readme_outputs.py BIN README [--skip-long | --only-long] [--record]

--record rewrites the output lines of each block from the real runs, keeping
the marks: the first lines before a `...` line, the last lines after it, and
a line cut after as many commas as its shown text has. Check the change with
git diff README.md before committing it.
"""

import os
import shlex
import subprocess
import sys
import tempfile

LONG_MARK = "<!-- readme-test: long -->"
INDENT = "    "
PROMPT = "$ "
PROGRAM = "ising-batch"
ELLIPSIS = "..."
TIMEOUT_SECONDS = 600


class Command:
    def __init__(self, line_number, text, long):
        self.line_number = line_number   # of the `$` line, from 1
        self.text = text                 # after the prompt
        self.long = long
        self.first_output = line_number  # index of the first output line in the file's lines
        self.expected = []               # the lines shown, without the indent


def commands_in(lines):
    """The `$ ising-batch` commands of the README's indented blocks, in order."""
    commands = []
    long = False
    n = 0
    while n < len(lines):
        line = lines[n]
        if line.strip() == LONG_MARK:
            long = True
            n += 1
            continue
        starts_block = line.startswith(INDENT + PROMPT + PROGRAM + " ") and (n == 0 or not lines[n - 1].strip() or
                                                                              lines[n - 1].strip() == LONG_MARK)
        if not starts_block:
            if line.strip() and not line.startswith(INDENT):
                long = False   # a mark holds for the next block only
            n += 1
            continue
        current = None
        while n < len(lines) and lines[n].startswith(INDENT):
            text = lines[n][len(INDENT):]
            if text.startswith(PROMPT):
                current = Command(n + 1, text[len(PROMPT):], long)
                current.first_output = n + 1
                commands.append(current)
            else:
                current.expected.append(text)
            n += 1
        long = False
    return commands


def run(command, program, name):
    """The command's stdout then stderr as lines, and its exit status."""
    words = shlex.split(command.text)
    if not words or words[0] != PROGRAM:
        raise SystemExit(f"{name}:{command.line_number}: not an {PROGRAM} command: {command.text}")
    with tempfile.TemporaryDirectory(prefix="readme-outputs.") as folder:
        environment = dict(os.environ, LC_ALL="C")
        done = subprocess.run([program] + words[1:], cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT_SECONDS)
    text = done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")
    return text.splitlines(), done.returncode


def line_matches(pattern, line):
    """Whether one output line is what a shown line says, `...` standing for any text."""
    if ELLIPSIS not in pattern:
        return pattern == line
    pieces = pattern.split(ELLIPSIS)
    if not line.startswith(pieces[0]):
        return False
    at = len(pieces[0])
    for piece in pieces[1:-1]:
        found = line.find(piece, at)
        if found < 0:
            return False
        at = found + len(piece)
    return line.endswith(pieces[-1]) and len(line) - len(pieces[-1]) >= at


def lines_match(patterns, lines):
    """Whether the output is what the shown lines say; else the first shown line that is not."""
    def match(p, n):
        if p == len(patterns):
            return None if n == len(lines) else p
        if patterns[p] == ELLIPSIS:
            worst = p
            for skip in range(n, len(lines) + 1):
                failed = match(p + 1, skip)
                if failed is None:
                    return None
                worst = max(worst, failed)
            return worst
        if n < len(lines) and line_matches(patterns[p], lines[n]):
            return match(p + 1, n + 1)
        return p
    return match(0, 0)


def recorded(patterns, lines):
    """The shown lines made again from the output, keeping their marks; None if they cannot be."""
    if ELLIPSIS not in "\n".join(patterns):
        return list(lines)
    if patterns.count(ELLIPSIS) > 1:
        return None
    gap = patterns.index(ELLIPSIS) if ELLIPSIS in patterns else len(patterns)
    head, tail = patterns[:gap], patterns[gap + 1:]
    if len(head) + len(tail) > len(lines):
        return None
    made = []
    for pattern, line in zip(head + tail, lines[:len(head)] + (lines[len(lines) - len(tail):] if tail else [])):
        if ELLIPSIS not in pattern:
            made.append(line)
        elif pattern.endswith(ELLIPSIS) and pattern.count(ELLIPSIS) == 1:
            commas = pattern.count(",")
            cut = line.split(",")
            made.append(",".join(cut[:commas]) + "," + ELLIPSIS if commas and len(cut) > commas
                        else line[:len(pattern) - len(ELLIPSIS)] + ELLIPSIS)
        elif line_matches(pattern, line):
            made.append(pattern)   # a placeholder that still fits stays
        else:
            return None
    if gap == len(patterns):   # no line left out: the lines after the marked ones as they are
        return made + list(lines[len(head):])
    return made[:len(head)] + [ELLIPSIS] + made[len(head):]


def main(arguments):
    flags = {a for a in arguments if a.startswith("--")}
    places = [a for a in arguments if not a.startswith("--")]
    unknown = flags - {"--skip-long", "--only-long", "--record"}
    if len(places) != 2 or unknown or {"--skip-long", "--only-long"} <= flags:
        print("usage: readme_outputs.py BIN README [--skip-long | --only-long] [--record]", file=sys.stderr)
        return 2
    program, readme = os.path.abspath(places[0]), places[1]
    name = os.path.basename(readme)   # as the messages call it
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    commands = commands_in(lines)
    chosen = [c for c in commands
              if not ("--skip-long" in flags and c.long) and not ("--only-long" in flags and not c.long)]
    if not chosen:
        print(f"{readme}: no `$ {PROGRAM}` block to run with these options", file=sys.stderr)
        return 1
    failures = 0
    replacements = []   # (first line index, count, new lines)
    for command in chosen:
        output, status = run(command, program, name)
        failed = lines_match(command.expected, output)
        if "--record" in flags:
            made = recorded(command.expected, output)
            if made is None:
                print(f"{name}:{command.line_number}: `$ {command.text}`: its marks do not fit the output; "
                      "edit this block by hand", file=sys.stderr)
                failures += 1
            elif made != command.expected:
                replacements.append((command.first_output, len(command.expected), made))
                print(f"{name}:{command.line_number}: recorded `$ {command.text}`")
            continue
        if failed is None and status == 0:
            print(f"ok: {name}:{command.line_number}: $ {command.text}")
            continue
        failures += 1
        what = "ends with exit status " + str(status) if failed is None else "does not print what the README shows"
        print(f"FAILED: {name}:{command.line_number}: `$ {command.text}` {what}", file=sys.stderr)
        if failed is not None:
            shown = command.expected[failed] if failed < len(command.expected) else "(no more lines)"
            print(f"  {name}:{command.first_output + failed + 1} shows: {shown}", file=sys.stderr)
            print("  the run printed:", file=sys.stderr)
            for line in output[:40]:
                print("    " + line, file=sys.stderr)
        print(f"  to refresh the README from the real runs: {sys.argv[0]} {places[0]} {readme} --record, "
              "then review git diff", file=sys.stderr)
    if replacements:
        for first, count, made in sorted(replacements, reverse=True):
            lines[first:first + count] = [INDENT + line for line in made]
        with open(readme + ".new", "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        os.replace(readme + ".new", readme)
    if "--record" not in flags:
        print(f"{len(chosen) - failures} of {len(chosen)} README commands print what it shows")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
