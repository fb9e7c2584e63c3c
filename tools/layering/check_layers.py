#!/usr/bin/env python3
"""Fails when an include in app/, host/, native/ or vintrel/ points up the layers.

Each folder may include itself and the folders listed for it (a subfolder by its parent's row);
an include of any other folder is reported with its file and line. An include is judged by the
file it names, found as the compiler finds it: a quoted one first beside the including file (so
"../printing/x.h" in app/foundation/ is app/printing/x.h), then in the tree's include folders; one
that names no file of the tree is judged by its text. Run with --root to check
another tree (the test does, on small trees with wrong includes)."""
import argparse
import os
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
# The rows that reach down to the engine and its C exports ("... and below").
SEES_ENGINE = {"controls", "prepare", "printing", "settings", "shell"}
# The host knows the application only through its entry point and the platform interfaces.
HOST_ALLOWED = ("shell/app_entry.h", "foundation/platform/")
# The simulated printer's behaviour, which the Qt model drives, is plain C++.
SIMULATION_CORE = ("printer", "simulation", "core")
# The printer row also reads print files through the container (the simulated printer's upload
# folder), never the native library.
SEES_CONTAINER = SEES_ENGINE | {"printer"}
# The host keeps libnative bound by naming the bridge's exports.
HOST_NATIVE = ("kv_bridge.h",)
# Parts of a listed folder that a row still must not see: the printer layer builds no widget and
# no dialog (its views and dialogs come through interfaces the upper layers install at start-up).
DENIED = {"printer": ("foundation/widgets/",)}

INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^">]+)[">]')
QT = re.compile(r"Q[A-Za-z]*(/|$)")
CONTAINER = "korvane_container/"
NATIVE = re.compile(r"kv_\w+\.h$")


# The include folders of the build, each with the name an include of one of its files has.
INCLUDE_ROOTS = (
    "app",
    "host",
    "native/include",
    "vintrel/src",
    "vintrel/libs/korvane_container/include",
)


def resolve(root, path, include, quoted):
    """The file of the tree that `include` in `path` names, or None when it names none."""
    if quoted:
        beside = pathlib.Path(os.path.normpath(path.parent / include))
        # A path that climbs or starts with ./ is the compiler's file whether or not it exists.
        if include.startswith(("./", "../")) or beside.is_file():
            return beside
    for folder in INCLUDE_ROOTS:
        candidate = root / folder / include
        if candidate.is_file():
            return pathlib.Path(os.path.normpath(candidate))
    return None


def name_in_tree(root, resolved):
    """The include text that names `resolved` from the include folders, as the table reads it."""
    try:
        relative = resolved.relative_to(root)
    except ValueError:
        return None
    for folder in sorted(INCLUDE_ROOTS, key=len, reverse=True):
        base = pathlib.PurePosixPath(folder)
        try:
            return pathlib.PurePosixPath(relative.as_posix()).relative_to(base).as_posix()
        except ValueError:
            continue
    return relative.as_posix()


def folder_of(include):
    head = include.split("/", 1)[0]
    return head if head in ALLOWED else None


def engine_part(include):
    """The engine's container or the native library's C headers; None for anything else."""
    if include.startswith(CONTAINER):
        return "the container"
    if NATIVE.fullmatch(include):
        return "native"
    return None


def includes(root, folder):
    """Each include of the folder's sources as (file, line, the name the table judges, as written)."""
    base = root / folder
    for path in sorted(base.rglob("*")) if base.is_dir() else []:
        if path.suffix not in (".h", ".cpp", ".c") or not path.is_file():
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if match:
                written = match.group(2)
                resolved = resolve(root, path, written, match.group(1) == '"')
                name = name_in_tree(root, resolved) if resolved is not None else None
                yield path, number, name or written, written


def check(root):
    problems = []

    def report(path, number, who, include, written):
        relative = path.relative_to(root).as_posix()
        shown = include if include == written else f"{include} (written {written})"
        problems.append(f"{relative}:{number}: {who} must not include {shown}")

    app = root / "app"
    for path, number, include, written in includes(root, "app"):
        own = path.relative_to(app).parts[0]
        if own not in ALLOWED:
            continue
        target = folder_of(include)
        if target is not None and target != own and target not in ALLOWED[own]:
            report(path, number, own, include, written)
        elif include.startswith(DENIED.get(own, ())):
            report(path, number, own, include, written)
        elif engine_part(include) and own not in SEES_ENGINE:
            if not (engine_part(include) == "the container" and own in SEES_CONTAINER):
                report(path, number, own, include, written)
        elif QT.match(include) and path.relative_to(app).parts[:3] == SIMULATION_CORE:
            report(path, number, "the simulation core", include, written)
    for path, number, include, written in includes(root, "host"):
        if (folder_of(include) and not include.startswith(HOST_ALLOWED)) or (
            engine_part(include) and include not in HOST_NATIVE
        ):
            report(path, number, "host", include, written)
    # The engine and the container: plain C++, no Qt, nothing of the application or of native.
    for path, number, include, written in includes(root, "vintrel"):
        if folder_of(include) or QT.match(include) or engine_part(include) == "native":
            report(path, number, "vintrel", include, written)
    # native sees the engine only.
    for path, number, include, written in includes(root, "native"):
        if folder_of(include) or QT.match(include):
            report(path, number, "native", include, written)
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
