#!/usr/bin/env python3
"""Fails when two source files of one library define the same file-scope name.

A unity build compiles several .cpp files of a target as one, so two files of a folder that each define a
helper of the same name in an anonymous namespace (or as a static function) compile alone but break the day
both land in one batch. A batch takes neighbouring files of the library's sorted sources, so files of
neighbouring folders can share one too. This lists, per library, the names each .cpp defines at file scope: what an anonymous
namespace holds at its top level and the static functions and variables outside any namespace. A repeat
within a library is reported with both files; exit status 1.

Usage: check_file_scope_names.py <folder>...   (each folder is searched recursively)
"""

import re
import sys
from collections import defaultdict
from pathlib import Path

# A declaration that starts at column 0 names something; the name is the last identifier before the
# first "(", "=", "{", ";" or "[" (a function, a variable, a constant), or the word after struct/class/enum.
TYPE_RE = re.compile(r"^(?:template\s*<.*>\s*)?(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)\s*(?:[:{]|$)")
USING_RE = re.compile(r"^using\s+(\w+)\s*=")
DECL_RE = re.compile(r"^(?!(?:return|if|for|while|switch|else|case|namespace|using|typedef|template|public|private|"
                     r"protected|Q_\w+)\b)[\w:<>,\s\*&~]*?\b(\w+)\s*(?:\(|=|\{|\[|;)")
SKIP_WORDS = {"operator", "namespace", "Q_DECLARE_METATYPE", "Q_LOGGING_CATEGORY", "Q_GLOBAL_STATIC"}


def strip_comments_and_strings(text):
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            chunk = text[i:n if j < 0 else j + 2]
            out.append("\n" * chunk.count("\n"))
            i = n if j < 0 else j + 2
        elif text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            chunk = text[i:n if end < 0 else end + len(m.group(1)) + 2]
            out.append('""' + "\n" * chunk.count("\n"))
            i = n if end < 0 else end + len(m.group(1)) + 2
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def file_scope_names(path):
    """The names a .cpp defines at file scope, each with its line."""
    lines = strip_comments_and_strings(path.read_text(encoding="utf-8", errors="replace")).split("\n")
    names = {}
    # Stack of the open braces: "anon" for an anonymous namespace, "ns" for a named one, "block" otherwise.
    stack = []
    for number, line in enumerate(lines, 1):
        in_anon = bool(stack) and all(kind in ("anon", "ns") for kind in stack) and "anon" in stack
        at_top = all(kind == "ns" for kind in stack)
        stripped = line.strip()
        if line and not line[0].isspace() and not stripped.startswith("#") and not stripped.startswith("}"):
            name = None
            m = TYPE_RE.match(line) or USING_RE.match(line)
            if m and in_anon:
                name = m.group(1)
            elif in_anon or (at_top and re.match(r"^(?:static|inline\s+static|static\s+inline)\b", line)):
                m = DECL_RE.match(line)
                # A definition of a class member ("Type Class::name(") names nothing new.
                head = line.split("(")[0].split()
                if m and not (head and "::" in head[-1]):
                    name = m.group(1)
            if name and name not in SKIP_WORDS and not name.startswith("Q_"):
                names.setdefault(name, number)
        # Track braces of this line.
        for token in re.finditer(r"namespace\s*\{|namespace\s+[\w:]+\s*\{|\{|\}", line):
            text = token.group(0)
            if text == "}":
                if stack:
                    stack.pop()
            elif text.startswith("namespace"):
                stack.append("anon" if re.match(r"namespace\s*\{", text) else "ns")
            else:
                stack.append("block")
    return names


def library_of(path, folder):
    """The library whose unity batches the file joins: batches take neighbouring files of the library's sorted
    sources, so two files of neighbouring folders can share one."""
    parts = path.parts
    if "vantrel" in parts:
        top = parts[parts.index("vantrel") + 1] if parts.index("vantrel") + 1 < len(parts) else ""
        return "src/vantrel (GUI)" if top in ("app", "view") else "src/vantrel (core)"
    if "lumafold" in parts:
        return "src/lumafold"
    return str(folder)


def main(folders):
    by_folder = defaultdict(lambda: defaultdict(list))
    for folder in folders:
        for path in sorted(Path(folder).rglob("*.cpp")):
            for name, line in file_scope_names(path).items():
                by_folder[library_of(path, folder)][name].append((path, line))
    repeats = []
    for folder, names in sorted(by_folder.items()):
        for name, places in sorted(names.items()):
            if len(places) > 1:
                repeats.append((folder, name, places))
    for folder, name, places in repeats:
        where = ", ".join(f"{path}:{line}" for path, line in places)
        print(f"{folder}: file-scope name '{name}' is defined by more than one file: {where}")
    if repeats:
        print(f"{len(repeats)} repeated file-scope names: share the helper or give it the file's own prefix.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["src"]))
