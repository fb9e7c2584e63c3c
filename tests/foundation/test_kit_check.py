#!/usr/bin/env python3
"""The kit check passes on the tree and fails on a screen that draws its look itself."""
import pathlib
import subprocess
import sys
import tempfile

checker, root = sys.argv[1], sys.argv[2]


def run(tree):
    return subprocess.run([sys.executable, checker, "--root", tree], capture_output=True, text=True)


def write(tmp, path, text):
    target = pathlib.Path(tmp, path)
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text(text)


tree = run(root)
if tree.returncode != 0:
    print(tree.stdout)
    sys.exit("the tree has screens that draw outside the kit")

# A screen that breaks each rule once, and the report each break must give.
broken = [
    ('  auto* title = new QLabel(tr("Title"), this);\n', "new QLabel"),
    ("  title->setFont(AppTheme::current().font(TextRole::titleLarge));\n", "setFont"),
    ("  setFont(QFont(QStringLiteral(\"Sans\"), 20));\n", "setFont"),
    ('  button->setStyleSheet(QStringLiteral("QPushButton { color: red; }"));\n', "setStyleSheet"),
    ("  layout->setContentsMargins(24, 24, 24, 24);\n", "hand-set dialog margins"),
    ("  column->setContentsMargins(24, 0, 24, 24);\n", "hand-set dialog margins"),
]
screen = "app/settings/pages/bad_screen.cpp"
for line, expected in broken:
    with tempfile.TemporaryDirectory() as tmp:
        write(tmp, screen, '#include "foundation/widgets/label.h"\n\nvoid build() {\n' + line + "}\n")
        result = run(tmp)
        if result.returncode == 0 or f"{screen}:4: {expected}" not in result.stdout:
            sys.exit(f"{line.strip()}: not reported as {expected}: {result.stdout}")

# Every break in one file is reported, each on its line.
with tempfile.TemporaryDirectory() as tmp:
    write(tmp, screen, "void build() {\n" + "".join(line for line, _ in broken) + "}\n")
    result = run(tmp)
    for number, (line, expected) in enumerate(broken, 2):
        if f"{screen}:{number}: {expected}" not in result.stdout:
            sys.exit(f"line {number} ({line.strip()}) was not reported: {result.stdout}")

# The kit and the theme build the look; a painter's font draws; a reason in a comment, on the
# line or just above it, exempts a line; a commented-out call is no call.
allowed = [
    ("app/foundation/widgets/label.cpp", "  auto* label = new QLabel(parent);\n  label->setFont(font);\n"),
    ("app/foundation/theme.cpp", '  app->setStyleSheet(sheet);\n'),
    (screen, "  p.setFont(symbols);\n  painter->setFont(option.font);\n  painter.setFont(mono);\n"),
    (screen, '  edit->setStyleSheet(sheet);  // kit-exempt: the text edit draws its own viewport\n'),
    (screen, "  // kit-exempt: a full-window notice, not a dialog\n  layout->setContentsMargins(24, 24, 24, 24);\n"),
    (screen, "  // title->setFont(big);\n"),
    (screen, "  layout->setContentsMargins(16, 8, 16, 8);\n"),
]
for path, text in allowed:
    with tempfile.TemporaryDirectory() as tmp:
        write(tmp, path, "void build() {\n" + text + "}\n")
        result = run(tmp)
        if result.returncode != 0:
            sys.exit(f"{path}: {text.strip()} was reported: {result.stdout}")

# An exemption needs a reason, and only a handful are allowed.
with tempfile.TemporaryDirectory() as tmp:
    write(tmp, screen, "void build() {\n  title->setFont(big);  // kit-exempt:\n}\n")
    if run(tmp).returncode == 0:
        sys.exit("an exemption without a reason was accepted")
with tempfile.TemporaryDirectory() as tmp:
    write(tmp, screen, "void build() {\n" + "  title->setFont(big);  // kit-exempt: a reason\n" * 40 + "}\n")
    result = run(tmp)
    if result.returncode == 0 or "kit-exempt lines" not in result.stdout:
        sys.exit(f"forty exemptions were accepted: {result.stdout}")
print("kit check: every rule reported, exemptions read")
