#!/usr/bin/env python3
"""Fails when a lambda that captures by value is written as a temporary inside a co_await expression.

The compiler this project builds with (GCC 12) destroys such a lambda temporary twice when the awaited
call takes it as a std::function: a captured QPointer then releases its guard twice, the guarded object's
reference data is freed while others still hold it, and the heap is corrupted when the object goes.
Give the lambda a name (a local std::function) and pass the local instead. Captures by reference or of
`this` only are trivially destroyed and are allowed.

Usage: check_coawait_lambdas.py <folder>...   (each folder is searched recursively); exit status 1 on a find.
"""

import re
import sys
from pathlib import Path

CO_AWAIT = re.compile(r"\bco_await\b")
LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(?:\(|mutable|\{|->)")
HARMLESS = re.compile(r"(?:&|this|&\w+)(?:\s*,\s*(?:&\w+|this))*")


def without_comments(text):
    """Blanks out comments and string literals, keeping every line break so line numbers stay."""
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', blank, text, flags=re.S)


def awaited_statement(text, start):
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c in "({[":
            depth += 1
        elif c in ")}]":
            depth -= 1
        elif c == ";" and depth <= 0:
            break
        i += 1
    return text[start:i]


def main(folders):
    found = []
    for folder in folders:
        for path in sorted(Path(folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            text = without_comments(path.read_text(encoding="utf-8", errors="replace"))
            for match in CO_AWAIT.finditer(text):
                for lam in LAMBDA.finditer(awaited_statement(text, match.start())):
                    captures = lam.group(1).strip()
                    if captures and not HARMLESS.fullmatch(captures):
                        line = text.count("\n", 0, match.start()) + 1
                        found.append(f"{path}:{line}: lambda capturing [{captures}] as a temporary in co_await")
    for entry in found:
        print(entry)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["src"]))
