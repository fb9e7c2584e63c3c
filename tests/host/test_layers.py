#!/usr/bin/env python3
"""The layer check passes on the tree and fails on a tree with an include that points up."""
import pathlib
import subprocess
import sys
import tempfile

checker, root = sys.argv[1], sys.argv[2]


def run(tree):
    return subprocess.run([sys.executable, checker, "--root", tree], capture_output=True, text=True)


tree = run(root)
if tree.returncode != 0:
    print(tree.stdout)
    sys.exit("the tree has includes that point up the layers")

cases = [
    ("app/foundation/bad.cpp", '#include "settings/settings_page.h"\n', "foundation must not include settings/"),
    ("app/foundation/bad.h", '#include "shell/root_app.h"\n', "foundation must not include shell/"),
    ("app/printer/bad.cpp", '#include "printing/main_page.h"\n', "printer must not include printing/"),
    ("host/bad.cpp", '#include "prepare/native.h"\n', "host must not include prepare/"),
]
for path, text, expected in cases:
    with tempfile.TemporaryDirectory() as tmp:
        target = pathlib.Path(tmp, path)
        target.parent.mkdir(parents=True)
        target.write_text('#include "foundation/log.h"\n' + text)
        result = run(tmp)
        if result.returncode == 0 or expected not in result.stdout:
            sys.exit(f"{path}: the wrong include was not reported: {result.stdout}")
print("layer check: tree clean, every wrong include reported")
