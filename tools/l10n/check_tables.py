#!/usr/bin/env python3
"""Checks the English catalogue data against key tables written in Markdown.

    check_tables.py [--data DIR] TABLES.md [MORE.md ...]

A key table is a Markdown table whose header has a "Key" (or "Method") column and an "English text" column,
optionally an "Arguments" column. Each row names a key in backticks; its English text is either one quoted
text or plural forms (zero: "..."; one: "..."; other: "..."). Inside a quoted text, \\n is a line break and
\\" a double quote. Arguments are written "none", "1: integer (role), 2: text" or "{name} integer, {name} text".

For every quoted row the check reports a key that is missing from en.txt, a text or plural form that differs,
and arguments whose number or types differ. Rows whose text is described rather than quoted are listed as
skipped. Exits with 1 when anything differs.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_l10n  # noqa: E402

QUOTED = r'"((?:[^"\\]|\\.)*)"'
TYPES = {"integer": "int", "text": "text", "value": "value", "status": "value"}


def cells(line):
    """Splits a table row; a '|' inside a quoted text does not split."""
    body = line.strip()
    body = body[1:-1] if body.endswith("|") else body[1:]
    out, cur, quoted, i = [], "", False, 0
    while i < len(body):
        c = body[i]
        if c == "\\" and quoted:
            cur += body[i : i + 2]
            i += 2
            continue
        if c == '"':
            quoted = not quoted
        if c == "|" and not quoted:
            out.append(cur.strip())
            cur = ""
        else:
            cur += c
        i += 1
    out.append(cur.strip())
    return out


def parse_text(cell):
    m = re.fullmatch(QUOTED, cell.strip())
    if m:
        return {None: m.group(1)}
    forms = {f: t for f, t in re.findall(r"(zero|one|other):\s*" + QUOTED, cell)}
    if "other" in forms:
        return forms
    cell = cell.strip()
    if len(cell) > 1 and cell.startswith('"') and cell.endswith('"') and ":" not in cell.split('"')[0]:
        # Quote characters inside the text, written as they are: "Delete "{1}"?".
        return {None: cell[1:-1].replace('"', '\\"')}
    return None


def parse_args(cell):
    cell = cell.strip()
    if cell in ("none", ""):
        return []
    if cell.startswith("1:"):
        return [TYPES[t] for t in re.findall(r"\d:\s*(integer|text|status|value)", cell)]
    return [TYPES[t] for t in re.findall(r"\{\w+\}\s*(integer|text|value)", cell)]


def read_tables(path):
    rows, header = [], None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.startswith("| Key") or line.startswith("| Method"):
                header = [c.lower() for c in cells(line)]
                if "english text" not in header:
                    header = None
                continue
            if header and line.startswith("| `"):
                row = dict(zip(header, cells(line)))
                m = re.match(r"`(\w+)`(.*)", row.get("key") or row.get("method") or "")
                if not m:
                    continue
                rows.append(
                    {
                        "where": f"{os.path.basename(path)}:{number}",
                        "key": m.group(1),
                        "extra": m.group(2),
                        "texts": parse_text(row["english text"]),
                        "args": parse_args(row["arguments"]) if "arguments" in row else None,
                    }
                )
            elif not line.startswith("|") and line.strip():
                header = None
    return rows


def unescape(text):
    return text.replace("\\n", "\n").replace('\\"', '"')


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", default=os.path.join(os.path.dirname(__file__), "../../src/vantrel/l10n/data"))
    parser.add_argument("tables", nargs="+")
    ns = parser.parse_args()

    entries, order = gen_l10n.parse_file(os.path.join(ns.data, "en.txt"), "en", True)
    keys = gen_l10n.check_reference(entries, order)
    problems, skipped, checked = [], [], 0
    for path in ns.tables:
        for row in read_tables(path):
            key = row["key"]
            if row["texts"] is None:
                skipped.append(f"{row['where']}: {key}")
                continue
            checked += 1
            if key not in keys:
                problems.append(f"{row['where']}: {key}: missing from en.txt")
                continue
            ours = gen_l10n.texts_of(entries[key])
            if set(ours) != set(row["texts"]):
                problems.append(f"{row['where']}: {key}: forms {sorted(map(str, row['texts']))}, en.txt has {sorted(map(str, ours))}")
                continue
            for form, text in row["texts"].items():
                if unescape(text) != ours[form]:
                    problems.append(f"{row['where']}: {key}: text {text!r}, en.txt has {ours[form]!r}")
            our_types = [t for _, t in keys[key]["args"]]
            if row["args"] is not None:
                if row["args"] != our_types:
                    problems.append(f"{row['where']}: {key}: arguments {row['args']}, en.txt has {our_types}")
            else:
                named = []
                for text in row["texts"].values():
                    named += [p for p in re.findall(r"\{(\w+)\}", text) if p not in named]
                if len(named) != len(our_types):
                    problems.append(f"{row['where']}: {key}: {len(named)} arguments, en.txt has {len(our_types)}")
    for line in skipped:
        print(f"skipped (text not quoted): {line}")
    for line in problems:
        print(line)
    print(f"{checked} rows checked, {len(problems)} differ, {len(skipped)} skipped")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
