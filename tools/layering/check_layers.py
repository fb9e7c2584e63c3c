#!/usr/bin/env python3
"""Fails when an include in app/ or host/ points up the layers.

Each folder may include itself and the folders listed for it; an include of any other app
folder is reported with its file and line. Run with --root to check another tree (the test
does, on a small tree with a wrong include)."""
import argparse
import pathlib
import re
import sys

# Bottom up. A folder sees the ones below it that are listed, never one above.
ALLOWED = {
    "l10n": set(),
    "foundation": {"l10n"},
    "printer": {"foundation", "l10n"},
    "controls": {"printer", "foundation", "l10n"},
    "prepare": {"controls", "printer", "foundation", "l10n"},
    "printing": {"prepare", "controls", "printer", "foundation", "l10n"},
    "settings": {"printing", "prepare", "controls", "printer", "foundation", "l10n"},
    "shell": {"settings", "printing", "prepare", "controls", "printer", "foundation", "l10n"},
}
# The host knows the application only through its entry point and the platform interfaces.
HOST_ALLOWED = ("shell/app_entry.h", "foundation/platform/")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(include):
    head = include.split("/", 1)[0]
    return head if head in ALLOWED else None


def check(root):
    problems = []
    app = root / "app"
    for path in sorted(app.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        own = path.relative_to(app).parts[0]
        if own not in ALLOWED:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = folder_of(match.group(1))
            if target is None or target == own or target in ALLOWED[own]:
                continue
            problems.append(f"{path.relative_to(root)}:{number}: {own} must not include {match.group(1)}")
    host = root / "host"
    for path in sorted(host.rglob("*")) if host.is_dir() else []:
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if match and folder_of(match.group(1)) and not match.group(1).startswith(HOST_ALLOWED):
                problems.append(f"{path.relative_to(root)}:{number}: host must not include {match.group(1)}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=str(pathlib.Path(__file__).resolve().parents[2]))
    args = parser.parse_args()
    problems = check(pathlib.Path(args.root))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) point up the layers")
        return 1
    print("layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
