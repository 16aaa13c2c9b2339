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
lines their bodies span, and the declared types of members, locals and parameters. The check then walks from the entry points (`main`, and code outside every function:
static initialisers, default member values, Q_PROPERTY lines) through the bodies it reaches: each name
written in a reached body (comments left out; texts count, so SLOT(name()) and invokeMethod(obj, "name") are
calls) reaches the functions of that name that its file can see, that is, those declared in the file itself
or in a header it includes, directly or through other headers. So a function that only a dead function calls
is dead too, a function's call of itself does not keep it, a prototype is no call, and a common name such as
`clear` called on a Qt type elsewhere does not keep a `clear` of ours that the calling file cannot see. A call
reaches only the functions of its name that can take it: as many arguments as it passes (counting a
parameter's default as optional), and, where the call says whose function it is, that class's and its
bases': a qualified call (Panel::width, &Panel::width) names the class or namespace, a call through a
variable (panel.width(), panel->width()) the class of the variable's declared type (a local, a parameter,
or a member of the calling function's class; through a pointer, a smart pointer or an optional, the class
it points at; an alias of ours is read through). So an overload with another count of parameters, and a
member of one class that shares its name with another's (a basket's clear() beside a string's), are told
apart. Where the class cannot be told (an auto variable, a call's result, a template parameter), the call
reaches every visible function of its name: the check may miss an unreached function then, and it calls a
used one unreached only where it misreads a call's arguments or a declaration's type.

Classes and virtual functions. A class is reached when its name is written in reached code (a variable, a
`new`, a template argument); then its constructors, destructor, operators and the functions the language
calls by a fixed name (LANGUAGE_CALLED) are reached. An override of a virtual function that the framework
declares (Qt's event handlers, QAbstractItemModel's data) is reached with its class, since the framework
calls it; a virtual function that our own sources declare is reached where its name is called, and with it
every override of that name in a reached class.

Not looked at, though walked when reached: constructors, destructors, operators, defaulted and deleted
functions, signals (moc writes them), slots named on_<object>_<signal> (connected by name), and the names
in LANGUAGE_CALLED.

Tests and benchmarks are read as the sources are, though a call of theirs sees every file: a function a
test or benchmark calls is called by it.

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


def run_ctags(*sources):
    ctags = shutil.which("ctags")
    if not ctags:
        sys.exit("check_reached_functions: universal-ctags is needed (scripts/setup installs it)")
    version = subprocess.run([ctags, "--version"], capture_output=True, text=True).stdout
    if "Universal Ctags" not in version:
        sys.exit("check_reached_functions: the ctags found is not universal-ctags")
    # File-scope tags are wanted: a prototype or a class in a .cpp is one.
    # Besides functions and classes: the types of members, locals, parameters and aliases, which tell whose
    # function a call through a variable is.
    command = [ctags, "-R", "--languages=C++", "--map-C++=+.h", "--kinds-C++=fpcsumlzt", "--fields=+neKZSti",
               "--fields-C++=+{properties}", "--extras=+F", "--output-format=json", "-f", "-", *sources]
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
    """A function, or the overloads of one qualified name that take the same number of parameters (a call's
    arguments cannot tell those apart); key names it among the overloads."""

    def __init__(self, key, name, short):
        self.key = key
        self.name = name
        self.short = short
        self.tags = []
        self.files = set()
        self.bodies = []
        self.scope = ""
        self.least = None
        self.most = 0

    def takes(self, counts):
        return any(self.least <= count and (self.most is None or count <= self.most) for count in counts)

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


def split_parameters(signature):
    """The parameters of a signature's first parenthesis, each as written."""
    start = signature.find("(")
    if start < 0:
        return []
    depth, part, parts = 0, "", []
    for char in signature[start + 1:]:
        if char in "(<[{":
            depth += 1
        elif char in ")>]}":
            if depth == 0 and char == ")":
                break
            depth -= 1
        if char == "," and depth == 0:
            parts.append(part)
            part = ""
        else:
            part += char
    parts.append(part)
    parts = [part.strip() for part in parts]
    return [] if parts in ([""], ["void"]) else parts


def parameter_counts(tag):
    """The least and the most arguments a declaration takes; the most is None for a variadic one."""
    parameters = split_parameters(tag.get("signature", "()"))
    if any("..." in parameter for parameter in parameters):
        return sum("=" not in p and "..." not in p for p in parameters), None
    return sum("=" not in parameter for parameter in parameters), len(parameters)


# Types whose members are never ours.
BUILTIN_TYPES = {"bool", "char", "short", "int", "long", "unsigned", "signed", "float", "double", "void",
                 "qint8", "qint16", "qint32", "qint64", "quint8", "quint16", "quint32", "quint64", "qreal",
                 "qsizetype", "size_t", "uint", "ulong", "uchar", "ushort"}
# What "->" looks through to the class it holds.
POINTER_WRAPPERS = {"shared_ptr", "unique_ptr", "weak_ptr", "optional", "QPointer", "QSharedPointer",
                    "QScopedPointer", "QWeakPointer", "QSharedDataPointer", "QExplicitlySharedDataPointer"}


def first_template_argument(text):
    depth = 0
    for index, char in enumerate(text):
        depth += char in "<([{"
        depth -= char in ">)]}"
        if char == "," and depth == 0:
            return text[:index]
    return text


TYPE_LEAD = re.compile(r"^(?:(?:const|volatile|static|constexpr|inline|mutable|thread_local)\s+)+")
TYPE_REFERENCE = re.compile(r"(?:\s*(?:&&|&|\bconst\b|\bvolatile\b))+\s*$")
TYPE_POINTER = re.compile(r"(?:\s*(?:\*|\bconst\b))+\s*$")
TYPE_NAME = re.compile(r"((?:\w+::)*)(\w+)\s*(?:<(.*)>)?", re.S)


def declared_class(typeref, arrow, aliases, depth=0):
    """The class whose member a call through a variable of that declared type reaches, as (namespace,
    name); None where it cannot be told (auto, an iterator, a template's result)."""
    text = typeref.split(":", 1)[1] if typeref.startswith("typename:") else typeref
    text = TYPE_LEAD.sub("", text.strip())
    text = TYPE_REFERENCE.sub("", text).strip()
    pointer = text.endswith("*")
    text = TYPE_POINTER.sub("", text).strip()
    match = TYPE_NAME.fullmatch(text)
    if not match or depth > 4:
        return None
    namespace, name, inner = match.groups()
    if name in ("auto", "decltype"):
        return None
    if name in aliases and not namespace:
        return declared_class(aliases[name] + ("*" if pointer else ""), arrow, aliases, depth + 1)
    if arrow:
        if pointer:
            return namespace, name
        if name in POINTER_WRAPPERS and inner:
            return declared_class(first_template_argument(inner), False, aliases, depth + 1)
        return None
    return None if pointer else (namespace, name)


def is_foreign(namespace, name):
    """A class none of whose members can be ours: Qt's, the standard library's, a built-in type."""
    return namespace.startswith("std::") or (name[:1] == "Q" and name[1:2].isupper()) or name in BUILTIN_TYPES


def call_shape(text, start, end):
    """How the name written at text[start:end] is used: (qualifier kind, qualifier, receiver, arrow,
    argument counts). The kind is "scope" after a "::" (the qualifier its class or namespace, "" for the
    global one), "member" after "." or "->" (the receiver a plain variable's name, "this", or None for
    anything else), else None; the counts are None where the name is not called here."""
    kind = qualifier = receiver = None
    arrow = False
    index = start - 1
    while index >= 0 and text[index] in " \t\n":
        index -= 1
    if index >= 1 and text[index - 1:index + 1] == "::":
        kind = "scope"
        index -= 2
        while index >= 0 and text[index] in " \t\n":
            index -= 1
        first = index
        while first >= 0 and (text[first].isalnum() or text[first] == "_"):
            first -= 1
        qualifier = text[first + 1:index + 1]
    elif index >= 0 and (text[index] == "." or text[index - 1:index + 1] == "->"):
        kind = "member"
        arrow = text[index] == ">"
        index -= 2 if arrow else 1
        while index >= 0 and text[index] in " \t\n":
            index -= 1
        first = index
        while first >= 0 and (text[first].isalnum() or text[first] == "_"):
            first -= 1
        word = text[first + 1:index + 1]
        before = first
        while before >= 0 and text[before] in " \t\n":
            before -= 1
        chained = before >= 0 and (text[before] in ".:" or text[before - 1:before + 1] == "->")
        if word and not word[0].isdigit() and not chained:
            receiver = word
    index = end
    while index < len(text) and text[index] in " \t\n":
        index += 1
    if index < len(text) and text[index] == "<":
        depth = 0
        for probe in range(index, min(len(text), index + 300)):
            char = text[probe]
            if char in ";{}":
                break
            depth += char == "<"
            depth -= char == ">"
            if depth == 0:
                index = probe + 1
                while index < len(text) and text[index] in " \t\n":
                    index += 1
                break
    counts = argument_counts(text, index) if index < len(text) and text[index] == "(" else None
    return kind, qualifier, receiver, arrow, counts


def argument_counts(text, open_at):
    """The number of arguments of the call whose "(" stands at open_at: counted once with "<" ">" taken for
    brackets where they follow a name and once without, since either may be meant."""
    depth = angle = plain_commas = angle_commas = 0
    written = False
    index = open_at + 1
    limit = min(len(text), open_at + 20000)
    while index < limit:
        char = text[index]
        if char in "\"'":
            if char == "'" and index > 0 and text[index - 1].isalnum():
                index += 1
                continue
            index += 1
            while index < limit and text[index] != char:
                index += 2 if text[index] == "\\" else 1
            written = True
        elif char in "([{":
            depth += 1
            written = True
        elif char in ")]}":
            if depth == 0:
                count = (lambda commas: commas + 1 if written else 0)
                return frozenset({count(plain_commas), count(angle_commas)})
            depth -= 1
        elif depth == 0 and char == ",":
            plain_commas += 1
            angle_commas += angle == 0
        elif depth == 0 and char == "<" and index > 0 and (text[index - 1].isalnum() or text[index - 1] == "_"):
            angle += 1
            written = True
        elif depth == 0 and char == ">" and angle and text[index - 1] != "-":
            angle -= 1
        elif not char.isspace():
            written = True
        index += 1
    return None


class Declared:
    """What the tags say about the variables of each file: where functions' bodies lie, the declared type
    of each local and parameter, of each member, and the aliases."""

    def __init__(self, tags):
        self.spans = defaultdict(list)  # path -> (first line, last line, raw qualified name, class scope)
        self.variables = defaultdict(list)  # (path, name) -> (line, raw scope, typeref)
        self.fields = defaultdict(list)  # name -> (class scope, typeref)
        self.aliases = {}
        for tag in tags:
            kind, path = tag["kind"], tag.get("path")
            if kind == "function" and "end" in tag:
                raw = (tag["scope"] + "::" if tag.get("scope") else "") + tag["name"]
                named = not tag["name"].startswith("__anon")
                self.spans[path].append((tag["line"], tag["end"], raw, clean_scope(tag) if named else None))
            elif kind in ("local", "parameter"):
                self.variables[(path, tag["name"])].append((tag["line"], tag.get("scope", ""), tag.get("typeref")))
            elif kind == "member" and "typeref" in tag:
                self.fields[tag["name"]].append((clean_scope(tag), tag["typeref"]))
            elif kind == "typedef" and "typeref" in tag:
                self.aliases[tag["name"]] = tag["typeref"]
        for spans in self.spans.values():
            spans.sort(key=lambda span: span[1] - span[0])

    def receiver_class(self, path, line, receiver, arrow, bases_of):
        """The class of the variable named receiver where a call through it stands, as (namespace, name);
        None where it cannot be told."""
        around = [span for span in self.spans.get(path, ()) if span[0] <= line <= span[1]]
        scope = next((span[3] for span in around if span[3] is not None), None)
        if receiver == "this":
            return ("", scope.split("::")[-1]) if scope and arrow else None
        raws = {span[2] for span in around}
        declared = [entry for entry in self.variables.get((path, receiver), ())
                    if entry[0] <= line and entry[1] in raws]
        if declared:
            typeref = max(declared, key=lambda entry: entry[0])[2]
            return declared_class(typeref, arrow, self.aliases) if typeref else None
        if not around:
            return None
        if scope:
            owners = bases_of(scope.split("::")[-1])[0]
            typerefs = {typeref for owner, typeref in self.fields.get(receiver, ())
                        if owner.split("::")[-1] in owners}
            if len(typerefs) == 1:
                return declared_class(typerefs.pop(), arrow, self.aliases)
        return None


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
    test_paths = list(source_files(tests))
    all_tags = run_ctags(src, *tests)
    tags = [tag for tag in all_tags if tag.get("path") in tree.texts]
    declared = Declared(all_tags)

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
            least, most = parameter_counts(tag)
            key = f"{qualified(tag)}/{'any' if most is None else most}"
            function = functions.setdefault(key, Function(key, qualified(tag), tag["name"]))
            function.tags.append(tag)
            function.files.add(tag["path"])
            function.scope = clean_scope(tag)
            # A default value is written where the function is declared, not where it is defined.
            function.least = least if function.least is None else min(function.least, least)
            function.most = most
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

    # The classes of the sources by their own name, each with the bases it names.
    bases = defaultdict(set)
    for tag in tags:
        if tag["kind"] in CLASS_KINDS:
            for base in filter(None, tag.get("inherits", "").split(",")):
                base = re.sub(r"<.*", "", base).strip()
                bases[tag["name"]].add(re.sub(r"^.*::", "", base.replace("public ", "").strip()))
    namespaces = {part for function in functions.values() for part in function.scope.split("::")} - set(classes)
    hierarchies = {}

    def bases_of(name):
        """The class of that name and its bases, and whether one of them is neither ours nor foreign (a
        template parameter, a class the check does not know), so that a member may hide there."""
        if name not in hierarchies:
            found, todo, open_end = set(), [name], False
            while todo:
                current = todo.pop()
                if current in found:
                    continue
                found.add(current)
                for base in bases.get(current, ()):
                    if base in classes:
                        todo.append(base)
                    elif not is_foreign("", base):
                        open_end = True
            hierarchies[name] = (found, open_end)
        return hierarchies[name]

    def of_class(candidates, name):
        """The candidates that are members of that class or its bases; all of them where a member may hide
        in a base the check does not know."""
        family, open_end = bases_of(name)
        own = [f for f in candidates if f.scope and f.scope.split("::")[-1] in family]
        return own if own or not open_end else candidates

    def narrowed(candidates, shape):
        """The candidates a call of that shape can reach."""
        if shape is None:
            return candidates
        kind, whose, counts = shape
        if counts is not None:
            candidates = [f for f in candidates if f.takes(counts)]
        if kind == "scope":
            if whose == "":
                return [f for f in candidates if not f.scope]
            if whose in classes:
                return of_class(candidates, whose)
            if whose in namespaces:
                inside = [f for f in candidates if whose in f.scope.split("::")]
                return inside or candidates
            return [] if is_foreign("", whose) else candidates
        if kind == "member" and whose is not None:
            namespace, name = whose
            if name in classes:
                return of_class(candidates, name)
            return [] if is_foreign(namespace, name) else candidates
        return candidates

    short_names = set(by_short)
    full_texts = {}

    def shape_at(path, text_lines, number, column, word):
        """What a name written there tells of the functions it can call; None: any of its name."""
        if word not in short_names:
            return None
        if path not in full_texts:
            offsets, total = [], 0
            for line in text_lines:
                offsets.append(total)
                total += len(line) + 1
            full_texts[path] = ("\n".join(text_lines), offsets)
        text, offsets = full_texts[path]
        start = offsets[number - 1] + column
        kind, qualifier, receiver, arrow, counts = call_shape(text, start, start + len(word))
        if kind == "scope":
            return kind, qualifier, counts
        if kind == "member":
            whose = declared.receiver_class(path, number, receiver, arrow, bases_of) if receiver else None
            return kind, whose, counts
        return None if counts is None else (None, None, counts)

    def words_of(path, numbers):
        found = []
        for number in numbers:
            skip = dict(dropped.get((path, number), {}))
            for match in WORD.finditer(tree.texts[path][number - 1]):
                word = match.group(0)
                if skip.get(word):
                    skip[word] -= 1
                else:
                    found.append((word, shape_at(path, tree.texts[path], number, match.start(), word)))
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
            file_scope_calls += [(word, None, None) for word, _ in words_of(path, macro_lines)]
            words = words_of(path, [number for number in lines_of if number not in in_macro])
            if function is None:
                file_scope_calls += [(word, path, shape) for word, shape in words]
            else:
                body_words[function.key].append((path, words))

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

    def called(call):
        """The functions a call reaches: a name, the file it is written in (None for a test's, which sees
        every file) and its shape (None: any function of the name)."""
        name, path, shape = call
        visible = tree.sees(path) if path is not None else None
        candidates = [f for f in by_short.get(name, ()) if visible is None or not visible.isdisjoint(f.files)]
        return narrowed(candidates, shape)

    def walk(roots, root_calls):
        """Every function reached from the given functions and calls."""
        reached, reached_classes = set(), set()
        waiting = defaultdict(set)  # a class not reached yet -> its members called so far
        seen_calls, todo, pending = set(), list(roots), list(root_calls)

        def reach_class(qualified_class):
            reached_classes.add(qualified_class)
            todo.extend(functions[key] for key in waiting.pop(qualified_class, ()))
            todo.extend(f for f in members[qualified_class] if with_class(f))

        while pending or todo:
            while pending:
                call = pending.pop()
                if call in seen_calls:
                    continue
                seen_calls.add(call)
                name, path, _ = call
                visible = tree.sees(path) if path is not None else None
                todo.extend(called(call))
                for qualified_class in classes.get(name, ()):
                    if qualified_class not in reached_classes and (
                            visible is None or not visible.isdisjoint(class_files[qualified_class])):
                        reach_class(qualified_class)
            while todo:
                function = todo.pop()
                if function.key in reached:
                    continue
                if is_member(function) and function.scope not in reached_classes and not with_class(function):
                    # A member of a class that nothing makes is not called, whatever calls its name.
                    waiting[function.scope].add(function.key)
                    continue
                reached.add(function.key)
                for path, words in body_words[function.key]:
                    pending.extend((word, path, shape) for word, shape in words)
                if function.short in own_virtuals:
                    # A call through our own virtual function reaches its overrides in every reached class.
                    todo.extend(by_short[function.short])
        return reached

    app_roots = [f for f in functions.values()
                 if not is_member(f) and (f.short.startswith("operator") or f.short in LANGUAGE_CALLED)]
    app_reached = walk(app_roots, file_scope_calls)

    # What tests reach: the functions their calls can reach (shaped as the application's are), and what
    # those call in turn.
    test_calls = set()
    for path in test_paths:
        key = str(path)
        test_lines = without_comments(path.read_text(encoding="utf-8", errors="replace")).split("\n")
        for number, line in enumerate(test_lines, start=1):
            for match in WORD.finditer(line):
                word = match.group(0)
                test_calls.add((word, None, shape_at(key, test_lines, number, match.start(), word)))
    test_named = {f.key for call in test_calls for f in called(call)}
    test_reached = walk([], list(test_calls))

    found = []
    for key, lines in sorted(tree.lines.items()):
        for number in markers_without_reason(lines):
            found.append(f"{key}:{number}: a way in for tests without its reason; say after \"Seen by tests:\""
                         " why a test needs it and cannot go the application's way")
    for key, function in sorted(functions.items()):
        name = function.name
        if key in app_reached or name in KEPT:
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
        if key in test_named:
            if not any(tag["line"] in marked.get(tag["path"], ()) for tag in function.tags):
                found.append(f"{where}: {name} is called by tests only; let the application use it, remove it"
                             " with the tests of it alone, or declare it under a \"// Seen by tests:\" line")
        elif key not in test_reached:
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
