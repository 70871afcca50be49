#!/usr/bin/python3
"""Holds the engine's named instances to fontconfig's for each font file given.

fontconfig lists a variable face's named instances as patterns of their own
(index (n + 1) << 16 for instance n), each with its PostScript name and style,
and leaves out an instance at the face's default coordinates (the face itself
stands for it). The engine's report (engine_report) lists every instance; the
two must name the same instances alike.

Usage: compare_fontconfig.py ENGINE_REPORT DIRECTORY|FILE...
(a directory stands for the .ttf and .otf files in it)
"""
import glob
import os
import subprocess
import sys


def fontconfig_instances(path):
    out = subprocess.run(["fc-query", "--format", "%{index}\t%{postscriptname}\t%{style[0]}\n", path],
                         check=True, capture_output=True, text=True).stdout
    found = set()
    for line in out.splitlines():
        index, postscript, style = line.split("\t")
        index = int(index)
        if index >= 1 << 16:
            found.add((index & 0xFFFF, (index >> 16) - 1, postscript, style))
    return found


def unquote(text):
    assert text.startswith('"') and text.endswith('"'), text
    return text[1:-1].replace('\\"', '"').replace("\\\\", "\\")


def engine_instances(report, path):
    out = subprocess.run([report, path], check=True, capture_output=True, text=True).stdout
    defaults = {}
    found = set()
    for line in out.splitlines():
        fields = line.split("\t")
        kind = fields[1].split(" ")
        if kind[0] == "axis":
            defaults.setdefault(int(kind[1]), []).append(fields[4])
        elif kind[0] == "instance":
            face, instance = int(kind[1]), int(kind[2])
            if fields[7].split(",") == defaults.get(face, []):
                continue  # at the defaults: fontconfig lists the face alone
            found.add((face, instance, unquote(fields[2]), unquote(fields[3])))
    return found


def main(report, paths):
    failed = False
    total = 0
    for path in paths:
        ours, theirs = engine_instances(report, path), fontconfig_instances(path)
        total += len(ours)
        if not theirs:
            print(f"{path}: fontconfig lists no named instance", file=sys.stderr)
            failed = True
        for only, side in ((ours - theirs, "engine"), (theirs - ours, "fontconfig")):
            for face, instance, postscript, style in sorted(only):
                print(f"{path}: face {face} instance {instance} {postscript!r} {style!r} only in {side}",
                      file=sys.stderr)
                failed = True
    print(f"{len(paths)} files, {total} named instances")
    return 1 if failed else 0


def files(arguments):
    found = []
    for a in arguments:
        found += sorted(glob.glob(os.path.join(a, "*.[ot]tf"))) if os.path.isdir(a) else [a]
    return found


if __name__ == "__main__":
    paths = files(sys.argv[2:])
    if not paths:
        print("no font files: is fonts-inter-variable installed (scripts/deps.sh)?", file=sys.stderr)
        sys.exit(1)
    sys.exit(main(sys.argv[1], paths))
