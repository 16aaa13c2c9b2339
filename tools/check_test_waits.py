#!/usr/bin/env python3
"""Fails on a test that waits a fixed time without saying why.

A fixed wait that stands in for something to happen (an answer, a paint, a timer) passes on a quiet machine
and fails under load; wait for the thing itself (QTRY_VERIFY / QTRY_COMPARE with a time-out,
QSignalSpy::wait, QTest::qWaitFor). Time may pass on purpose only where that is the point: checking that
something does NOT happen within a while, or letting paints settle before a picture. Such a wait carries
one of the markers below in a comment on its own line or on the line before it:

    // Time passes on purpose: <what must not happen>
    // Pictures only: <what settles>

Looks at QTest::qWait, QThread::sleep/msleep/usleep and std::this_thread::sleep_for/sleep_until.

Usage: check_test_waits.py <folder>...   (each folder is searched recursively); exit status 1 on a find.
"""

import re
import sys
from pathlib import Path

WAIT = re.compile(
    r"\b(?:QTest::)?qWait\s*\("
    r"|\bQThread::(?:sleep|msleep|usleep)\s*\("
    r"|\bstd::this_thread::sleep_(?:for|until)\s*\("
)
MARKER = re.compile(r"//.*\b(?:Time passes on purpose|Pictures only)\b")


def without_comments(text):
    """Blanks out comments and string literals, keeping every line break so line numbers stay."""
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', blank, text, flags=re.S)


def bare_waits(path):
    raw = path.read_text(encoding="utf-8", errors="replace")
    lines = raw.split("\n")
    code = without_comments(raw).split("\n")
    found = []
    for number, line in enumerate(code, start=1):
        match = WAIT.search(line)
        if not match:
            continue
        here = lines[number - 1]
        before = lines[number - 2] if number > 1 else ""
        if MARKER.search(here) or MARKER.search(before):
            continue
        found.append(f"{path}:{number}: {match.group(0).rstrip('( ')} without a marker"
                     " (wait for the condition, or say \"Time passes on purpose:\" / \"Pictures only:\")")
    return found


def main(folders):
    found = []
    for folder in folders:
        for path in sorted(Path(folder).rglob("*")):
            if path.suffix in (".cpp", ".h") and path.is_file():
                found += bare_waits(path)
    for entry in found:
        print(entry)
    if not found:
        print("waits: every fixed wait says why")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["tests"]))
