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
    ("app/foundation/bad.cpp", '#include "settings/pages/settings_page.h"\n', "foundation must not include settings/"),
    ("app/foundation/bad.h", '#include "shell/root_app.h"\n', "foundation must not include shell/"),
    ("app/printer/bad.cpp", '#include "printing/main_page.h"\n', "printer must not include printing/"),
    ("host/bad.cpp", '#include "prepare/bridge/native.h"\n', "host must not include prepare/"),
    # A subfolder is checked by its parent's row.
    ("app/prepare/page/bad.cpp", '#include "printing/home/main_page.h"\n', "prepare must not include printing/"),
    ("app/settings/wifi/bad.h", '#include "shell/root_app.h"\n', "settings must not include shell/"),
]
for path, text, expected in cases:
    with tempfile.TemporaryDirectory() as tmp:
        target = pathlib.Path(tmp, path)
        target.parent.mkdir(parents=True)
        target.write_text('#include "foundation/log.h"\n' + text)
        result = run(tmp)
        if result.returncode == 0 or expected not in result.stdout:
            sys.exit(f"{path}: the wrong include was not reported: {result.stdout}")
# ...and may include what its parent's row allows.
with tempfile.TemporaryDirectory() as tmp:
    target = pathlib.Path(tmp, "app/settings/wifi/good.cpp")
    target.parent.mkdir(parents=True)
    target.write_text('#include "printing/home/main_page.h"\n#include "settings/editor/printer_settings_editor.h"\n')
    result = run(tmp)
    if result.returncode != 0:
        sys.exit(f"an allowed include in a subfolder was reported: {result.stdout}")
print("layer check: tree clean, every wrong include reported")
