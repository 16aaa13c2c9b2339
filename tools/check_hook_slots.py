#!/usr/bin/env python3
"""Fails when a hook slot of the sources is missing from the wiring test's inventory.

The wiring test (tests/app/tst_HookWiring.cpp) checks that every hook slot is filled after the wiring points, or
listed as not built yet. That holds only for the slots it knows, so this lists the slots the headers declare
and fails on one the test does not name:
- a static std::function member of a struct or class ("static inline std::function<...> name;"),
- a std::function member of a struct whose name ends in "Hooks",
- a std::function variable of a namespace ("inline std::function<...> name;"),
- an installable interface: a class with a "static void install(" (CoreUi, MountUi, NoticeUi), named
  by the class alone.
Settable values for the outside world (a default applies when they are empty) are exempt below.

Usage: check_hook_slots.py <source folder> <wiring test file>
"""

import re
import sys
from pathlib import Path

# Test seams with a default of their own, not hooks that a wiring point fills.
EXEMPT = {"shellwindow::trayHostAvailable", "shellwindow::launchProcess", "shellwindow::endEventLoop",
          "FeedbackDrag::testExec",
          # The time source, installed by tests that set the time.
          "Clock",
          # The connection controller installs itself when it is made, before either wiring point runs.
          "RcConnections"}

OWNER_RE = re.compile(r"^(\s*)(?:struct|class)\s+(\w+)\b[^;]*$")
NAMESPACE_RE = re.compile(r"^namespace\s+(\w+)\s*\{")
STATIC_RE = re.compile(r"^(\s*)static\s+inline\s+std::function<")
NS_VAR_RE = re.compile(r"^inline\s+std::function<")
MEMBER_RE = re.compile(r"^(\s+)std::function<")
INSTALL_RE = re.compile(r"^\s+static\s+void\s+install\(")


def declared_name(lines, start):
    """The name declared by the statement starting at lines[start] (it may span lines)."""
    text = ""
    for line in lines[start:start + 4]:
        text += " " + line.strip()
        if ";" in line:
            break
    m = re.search(r"(\w+)\s*(?:=[^;]*)?;", text)
    return m.group(1) if m else None


def slots(header):
    lines = header.read_text(encoding="utf-8", errors="replace").split("\n")
    owners = []  # (indent, name)
    namespace = None
    found = []
    for i, line in enumerate(lines):
        if line.strip().startswith("//"):
            continue
        m = NAMESPACE_RE.match(line)
        if m:
            namespace = m.group(1)
            continue
        m = OWNER_RE.match(line)
        if m:
            indent = len(m.group(1))
            owners = [o for o in owners if o[0] < indent] + [(indent, m.group(2))]
            continue
        if line.startswith("}"):
            owners = []
        indent = len(line) - len(line.lstrip())
        current = [o for o in owners if o[0] < indent]
        owner = "::".join(name for _, name in current)
        if STATIC_RE.match(line) and owner:
            found.append(f"{owner}::{declared_name(lines, i)}")
        elif NS_VAR_RE.match(line) and namespace and not owner:
            found.append(f"{namespace}::{declared_name(lines, i)}")
        elif MEMBER_RE.match(line) and current and current[-1][1].endswith("Hooks"):
            found.append(f"{owner}::{declared_name(lines, i)}")
        elif INSTALL_RE.match(line) and owner:
            found.append(owner)
    return found


def main(source_folder, test_file):
    inventory = Path(test_file).read_text(encoding="utf-8")
    missing = []
    for header in sorted(Path(source_folder).rglob("*.h")):
        for slot in slots(header):
            if slot in EXEMPT:
                continue
            # A nested owner is named from its innermost struct on ("ShellTray::Hooks::x"); an interface by
            # its class, in quotes.
            parts = slot.split("::")
            if len(parts) == 1:
                listed = f'"{slot}"' in inventory
            else:
                listed = any("::".join(parts[k:]) in inventory for k in range(len(parts) - 1))
            if not listed:
                missing.append(f"{header}: {slot}")
    for entry in missing:
        print(f"hook slot not in the wiring test's inventory: {entry}")
    return 1 if missing else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
