#!/usr/bin/env python3
"""Fails on a function of the sources that the application never calls.

Code that only tests reach is either a second way of doing what the application does another way (the tests
then prove the wrong path), or dead weight kept alive by its own tests. So every function declared under the
source folder must be reached from the application's entry points.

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

How a call is found. universal-ctags lists the functions, prototypes and classes of the sources with the
lines their bodies span. The check then walks from the entry points (`main`, and code outside every function:
static initialisers, default member values, Q_PROPERTY lines) through the bodies it reaches: each name
written in a reached body (comments left out; texts count, so SLOT(name()) and invokeMethod(obj, "name") are
calls) reaches the functions of that name that its file can see, that is, those declared in the file itself
or in a header it includes, directly or through other headers. So a function that only a dead function calls
is dead too, a function's call of itself does not keep it, a prototype is no call, and a common name such as
`clear` called on a Qt type elsewhere does not keep a `clear` of ours that the calling file cannot see. Names
are compared alone within what a file sees, so one call reaches every visible function of that name
(overloads, same-named members of several included classes): the check may miss an unreached function with
such a name, but it does not call a used one unreached.

Classes and virtual functions. A class is reached when its name is written in reached code (a variable, a
`new`, a template argument); then its constructors, destructor, operators and the functions the language
calls by a fixed name (LANGUAGE_CALLED) are reached. An override of a virtual function that the framework
declares (Qt's event handlers, QAbstractItemModel's data) is reached with its class, since the framework
calls it; a virtual function that our own sources declare is reached where its name is called, and with it
every override of that name in a reached class.

Not looked at, though walked when reached: constructors, destructors, operators, defaulted and deleted
functions, signals (moc writes them), slots named on_<object>_<signal> (connected by name), and the names
in LANGUAGE_CALLED.

Tests and benchmarks are read by name alone: a function named in a test or benchmark file is called by it.

Usage: check_reached_functions.py <source folder> <test folder>...   exit status 1 on a find.
"""

import json
import re
import shutil
import subprocess
import sys
from collections import defaultdict
from pathlib import Path

MARKER = re.compile(r"^\s*//\s*Seen by tests:")
# Where a test-access group ends.
GROUP_END = re.compile(r"^\s*$|^\s*(?:public|protected|private|signals|slots|Q_SIGNALS|Q_SLOTS)\b[\w\s]*:\s*$"
                       r"|^\s*\}")
COMMENT_LINE = re.compile(r"^\s*(?://|/\*|\*)")
ACCESS_LABEL = re.compile(r"^\s*(?:(public|protected|private)\s*)?(signals|slots|Q_SIGNALS|Q_SLOTS)?\s*:\s*$")
WORD = re.compile(r"[A-Za-z_]\w*")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")
CLASS_KINDS = {"class", "struct", "union"}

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


def marked_and_signal_lines(lines):
    """The lines of a file inside a test-access group, and those in a signals section."""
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


def run_ctags(src):
    ctags = shutil.which("ctags")
    if not ctags:
        sys.exit("check_reached_functions: universal-ctags is needed (scripts/setup installs it)")
    version = subprocess.run([ctags, "--version"], capture_output=True, text=True).stdout
    if "Universal Ctags" not in version:
        sys.exit("check_reached_functions: the ctags found is not universal-ctags")
    # File-scope tags are wanted: a prototype or a class in a .cpp is one.
    command = [ctags, "-R", "--languages=C++", "--map-C++=+.h", "--kinds-C++=fpcsu", "--fields=+neKZS",
               "--fields-C++=+{properties}", "--extras=+F", "--output-format=json", "-f", "-", src]
    output = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in output.splitlines() if line.startswith("{")]


def declares(tag):
    """False for what ctags takes for a function but is not one: a lambda, a call inside a static_assert or a
    macro."""
    name = tag["name"]
    if name.startswith("__anon") or re.fullmatch(r"[A-Z][A-Z0-9_]*", name):
        return False
    line = tag.get("pattern", "")[2:-2]
    match = re.search(r"(\S?)\s*\b" + re.escape(name) + r"\b", line)
    return not (match and match.group(1) in ("(", ",", "=", "!"))


def clean_scope(tag):
    scope = tag.get("scope", "")
    return re.sub(r"(^|::)__anon\w*(::)?", r"\1", scope).strip(":")


def qualified(tag):
    scope = clean_scope(tag)
    return f"{scope}::{tag['name']}" if scope else tag["name"]


class Tree:
    """The files of the sources, what each includes, and which files each file sees."""

    def __init__(self, paths):
        self.texts = {}
        self.lines = {}
        self.includes = {}
        by_name = defaultdict(list)
        paths_by_key = [str(path) for path in paths]
        for path in paths:
            key = str(path)
            raw = path.read_text(encoding="utf-8", errors="replace")
            self.lines[key] = raw.split("\n")
            self.texts[key] = without_comments(raw).split("\n")
            by_name[path.name].append(key)
            self.includes[key] = INCLUDE.findall(raw)
        self.resolved = {}
        for key, names in self.includes.items():
            folder = str(Path(key).parent)
            targets = set()
            for name in names:
                near = str(Path(folder) / name)
                if near in self.texts:
                    targets.add(near)
                    continue
                # Included from a source root: the file whose path ends with the include's.
                found = {candidate for candidate in by_name.get(Path(name).name, ()) if candidate.endswith("/" + name)}
                if not found and not name.endswith(".moc"):
                    # A header the build writes (the message catalogue's): it may include any header of the
                    # folder it is written for.
                    folder_of = "/" + str(Path(name).parent) + "/"
                    found = {candidate for candidate in paths_by_key if folder_of in candidate
                             and candidate.rsplit("/", 1)[0].endswith(folder_of.rstrip("/"))}
                targets |= found
            self.resolved[key] = targets
        self._seen = {}

    def sees(self, key):
        """The file itself and every file it includes, directly or through other includes."""
        if key not in self._seen:
            seen, todo = {key}, [key]
            while todo:
                for target in self.resolved.get(todo.pop(), ()):
                    if target not in seen:
                        seen.add(target)
                        todo.append(target)
            self._seen[key] = seen
        return self._seen[key]


class Function:
    def __init__(self, name, short):
        self.name = name
        self.short = short
        self.tags = []
        self.files = set()
        self.bodies = []
        self.scope = ""

    def properties(self):
        found = set()
        for tag in self.tags:
            found |= set(filter(None, tag.get("properties", "").split(",")))
        return found


def removed_words(tag):
    """The words of a declarator that call nothing: its name, and its parameters' types and names (a default
    value's words stay calls)."""
    words = [tag["name"]]
    signature = tag.get("signature", "")[1:-1]
    depth, part, parts = 0, "", []
    for char in signature:
        depth += char in "(<[{"
        depth -= char in ")>]}"
        if char == "," and depth == 0:
            parts.append(part)
            part = ""
        else:
            part += char
    parts.append(part)
    for parameter in parts:
        words += WORD.findall(parameter.split("=", 1)[0])
    return words


def markers_without_reason(lines):
    """The lines of test-access markers that do not say why a test needs the way in."""
    found = []
    for number, line in enumerate(lines, start=1):
        match = MARKER.match(line)
        if match and not line[match.end():].strip():
            found.append(number)
    return found


def findings(src, tests):
    tree = Tree(list(source_files([src])))
    tags = [tag for tag in run_ctags(src) if tag.get("path") in tree.texts]

    marked, signal_lines = {}, {}
    for key, lines in tree.lines.items():
        marked[key], signal_lines[key] = marked_and_signal_lines(lines)

    functions = {}
    classes = defaultdict(set)  # a class's own name -> its qualified names
    class_files = defaultdict(set)
    for tag in tags:
        if tag["kind"] in CLASS_KINDS:
            classes[tag["name"]].add(qualified(tag))
            class_files[qualified(tag)].add(tag["path"])
        elif tag["kind"] in ("function", "prototype") and declares(tag):
            function = functions.setdefault(qualified(tag), Function(qualified(tag), tag["name"]))
            function.tags.append(tag)
            function.files.add(tag["path"])
            function.scope = clean_scope(tag)
            if tag["kind"] == "function" and "end" in tag:
                function.bodies.append((tag["path"], tag["line"], tag["end"]))
    by_short = defaultdict(list)
    members = defaultdict(list)
    for function in functions.values():
        # A member is seen wherever its class is; a function defined in a .cpp wherever the header of the
        # same name is (where ctags missed a declaration, behind a macro it does not know).
        function.files |= class_files.get(function.scope, set())
        function.files |= {str(Path(path).with_suffix(".h")) for path in function.files if path.endswith(".cpp")}
        by_short[function.short].append(function)
        if function.scope in class_files:
            members[function.scope].append(function)
    own_virtuals = {f.short for f in functions.values()
                    if "virtual" in f.properties() and not f.properties() & {"override", "final"}}

    # Each line belongs to the innermost function whose body holds it; the others are file-scope code.
    owner = defaultdict(dict)
    spans = [(path, first, last, function) for function in functions.values()
             for path, first, last in function.bodies]
    for path, first, last, function in sorted(spans, key=lambda span: span[1] - span[2]):
        for number in range(first, last + 1):
            owner[path][number] = function
    # What a declarator names is no call: drop those words from its first lines.
    dropped = defaultdict(lambda: defaultdict(int))
    for function in functions.values():
        for tag in function.tags:
            left = defaultdict(int)
            for word in removed_words(tag):
                left[word] += 1
            lines = tree.texts[tag["path"]]
            for number in range(tag["line"], min(tag["line"] + 12, len(lines) + 1)):
                for word in WORD.findall(lines[number - 1]):
                    if left.get(word):
                        left[word] -= 1
                        dropped[(tag["path"], number)][word] += 1
                if not any(left.values()) or re.search(r"[;{]", lines[number - 1]):
                    break

    for tag in tags:
        if tag["kind"] in CLASS_KINDS:
            dropped[(tag["path"], tag["line"])][tag["name"]] += 1

    def words_of(path, numbers):
        found = []
        for number in numbers:
            skip = dict(dropped.get((path, number), {}))
            for word in WORD.findall(tree.texts[path][number - 1]):
                if skip.get(word):
                    skip[word] -= 1
                else:
                    found.append(word)
        return found

    file_scope_calls = []
    body_words = defaultdict(list)
    for path, lines in tree.texts.items():
        numbers = defaultdict(list)
        for number in range(1, len(lines) + 1):
            numbers[owner[path].get(number)].append(number)
        # A macro's body is expanded where the macro is used, which may be any file: its names call from
        # everywhere.
        in_macro = set()
        continued = False
        for number, line in enumerate(tree.lines[path], start=1):
            if continued or re.match(r"^\s*#\s*define\b", line):
                in_macro.add(number)
            continued = number in in_macro and line.rstrip().endswith("\\")
        for function, lines_of in numbers.items():
            macro_lines = [number for number in lines_of if number in in_macro]
            file_scope_calls += [(word, None) for word in words_of(path, macro_lines)]
            words = words_of(path, [number for number in lines_of if number not in in_macro])
            if function is None:
                file_scope_calls += [(word, path) for word in words]
            else:
                body_words[function.name].append((path, words))

    def is_member(function):
        return function.scope in class_files

    def with_class(function):
        """Reached with its class: what the language or the framework calls."""
        short = function.short
        if short == function.scope.split("::")[-1] or short.startswith(("~", "operator")):
            return True
        if short in LANGUAGE_CALLED or re.match(r"^on_\w+_\w+$", short):
            return True
        return bool(function.properties() & {"override", "final"}) and short not in own_virtuals

    def walk(roots, root_calls):
        """Every function reached from the given functions and calls. A call is a name and the file it is
        written in; None for a test's, which reaches by name alone."""
        reached, reached_classes = set(), set()
        waiting = defaultdict(set)  # a class not reached yet -> its members called so far
        seen_calls, todo, pending = set(), list(roots), list(root_calls)

        def reach_class(qualified_class):
            reached_classes.add(qualified_class)
            todo.extend(functions[name] for name in waiting.pop(qualified_class, ()))
            todo.extend(f for f in members[qualified_class] if with_class(f))

        while pending or todo:
            while pending:
                call = pending.pop()
                if call in seen_calls:
                    continue
                seen_calls.add(call)
                name, path = call
                visible = tree.sees(path) if path is not None else None
                todo.extend(f for f in by_short.get(name, ()) if visible is None or not visible.isdisjoint(f.files))
                for qualified_class in classes.get(name, ()):
                    if qualified_class not in reached_classes and (
                            visible is None or not visible.isdisjoint(class_files[qualified_class])):
                        reach_class(qualified_class)
            while todo:
                function = todo.pop()
                if function.name in reached:
                    continue
                if is_member(function) and function.scope not in reached_classes and not with_class(function):
                    # A member of a class that nothing makes is not called, whatever calls its name.
                    waiting[function.scope].add(function.name)
                    continue
                reached.add(function.name)
                for path, words in body_words[function.name]:
                    pending.extend((word, path) for word in words)
                if function.short in own_virtuals:
                    # A call through our own virtual function reaches its overrides in every reached class.
                    todo.extend(by_short[function.short])
        return reached

    app_roots = [f for f in functions.values()
                 if not is_member(f) and (f.short.startswith("operator") or f.short in LANGUAGE_CALLED)]
    app_reached = walk(app_roots, file_scope_calls)

    test_words = set()
    for path in source_files(tests):
        test_words.update(WORD.findall(without_comments(path.read_text(encoding="utf-8", errors="replace"))))
    # What tests reach: the functions they name, and what those call in turn.
    test_reached = walk([], [(word, None) for word in test_words])

    found = []
    for key, lines in sorted(tree.lines.items()):
        for number in markers_without_reason(lines):
            found.append(f"{key}:{number}: a way in for tests without its reason; say after \"Seen by tests:\""
                         " why a test needs it and cannot go the application's way")
    for name, function in sorted(functions.items()):
        if name in app_reached or name in KEPT:
            continue
        short = function.short
        if short == function.scope.split("::")[-1] or short.startswith(("~", "operator")):
            continue
        if function.properties() & {"default", "delete"} or short in LANGUAGE_CALLED:
            continue
        if re.match(r"^on_\w+_\w+$", short):
            continue
        if any(tag["line"] in signal_lines.get(tag["path"], ()) for tag in function.tags):
            continue
        first = min(function.tags, key=lambda tag: (not tag["path"].endswith(".h"), tag["path"], tag["line"]))
        where = f"{first['path']}:{first['line']}"
        if short in test_words:
            if not any(tag["line"] in marked.get(tag["path"], ()) for tag in function.tags):
                found.append(f"{where}: {name} is called by tests only; let the application use it, remove it"
                             " with the tests of it alone, or declare it under a \"// Seen by tests:\" line")
        elif name not in test_reached:
            found.append(f"{where}: {name} is called by nothing; remove it")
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
