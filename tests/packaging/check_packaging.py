#!/usr/bin/env python3
"""Checks of the build tree and of an installed tree that a distribution would make.

  stage   --build B --stage S            installs the build into S (prefix S/usr), afresh
  runpath --tree T...                    every ELF file under each T: each RUNPATH/RPATH entry
                                         starts with $ORIGIN (none empty, none relative)
  planted --exe E... --libs L...         starts each executable from a folder that holds copies
                                         of the libraries it and libApp need: none of them (nor any
                                         other file) is looked up in the current folder
  deb     --build B --out O              cpack -G DEB, then dpkg-deb --contents and lintian
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ELF_MAGIC = b"\x7fELF"
ET_EXEC, ET_DYN = 2, 3


def elf_type(path):
    """ET_EXEC or ET_DYN for a linked ELF file, None for anything else (objects, archives, text)."""
    try:
        with open(path, "rb") as f:
            head = f.read(18)
    except OSError:
        return None
    if len(head) < 18 or head[:4] != ELF_MAGIC:
        return None
    little = head[5] == 1
    kind = int.from_bytes(head[16:18], "little" if little else "big")
    return kind if kind in (ET_EXEC, ET_DYN) else None


def search_paths(path):
    """The RUNPATH and RPATH entries of `path` as readelf -d reports them."""
    out = subprocess.run(["readelf", "-d", "-W", str(path)], capture_output=True, text=True, check=True).stdout
    entries = []
    for line in out.splitlines():
        if "(RUNPATH)" in line or "(RPATH)" in line:
            value = line.split("[", 1)[1].rsplit("]", 1)[0]
            entries.append(("RUNPATH" if "(RUNPATH)" in line else "RPATH", value))
    return entries


def runpath(args):
    problems, checked = [], 0
    for tree in args.tree:
        for dirpath, dirnames, filenames in os.walk(tree):
            # Other tests' scratch files (test-tmp) are no part of the build; an installed tree
            # given on its own is checked whole.
            dirnames[:] = [d for d in dirnames if d not in ("CMakeFiles", "test-tmp")]
            for name in filenames:
                path = pathlib.Path(dirpath, name)
                if path.is_symlink() or elf_type(path) is None:
                    continue
                checked += 1
                for tag, value in search_paths(path):
                    for entry in value.split(":"):
                        if not entry.startswith("$ORIGIN"):
                            shown = entry if entry else "(empty: the current folder)"
                            problems.append(f"{path}: {tag} [{value}] has the entry {shown}")
    for problem in problems:
        print(problem)
    if checked == 0:
        sys.exit("no ELF file found")
    print(f"{checked} ELF files, {len(problems)} bad search path entries")
    return 1 if problems else 0


def needed_names(path):
    """The DT_NEEDED names of `path`."""
    out = subprocess.run(["readelf", "-d", "-W", str(path)], capture_output=True, text=True, check=True).stdout
    return [line.split("[", 1)[1].rsplit("]", 1)[0] for line in out.splitlines() if "(NEEDED)" in line]


def needed_libraries(path):
    """The resolved paths of what `path` needs, as the loader finds them (ldd)."""
    out = subprocess.run(["ldd", str(path)], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "=>" and parts[2].startswith("/"):
            found[parts[0]] = parts[2]
    return found


def planted(args):
    failures = 0
    for exe in args.exe:
        exe = pathlib.Path(exe).resolve()
        with tempfile.TemporaryDirectory(prefix="kv-planted-") as tmp:
            folder = pathlib.Path(tmp, "downloads")
            home = pathlib.Path(tmp, "home")
            folder.mkdir()
            home.mkdir()
            # Working copies of the real libraries: whichever is taken from here would load and run,
            # so nothing but the loader's trace tells it apart.
            libs, direct = {}, set()
            for lib in [exe] + [pathlib.Path(p) for p in args.libs]:
                libs.update(needed_libraries(lib))
                direct.update(needed_names(lib))
            planted_names = sorted(n for n in direct if n in libs)
            for name in planted_names:
                shutil.copy(libs[name], folder / name)
            for name in ("libnative.so", "libApp.so"):
                (folder / name).write_bytes(b"not a library\n")
            env = dict(os.environ)
            env.update(
                QT_QPA_PLATFORM="offscreen",
                HOME=str(home),
                XDG_DATA_HOME=str(home / ".local/share"),
                XDG_CONFIG_HOME=str(home / ".config"),
                XDG_DOCUMENTS_DIR=str(home / "Documents"),
                KORVANE_CLOSE_AFTER_MS="300",
                LD_DEBUG="libs",
            )
            env.pop("LD_LIBRARY_PATH", None)
            run = subprocess.run([str(exe)], cwd=folder, env=env, capture_output=True, text=True, timeout=120)
            trace = run.stderr.splitlines()
            looked_here, mapped_here, loaded = [], [], []
            for line in trace:
                text = line.split(":", 1)[-1].strip()
                for marker in ("trying file=", "calling init: "):
                    if text.startswith(marker):
                        target = text[len(marker) :]
                        resolved = pathlib.Path(os.path.realpath(folder / target))
                        if marker == "calling init: ":
                            loaded.append(str(resolved))
                        if not target.startswith("/") or folder in resolved.parents:
                            (mapped_here if marker == "calling init: " else looked_here).append(target)
            print(f"{exe}: planted {len(planted_names)} libraries ({', '.join(planted_names[:6])}, ...)")
            problems = []
            if run.returncode != 0:
                problems.append(f"exit status {run.returncode}: {run.stderr[-2000:]}")
            if mapped_here:
                problems.append("mapped from the current folder: " + ", ".join(sorted(set(mapped_here))))
            if looked_here:
                problems.append(f"{len(looked_here)} lookups in the current folder, e.g. " + ", ".join(looked_here[:4]))
            private = exe.parent.parent / "lib" / "korVane"
            for name in ("libnative.so", "libApp.so"):
                if str((private / name).resolve()) not in loaded:
                    problems.append(f"{name} was not loaded from {private}")
            for problem in problems:
                print(f"  {problem}")
            if problems:
                failures += 1
            else:
                print(f"  nothing looked up in {folder}; libnative.so and libApp.so from {private}")
    return 1 if failures else 0


def stage(args):
    target = pathlib.Path(args.stage)
    shutil.rmtree(target, ignore_errors=True)
    subprocess.run(["cmake", "--install", args.build, "--prefix", str(target / "usr")], check=True,
                   stdout=subprocess.DEVNULL)
    for path in sorted(target.rglob("*")):
        print(path.relative_to(target))
    return 0


def deb(args):
    out = pathlib.Path(args.out)
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    config = pathlib.Path(args.build, "CPackConfig.cmake")
    subprocess.run(["cpack", "-G", "DEB", "--config", str(config), "-B", str(out)], check=True)
    packages = sorted(out.glob("*.deb"))
    if len(packages) != 1:
        sys.exit(f"expected one package in {out}, found {packages}")
    package = packages[0]
    info = subprocess.run(["dpkg-deb", "--field", str(package), "Package", "Version", "Depends"],
                          capture_output=True, text=True, check=True).stdout
    print(info)
    contents = subprocess.run(["dpkg-deb", "--contents", str(package)], capture_output=True, text=True,
                              check=True).stdout
    print(contents)
    problems = []
    depends = next((line for line in info.splitlines() if line.startswith("Depends:")), "")
    for needed in ("libc6", "libqt6core6", "libqt6widgets6", "liblcms2-2"):
        if needed not in depends:
            problems.append(f"Depends lacks {needed} (dpkg-shlibdeps): {depends}")
    names = {line.split()[-1].lstrip(".") for line in contents.splitlines() if line.split()}
    for path in (
        "/usr/bin/korVane",
        "/usr/lib/korVane/libnative.so",
        "/usr/lib/korVane/libApp.so",
        "/usr/share/applications/org.korvane.korvane.desktop",
        "/usr/share/metainfo/org.korvane.korvane.metainfo.xml",
        "/usr/share/icons/hicolor/scalable/apps/org.korvane.korvane.svg",
        "/usr/share/doc/korvane/copyright",
    ):
        if path not in names:
            problems.append(f"the package lacks {path}")
    for stray in ("/usr/lib/libnative.so", "/usr/lib/libApp.so"):
        if stray in names:
            problems.append(f"the package puts {stray} in the system's library folder")
    # Errors fail; warnings and the rest are shown.
    lint = subprocess.run(["lintian", "--no-tag-display-limit", "--display-level", ">=info", str(package)],
                          capture_output=True, text=True)
    print("lintian:")
    print(lint.stdout or "(nothing to say)", lint.stderr)
    errors = [line for line in lint.stdout.splitlines() if line.startswith("E:")]
    warnings = [line for line in lint.stdout.splitlines() if line.startswith("W:")]
    print(f"lintian: {len(errors)} errors, {len(warnings)} warnings")
    problems += errors
    for problem in problems:
        print(problem)
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("stage")
    p.add_argument("--build", required=True)
    p.add_argument("--stage", required=True)
    p = sub.add_parser("runpath")
    p.add_argument("--tree", nargs="+", required=True)
    p = sub.add_parser("planted")
    p.add_argument("--exe", nargs="+", required=True)
    p.add_argument("--libs", nargs="*", default=[])
    p = sub.add_parser("deb")
    p.add_argument("--build", required=True)
    p.add_argument("--out", required=True)
    args = parser.parse_args()
    return {"stage": stage, "runpath": runpath, "planted": planted, "deb": deb}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
