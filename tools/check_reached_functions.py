#!/usr/bin/env python3
"""Fails on a function of the sources that the application never calls.

Code that only tests reach is either a second way of doing what the application does another way (the tests
then prove the wrong path), or dead weight kept alive by its own tests. So every function declared under the
source folder must be named somewhere in the sources outside its own declarations and definitions.

A test needs a way in to drive a widget or read a state that the application has no use for. Such a seam is
allowed when it is declared on purpose in a test-access group: a comment line starting with

    // Seen by tests:

opens the group (the comment may go on to say what the tests look at, on this and the comment lines right
below), and it holds the declarations that follow up to the next blank line, comment line, access label
(public:, private slots:, ...) or closing brace. A function in such a group must still be called by a test
or a benchmark; one that nothing calls at all always fails. The few names the check cannot see being used
are kept in KEPT below, each with its reason; keep that list short. The group is the rule rather than a
list of names because it stands where the function is declared: a reader sees which part of a class serves
the tests, and a new function that only tests call fails until it is put there on purpose.

How a use is found: universal-ctags lists the functions and prototypes of the sources; a use of a function
is its name as a whole word in a source file, comments left out (texts count, so SLOT(name()) and
invokeMethod(obj, "name") are uses), other than the one occurrence on each line that declares or defines a
function of that name. Names are compared alone, so one use reaches every function of that name (overloads,
same-named members of other classes, templates): the check may miss an unreached function with a common
name, but it does not call a used one unreached.

Not looked at, since the language or Qt calls them without naming them: constructors, destructors,
operators, virtual and overriding functions, defaulted and deleted ones, signals (moc writes them), slots
named on_<object>_<signal> (connected by name), and the names in LANGUAGE_CALLED.

Usage: check_reached_functions.py <source folder> <test folder>...   exit status 1 on a find.
"""

import json
import re
import shutil
import subprocess
import sys
from collections import Counter, defaultdict
from pathlib import Path

MARKER = re.compile(r"^\s*//\s*Seen by tests:")
# Where a test-access group ends.
GROUP_END = re.compile(r"^\s*$|^\s*(?:public|protected|private|signals|slots|Q_SIGNALS|Q_SLOTS)\b[\w\s]*:\s*$"
                       r"|^\s*\}")
COMMENT_LINE = re.compile(r"^\s*(?://|/\*|\*)")
ACCESS_LABEL = re.compile(r"^\s*(?:(public|protected|private)\s*)?(signals|slots|Q_SIGNALS|Q_SLOTS)?\s*:\s*$")
WORD = re.compile(r"[A-Za-z_]\w*")
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")

# Called by the language or a library through a fixed name: range-for, argument-dependent look-up, the
# coroutine machinery, the JSON library's conversions, the program's entry.
LANGUAGE_CALLED = {
    "begin", "end", "cbegin", "cend", "rbegin", "rend", "swap", "qHash", "get",
    "await_ready", "await_suspend", "await_resume", "get_return_object", "initial_suspend", "final_suspend",
    "return_value", "return_void", "unhandled_exception", "yield_value",
    "to_json", "from_json", "main",
}

# Functions the check cannot see being used, by their qualified name, each with its reason.
KEPT = {
    # The translation classes that tools/l10n/gen_l10n.py writes into the build folder pick a count
    # message's form through it.
    "AppLocalizationsFrame::pluralForm": "called by generated translation code",
    # Builders for the Windows notification facility, compiled everywhere and tested here; no build of this
    # system runs that facility yet.
    "WindowsToast::initSettingsWindows": "the Windows notification facility's registration",
    "WindowsToast::toastXml": "the Windows notification facility's toast",
}


def without_comments(text):
    """Blanks out comments, keeping texts and every line break so line numbers stay."""
    def blank(match):
        token = match.group(0)
        if token.startswith('"') or token.startswith("'"):
            return token
        return re.sub(r"[^\n]", " ", token)
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', blank, text, flags=re.S)


def source_files(folders):
    for folder in folders:
        root = Path(folder)
        if root.is_file():
            yield root
            continue
        for path in sorted(root.rglob("*")):
            if path.suffix in SOURCE_SUFFIXES and path.is_file():
                yield path


def word_counts(paths):
    """Per name, the number of its whole-word occurrences per (file, line), comments left out."""
    counts = defaultdict(Counter)
    for path in paths:
        text = without_comments(path.read_text(encoding="utf-8", errors="replace"))
        for number, line in enumerate(text.split("\n"), start=1):
            for word in WORD.findall(line):
                counts[word][(str(path), number)] += 1
    return counts


def marked_and_signal_lines(path):
    """The lines of a file inside a test-access group, and those in a signals section."""
    lines = path.read_text(encoding="utf-8", errors="replace").split("\n")
    marked, signal_lines = set(), set()
    in_group = False
    in_marker = False
    in_signals = False
    for number, line in enumerate(lines, start=1):
        if MARKER.match(line):
            in_group = in_marker = True
            continue
        comment = COMMENT_LINE.match(line)
        if in_marker and comment:
            continue
        in_marker = False
        if in_group and (comment or GROUP_END.match(line)):
            in_group = False
        label = ACCESS_LABEL.match(line)
        if label and (label.group(1) or label.group(2)):
            in_signals = label.group(2) in ("signals", "Q_SIGNALS")
        elif re.match(r"^\s*\};", line):
            in_signals = False
        if in_group:
            marked.add(number)
        if in_signals:
            signal_lines.add(number)
    return marked, signal_lines


def function_tags(src):
    ctags = shutil.which("ctags")
    if not ctags:
        sys.exit("check_reached_functions: universal-ctags is needed (scripts/setup installs it)")
    version = subprocess.run([ctags, "--version"], capture_output=True, text=True).stdout
    if "Universal Ctags" not in version:
        sys.exit("check_reached_functions: the ctags found is not universal-ctags")
    command = [ctags, "-R", "--languages=C++", "--map-C++=+.h", "--kinds-C++=fp", "--fields=+neKZS",
               "--fields-C++=+{properties}", "--extras=-F", "--output-format=json", "-f", "-", src]
    output = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    tags = [json.loads(line) for line in output.splitlines() if line.startswith("{")]
    return [tag for tag in tags if declares(tag)]


def declares(tag):
    """False for what ctags takes for a prototype but is not one: a call inside a static_assert or a macro."""
    name = tag["name"]
    if re.fullmatch(r"[A-Z][A-Z0-9_]*", name):
        return False
    line = tag.get("pattern", "")[2:-2]
    match = re.search(r"(\S?)\s*\b" + re.escape(name) + r"\b", line)
    return not (match and match.group(1) in ("(", ",", "=", "!"))


def qualified(tag):
    scope = tag.get("scope", "")
    if tag.get("scopeKind") == "namespace" and scope.startswith("__anon"):
        scope = ""
    scope = re.sub(r"(^|::)__anon\w*(::)?", r"\1", scope).strip(":")
    return f"{scope}::{tag['name']}" if scope else tag["name"]


def skipped(tag, signal_lines):
    name = tag["name"]
    scope_last = tag.get("scope", "").split("::")[-1]
    properties = set(tag.get("properties", "").split(","))
    if name == scope_last or name.startswith("~") or name.startswith("operator"):
        return True
    if properties & {"virtual", "override", "pure", "default", "delete", "final"}:
        return True
    if name in LANGUAGE_CALLED or re.match(r"^on_\w+_\w+$", name):
        return True
    return tag["line"] in signal_lines.get(tag["path"], ())


def findings(src, tests):
    tags = function_tags(src)
    src_paths = list(source_files([src]))
    src_counts = word_counts(src_paths)
    test_counts = word_counts(source_files(tests))
    marked, signal_lines = {}, {}
    for path in src_paths:
        marked[str(path)], signal_lines[str(path)] = marked_and_signal_lines(path)

    # The declarator occurrences: one per tag line, for every function of that name.
    declarators = defaultdict(Counter)
    for tag in tags:
        declarators[tag["name"]][(tag["path"], tag["line"])] += 1

    functions = defaultdict(list)
    for tag in tags:
        functions[qualified(tag)].append(tag)

    found = []
    for name, group in sorted(functions.items()):
        if any(skipped(tag, signal_lines) for tag in group):
            continue
        short = group[0]["name"]
        uses = sum(max(0, count - declarators[short].get(place, 0))
                   for place, count in src_counts[short].items())
        if uses or name in KEPT:
            continue
        first = min(group, key=lambda tag: (not tag["path"].endswith(".h"), tag["path"], tag["line"]))
        where = f"{first['path']}:{first['line']}"
        if sum(test_counts[short].values()) == 0:
            found.append(f"{where}: {name} is called by nothing; remove it")
        elif not any(tag["line"] in marked.get(tag["path"], ()) for tag in group):
            found.append(f"{where}: {name} is called by tests only; let the application use it, remove it"
                         " with the tests of it alone, or declare it under a \"// Seen by tests:\" line")
    return found


def main(args):
    if len(args) < 2:
        sys.exit(__doc__)
    found = findings(args[0], args[1:])
    for entry in found:
        print(entry)
    if not found:
        print("reached functions: the application calls every function of the sources")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
