#!/usr/bin/env python3
"""Checks the dependency rule of src/'s parts over every file, as the build has it.

A file of src/NAME/ may include "NAME/x.h", "OTHER/x.h" where the build gives
it OTHER's include directory (it links fontloop_OTHER, directly or through
PUBLIC links), and a header of engine/ by its bare name where it sees
engine/. The compiler refuses anything else in what it compiles; this looks
where it does not: headers (checked as their part's library sees them) and
the other platform's files. No quoted include anywhere climbs out of its
folder with "..", and no target gets src/ itself as an include directory.

  check_includes.py SOURCE_DIR BUILD_DIR

Prints each offence and exits 1 if there is one.
"""
import json
import re
import shlex
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def seen_parts(include_dirs, parts_dir, engine_dir):
    """The parts (and "engine") that a list of include directories shows."""
    seen = set()
    for d in include_dirs:
        d = Path(d)
        if d.parent == parts_dir:
            seen.add(d.name)
        elif d == engine_dir:
            seen.add("engine")
    return seen


def include_dirs_of(command):
    words = shlex.split(command)
    dirs = []
    for i, w in enumerate(words):
        for flag in ("-I", "-isystem"):
            if w == flag and i + 1 < len(words):
                dirs.append(words[i + 1])
            elif w.startswith(flag) and len(w) > len(flag):
                dirs.append(w[len(flag):])
    return dirs


def main():
    source, build = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    src, parts_dir, engine_dir = source / "src", build / "parts", source / "engine"
    parts = sorted(p.name for p in src.iterdir() if p.is_dir())
    offences = []

    # What each part's library sees, and what each compiled file sees.
    library_sees = {}
    for part in parts:
        listed = build / "layout" / f"{part}.includes"
        if not listed.exists():
            offences.append(f"src/{part}: no library fontloop_{part} made by fontloop_part()")
            continue
        dirs = [line for line in listed.read_text().splitlines() if line]
        if any(Path(d) == src for d in dirs):
            offences.append(f"fontloop_{part}: has src/ itself as an include directory")
        library_sees[part] = seen_parts(dirs, parts_dir, engine_dir)
    file_sees = {}
    for entry in json.loads((build / "compile_commands.json").read_text()):
        command = entry.get("command") or shlex.join(entry["arguments"])
        dirs = include_dirs_of(command)
        if any(Path(d) == src for d in dirs):
            offences.append(f"{entry['file']}: compiled with src/ itself as an include directory")
        path = (Path(entry["directory"]) / entry["file"]).resolve()
        file_sees.setdefault(path, set()).update(seen_parts(dirs, parts_dir, engine_dir))

    for top in ("src", "engine", "fuzz", "bench", "tests"):
        for path in sorted((source / top).rglob("*")):
            if path.suffix not in (".h", ".c", ".cpp", ".inc") or not path.is_file():
                continue
            shown = path.relative_to(source)
            part = shown.parts[1] if top == "src" else None
            sees = file_sees.get(path.resolve(), library_sees.get(part, set())) | {part}
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                found = INCLUDE.match(line)
                if not found:
                    continue
                name = found.group(1)
                where = f"{shown}:{number}: \"{name}\""
                if ".." in Path(name).parts:
                    offences.append(f"{where} climbs out of its folder")
                    continue
                if part is None:
                    continue
                if "/" in name:
                    owner = name.split("/", 1)[0]
                    if owner not in parts:
                        offences.append(f"{where} names no part of src/")
                    elif owner not in sees:
                        offences.append(f"{where}: src/{part} does not link fontloop_{owner}")
                elif not (engine_dir / name).is_file():
                    offences.append(f"{where}: a part's own headers are included by their part's name")
                elif "engine" not in sees:
                    offences.append(f"{where}: src/{part} does not link the engine")

    for offence in offences:
        print(offence)
    if offences:
        return 1
    print(f"the parts' includes keep to their links ({', '.join(parts)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
