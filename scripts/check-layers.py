#!/usr/bin/env python3
"""Checks that includes point only downward between the libraries under src/.

  - src/core/ (Qt Core only: notices, money, the clock, the program folder, INI files, passwords)
    includes nothing of ours outside itself;
  - src/db/ includes nothing of the desks or the programs;
  - the lending desk (src/lending/) and the cataloguing desk (src/cataloguing/) do not include
    each other (the readers' web catalogue may use the ISBN library);
  - nothing outside src/programs/ includes a program's files;
  - services (every file outside a ui/ folder, except the two windowed subsystems lending/shell
    and cataloguing/desk) include no Qt Widgets header and no window header (a ui/ folder).

Prints every offending include as file:line and exits 1 when there is one.
"""
import os
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

WINDOWED = ("lending/shell/", "cataloguing/desk/")
# The readers' web catalogue is a program of its own beside the two desks; it reads ISBNs in every
# form the way the cataloguing desk does, through the same library.
SHARED_WITH_THE_WEB_CATALOGUE = {"cataloguing/opac/isbnkit.h"}


def widget_headers():
    names = set()
    for base in ("/usr/include/x86_64-linux-gnu/qt6/QtWidgets", "/usr/include/qt6/QtWidgets"):
        if os.path.isdir(base):
            names.update(n for n in os.listdir(base) if n.startswith("Q") and "." not in n)
    return names


def main():
    widgets = widget_headers()
    faults = []
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        rel = path.relative_to(SRC).as_posix()
        is_ui = "/ui/" in rel
        is_service = not is_ui and not rel.startswith(WINDOWED) and not rel.startswith("programs/")
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            system, header = m.group(1) == "<", m.group(2)
            why = None
            if system:
                name = header.split("/")[-1]
                if is_service and (header.startswith("QtWidgets/") or name in widgets):
                    why = "a service includes a Qt Widgets header"
            elif rel.startswith("core/") and not header.startswith("core/"):
                why = "the common library includes something of ours above it"
            elif rel.startswith("db/") and header.startswith(("lending/", "cataloguing/", "programs/")):
                why = "the database layer includes a desk or a program"
            elif (rel.startswith("lending/") and header.startswith("cataloguing/")
                  and not (rel.startswith("lending/opac/") and header in SHARED_WITH_THE_WEB_CATALOGUE)):
                why = "the lending desk includes the cataloguing desk"
            elif rel.startswith("cataloguing/") and header.startswith("lending/"):
                why = "the cataloguing desk includes the lending desk"
            elif not rel.startswith("programs/") and header.startswith("programs/"):
                why = "a library includes a program's file"
            elif is_service and "/ui/" in header:
                why = "a service includes a window header"
            elif is_service and header.startswith("lending/shell/"):
                why = "a service includes the desk shell"
            if why:
                faults.append(f"src/{rel}:{number}: {header}: {why}")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
