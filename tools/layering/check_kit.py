#!/usr/bin/env python3
"""Fails when a screen draws its look itself instead of through the widget kit.

Outside app/foundation/widgets/ and the theme (app/foundation/theme.*), a line of app/ may not
- create a label with `new QLabel` (the kit's makeLabel, makeTextLabel, makePageTitle and
  makeDialogTitle make them),
- call setFont on a widget (the kit's setTextRole gives a widget a text role's font; a QPainter's
  setFont, called on `p` or `painter`, draws and is not a widget's look),
- call setStyleSheet (the theme's style sheet styles roles),
- set a dialog's margins by hand: setContentsMargins with a literal 24 (the kit's
  setDialogPadding gives the dialogs' one padding).

A line may break a rule when it, or a comment line just above it, says why:
`// kit-exempt: <reason>`. Only a handful of such lines are allowed (MAX_EXEMPT). Run with
--root to check another tree (the test does, on a small tree with a screen that breaks each rule)."""
import argparse
import pathlib
import re
import sys

# The kit itself and the theme may build the look.
KIT = ("app/foundation/widgets/", "app/foundation/theme.")
MAX_EXEMPT = 12

EXEMPT = re.compile(r"//\s*kit-exempt:\s*(\S.*)$")
COMMENT_ONLY = re.compile(r"^\s*//")
RULES = [
    (re.compile(r"\bnew\s+QLabel\b"), "new QLabel: build labels with the kit's makeLabel/makeTextLabel"),
    (re.compile(r"setFont\s*\("), "setFont: give a widget a text role with the kit's setTextRole"),
    (re.compile(r"\bsetStyleSheet\s*\("), "setStyleSheet: the theme styles roles"),
    (
        re.compile(r"\bsetContentsMargins\s*\([^;]*\b24\b"),
        "hand-set dialog margins: use the kit's setDialogPadding",
    ),
]
# A receiver named p or painter is a QPainter.
PAINTER_FONT = re.compile(r"\b(?:p|painter)(?:\.|->)setFont\s*\(")


def strip_comment(line):
    # Good enough for this code base: no "//" inside the string literals these rules look for.
    index = line.find("//")
    return line if index < 0 else line[:index]


def scan(root):
    problems, exempt = [], []
    app = root / "app"
    for path in sorted(app.rglob("*")) if app.is_dir() else []:
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(root).as_posix()
        if relative.startswith(KIT):
            continue
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            code = strip_comment(line)
            broken = []
            for pattern, message in RULES:
                hits = len(pattern.findall(code))
                if pattern is RULES[1][0]:
                    hits -= len(PAINTER_FONT.findall(code))
                if hits > 0:
                    broken.append(message)
            if not broken:
                continue
            reason = EXEMPT.search(line)
            if reason is None and number >= 2 and COMMENT_ONLY.match(lines[number - 2]):
                reason = EXEMPT.search(lines[number - 2])
            if reason is not None:
                exempt.append(f"{relative}:{number}: {reason.group(1).strip()}")
                continue
            for message in broken:
                problems.append(f"{relative}:{number}: {message}")
    return problems, exempt


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=str(pathlib.Path(__file__).resolve().parents[2]))
    parser.add_argument("--list-exempt", action="store_true", help="print the exempt lines and their reasons")
    args = parser.parse_args()
    problems, exempt = scan(pathlib.Path(args.root))
    if args.list_exempt:
        for line in exempt:
            print("exempt:", line)
    for problem in problems:
        print(problem)
    if len(exempt) > MAX_EXEMPT:
        problems.append("too many")
        print(f"{len(exempt)} kit-exempt lines; at most {MAX_EXEMPT} are allowed")
    if problems:
        print(f"kit: {len(problems)} line(s) draw outside the kit")
        return 1
    print(f"kit: every screen draws through the kit ({len(exempt)} exempt line(s))")
    return 0


if __name__ == "__main__":
    sys.exit(main())
