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
    # The printer layer sees the foundation but not its widgets, nor any screen or dialog.
    ("app/printer/bad.cpp", '#include "foundation/widgets/image_views.h"\n',
     "printer must not include foundation/widgets/"),
    ("app/printer/simulation/bad.cpp", '#include "foundation/widgets/image_views.h"\n',
     "printer must not include foundation/widgets/"),
    ("app/printer/bad.h", '#include "controls/printer_dialogs.h"\n', "printer must not include controls/"),
    ("host/bad.cpp", '#include "prepare/bridge/native.h"\n', "host must not include prepare/"),
    # A subfolder is checked by its parent's row.
    ("app/prepare/page/bad.cpp", '#include "printing/home/main_page.h"\n', "prepare must not include printing/"),
    ("app/settings/wifi/bad.h", '#include "shell/root_app.h"\n', "settings must not include shell/"),
    # The host sees one subfolder of the foundation, not its siblings.
    ("host/window.cpp", '#include "foundation/widgets/flow_layout.h"\n',
     "host must not include foundation/widgets/"),
    # The rows below the engine's see neither the container nor native's C headers; the host neither.
    ("app/foundation/widgets/bad.cpp", "#include <korvane_container/container.h>\n",
     "foundation must not include korvane_container/"),
    ("app/printer/link/bad.cpp", '#include "kv_native.h"\n', "printer must not include kv_native.h"),
    ("app/printer/simulation/core/bad.cpp", '#include "kv_bridge.h"\n', "printer must not include kv_bridge.h"),
    ("host/bad.h", '#include "kv_native.h"\n', "host must not include kv_native.h"),
    ("host/bad.cpp", "#include <korvane_container/container.h>\n", "host must not include korvane_container/"),
    # The simulated printer's core is plain C++; the model around it is not.
    ("app/printer/simulation/core/bad.h", "#include <QTimer>\n", "the simulation core must not include QTimer"),
    # The engine and the container: no Qt, nothing of the application, nothing of native.
    ("vintrel/src/engine/bad.cpp", "#include <QString>\n", "vintrel must not include QString"),
    ("vintrel/libs/korvane_container/src/bad.cpp", '#include "foundation/log.h"\n',
     "vintrel must not include foundation/"),
    ("vintrel/src/loaders/bad.h", '#include "kv_bridge.h"\n', "vintrel must not include kv_bridge.h"),
    # native sees the engine only.
    ("native/src/bad.cpp", '#include "printer/printer_model.h"\n', "native must not include printer/"),
    ("native/src/bad.h", "#include <QtCore/QObject>\n", "native must not include QtCore/"),
    # An include is judged by the file it names: a relative one from the including file's folder.
    ("app/foundation/bad.cpp", '#include "../printing/print_start.h"\n',
     "foundation must not include printing/print_start.h (written ../printing/print_start.h)"),
    ("app/printer/link/bad.h", '#include "../../settings/wifi/wifi_page.h"\n', "printer must not include settings/"),
    ("app/foundation/bad.h", '#include "./../shell/root_app.h"\n', "foundation must not include shell/"),
    ("host/bad.cpp", '#include "../app/prepare/bridge/native.h"\n', "host must not include prepare/"),
    ("vintrel/src/engine/bad.cpp", '#include "../../../app/foundation/log.h"\n', "vintrel must not include foundation/"),
    ("native/src/bad.cpp", '#include "../../native/include/../../app/printer/printer_model.h"\n',
     "native must not include printer/"),
]


# Files the wrong includes may name; an include is judged the same whether its file exists or not.
EXISTING = ["app/printing/print_start.h", "app/shell/root_app.h", "app/foundation/log.h"]

FIRST = {
    "host": '#include "shell/app_entry.h"\n',
    "vintrel": "#include <vector>\n",
    "native": "#include <vector>\n",
}


def write(tmp, path, text):
    target = pathlib.Path(tmp, path)
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text(text)


for path, text, expected in cases:
    with tempfile.TemporaryDirectory() as tmp:
        for named in EXISTING:
            write(tmp, named, "#pragma once\n")
        # An include the folder may make comes first; it must not hide the wrong one.
        first = FIRST.get(path.split("/", 1)[0], '#include "foundation/log.h"\n')
        write(tmp, path, first + text)
        result = run(tmp)
        if result.returncode == 0 or expected not in result.stdout:
            sys.exit(f"{path}: the wrong include was not reported: {result.stdout}")
# ...and may include what its parent's row allows.
allowed = [
    ("app/settings/wifi/good.cpp",
     '#include "printing/home/main_page.h"\n#include "settings/editor/printer_settings_editor.h"\n'),
    ("app/printer/simulation/good.cpp",
     '#include <QTimer>\n#include "printer/simulation/core/simulated_printer.h"\n'),
    # The printer layer sees the rest of the foundation; the controls above it see the widgets.
    ("app/printer/good.cpp", '#include "foundation/navigator.h"\n#include "foundation/app_settings.h"\n'),
    ("app/controls/good.cpp", '#include "foundation/widgets/image_views.h"\n#include "printer/printer_views.h"\n'),
    ("app/prepare/bridge/good.cpp", '#include "kv_native.h"\n#include <korvane_container/container.h>\n'),
    ("native/src/good.cpp",
     '#include "kv_bridge.h"\n#include "engine/vintrel.h"\n#include <korvane_container/error.h>\n'),
    # The simulated printer reads uploaded print files; the host keeps the bridge's exports bound.
    ("app/printer/simulation/core/good.cpp", "#include <korvane_container/container.h>\n"),
    ("host/good.cpp", '#include "shell/app_entry.h"\n#include "kv_bridge.h"\n'),
    ("vintrel/src/engine/good.cpp", '#include "dither/dither_masks.h"\n#include <korvane_container/kv_log.h>\n'),
    # A relative include that stays in the folder's own row or points down passes.
    ("app/printing/home/good.cpp", '#include "../print_start.h"\n#include "../../foundation/log.h"\n'),
    ("app/shell/good.cpp", '#include "../printing/print_start.h"\n'),
]
for path, text in allowed:
    with tempfile.TemporaryDirectory() as tmp:
        write(tmp, path, text)
        result = run(tmp)
        if result.returncode != 0:
            sys.exit(f"{path}: an allowed include was reported: {result.stdout}")
print("layer check: tree clean, every wrong include reported")
