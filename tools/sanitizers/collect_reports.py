#!/usr/bin/env python3
"""Prints every sanitizer report of a CTest run, each under the name of its test, and exits 1 when there is one.

AddressSanitizer and LeakSanitizer write their reports to files, one folder per test (log_path, set by
tests/CMakeLists.txt), so that the reports of the programs a test starts are found too. UndefinedBehaviorSanitizer
ignores log_path when it runs inside AddressSanitizer: its reports are read from the tests' output that CTest keeps
(Testing/Temporary/LastTest.log).

    collect_reports.py BUILD_DIR REPORTS_DIR
"""

import pathlib
import re
import sys

TEST_START = re.compile(r'^\d+/\d+ Testing: (\S+)$')
TEST_END = re.compile(r'^"(\S+)" end time:')
UBSAN_LINE = re.compile(r'runtime error: ')
ASAN_START = re.compile(r'^==\d+==ERROR: ')
STACK_LINE = re.compile(r'^\s+#\d+ ')


def reports_in_output(log_path):
    """(test, report text) for each sanitizer report printed in the tests' output."""
    found = []
    test = None
    lines = log_path.read_text(errors='replace').splitlines() if log_path.exists() else []
    i = 0
    while i < len(lines):
        line = lines[i]
        start = TEST_START.match(line)
        if start:
            test = start.group(1)
        elif TEST_END.match(line):
            test = None
        elif test and UBSAN_LINE.search(line):
            block = [line]
            while i + 1 < len(lines) and STACK_LINE.match(lines[i + 1]):
                i += 1
                block.append(lines[i])
            found.append((test, '\n'.join(block)))
        elif test and ASAN_START.match(line):
            block = [line]
            while i + 1 < len(lines) and not lines[i].startswith('SUMMARY: '):
                i += 1
                block.append(lines[i])
            found.append((test, '\n'.join(block)))
        i += 1
    return found


def reports_in_files(reports_dir):
    found = []
    if reports_dir.is_dir():
        for folder in sorted(p for p in reports_dir.iterdir() if p.is_dir()):
            for report in sorted(folder.glob('report.*')):
                text = report.read_text(errors='replace').strip()
                if text:
                    found.append((f'{folder.name} ({report.name})', text))
    return found


def main():
    build_dir = pathlib.Path(sys.argv[1])
    reports_dir = pathlib.Path(sys.argv[2])
    found = reports_in_files(reports_dir) + reports_in_output(build_dir / 'Testing' / 'Temporary' / 'LastTest.log')
    for test, text in found:
        print(f'\n==== {test} ====\n{text}')
    if found:
        tests = sorted({test.split(' ')[0] for test, _ in found})
        print(f'\n{len(found)} sanitizer report(s), in: {", ".join(tests)}', file=sys.stderr)
        return 1
    print('\nNo sanitizer report.')
    return 0


if __name__ == '__main__':
    sys.exit(main())
