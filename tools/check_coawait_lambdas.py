#!/usr/bin/env python3
"""Fails on two shapes of co_await that the compiler this project builds with (GCC 12) gets wrong.

A lambda that captures by value, written as a temporary inside a co_await expression, is destroyed twice
when the awaited call takes it as a std::function: a captured QPointer then releases its guard twice, the
guarded object's reference data is freed while others still hold it, and the heap is corrupted when the
object goes. Give the lambda a name (a local std::function) and pass the local instead. Captures by
reference or of `this` only are trivially destroyed and are allowed.

A co_await that decides a branch (in the condition of an if, while, for or switch, or as an operand of
&&, || or ?:) can leave a coroutine frame that is never freed once the coroutine returns from the branch.
Take the awaited value into a local first and test the local. The init-statement of an if or a switch
(`if (const auto x = co_await f(); !x)`) is a declaration of its own and is allowed.

Usage: check_coawait_lambdas.py <folder>...   (each folder is searched recursively); exit status 1 on a find.
"""

import re
import sys
from pathlib import Path

CO_AWAIT = re.compile(r"\bco_await\b")
LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(?:\(|mutable|\{|->)")
HARMLESS = re.compile(r"(?:&|this|&\w+)(?:\s*,\s*(?:&\w+|this))*")
BRANCH_KEYWORD = re.compile(r"\b(if|while|for|switch)\s*(?:constexpr\s*)?$")
# `&&` that declares a forwarding reference (`auto &&x = ...`) rather than a logical and.
REFERENCE_DECLARATION = re.compile(r"\bauto\s*&&")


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


def enclosing_open(text, start):
    """The position of the innermost bracket left open before start, or -1 at the file's start."""
    depth = 0
    i = start - 1
    while i >= 0:
        c = text[i]
        if c in ")}]":
            depth += 1
        elif c in "({[":
            if depth == 0:
                return i
            depth -= 1
        i -= 1
    return -1


def level_parts(text, begin, end):
    """Splits text[begin:end] at the commas and semicolons that are not nested in a bracket."""
    parts = []
    depth = 0
    last = begin
    for i in range(begin, end):
        c = text[i]
        if c in "({[":
            depth += 1
        elif c in ")}]":
            depth -= 1
        elif c in ",;" and depth == 0:
            parts.append((last, i, c))
            last = i + 1
    parts.append((last, end, ""))
    return parts


def matching_close(text, opening):
    depth = 0
    for i in range(opening, len(text)):
        if text[i] in "({[":
            depth += 1
        elif text[i] in ")}]":
            depth -= 1
            if depth == 0:
                return i
    return len(text)


def flat(text, begin, end):
    """text[begin:end] with every bracketed part blanked, so only its own level's operators remain."""
    out = []
    depth = 0
    for c in text[begin:end]:
        if c in "({[":
            depth += 1
        out.append(c if depth == 0 else " ")
        if c in ")}]":
            depth -= 1
    return "".join(out)


def statement_start(text, start):
    i = start - 1
    depth = 0
    while i >= 0:
        c = text[i]
        if c in ")]":
            depth += 1
        elif c in "([":
            depth -= 1
        elif c in ";{}" and depth <= 0:
            return i + 1
        i -= 1
    return 0


def branching_await(text, position):
    """Why the co_await at position decides a branch, or None."""
    inner = position
    while True:
        opening = enclosing_open(text, inner)
        if opening < 0 or text[opening] == "{":
            begin, end = statement_start(text, inner), len(awaited_statement(text, inner)) + inner
            own = flat(text, begin, end)
            own = REFERENCE_DECLARATION.sub(" ", own)
            if "&&" in own or "||" in own or "?" in own:
                return "an operand of &&, || or ?:"
            return None
        close = matching_close(text, opening)
        parts = level_parts(text, opening + 1, close)
        keyword = BRANCH_KEYWORD.search(text[:opening])
        if text[opening] == "(" and keyword:
            kind = keyword.group(1)
            index = next(n for n, (b, e, _) in enumerate(parts) if b <= inner <= e)
            semicolons = [p for p in parts if p[2] == ";"]
            if kind == "for":
                if index == 1 and len(semicolons) == 2:
                    return "the condition of a for"
                if ":" in flat(text, opening + 1, close) and not semicolons:
                    return None
            elif not (kind in ("if", "switch") and index < len(semicolons)):
                return f"the condition of {'an' if kind == 'if' else 'a'} {kind}"
        for b, e, _ in parts:
            if b <= inner <= e:
                own = REFERENCE_DECLARATION.sub(" ", flat(text, b, e))
                if "&&" in own or "||" in own or "?" in own:
                    return "an operand of &&, || or ?:"
        inner = opening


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
                why = branching_await(text, match.start())
                if why:
                    line = text.count("\n", 0, match.start()) + 1
                    found.append(f"{path}:{line}: co_await in {why}; take the awaited value into a local first")
    for entry in found:
        print(entry)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["src"]))
