#!/usr/bin/env python3
"""Copies the pages of docs/ that a package installs, with every link kept
working there: a link to a page the package does not install becomes plain
text that names it as a page of fontloop's source.

  package-docs.py OUT_DIR      writes the pages into OUT_DIR
  package-docs.py --check      checks that every relative link of the pages,
                               as installed, names an installed page (and a
                               heading of it, for a link with #)
"""
import re
import sys
import tempfile
from pathlib import Path

DOCS = Path(__file__).resolve().parent.parent / "docs"
# The user's pages: how to run it, pair sites, and use it from a web page.
INSTALLED = ["linux.md", "pairing.md", "running.md", "web-client.md", "http.md", "font-records.md"]
LINK = re.compile(r"\[([^\]]+)\]\(([^)#\s]*)(#[^)\s]*)?\)")


def rewrite(text):
    def one(match):
        label, target, anchor = match.group(1), match.group(2), match.group(3) or ""
        if re.match(r"[a-z]+:", target) or target == "" or target in INSTALLED:
            return match.group(0)
        return f"{label} (docs/{Path(target).name} in fontloop's source)"
    return LINK.sub(one, text)


def write(out):
    out.mkdir(parents=True, exist_ok=True)
    for name in INSTALLED:
        (out / name).write_text(rewrite((DOCS / name).read_text(encoding="utf-8")), encoding="utf-8")


def anchors(text):
    # GitHub's rule: lower case, punctuation but hyphens dropped, spaces to hyphens.
    found = set()
    for heading in re.findall(r"^#+ (.+)$", text, re.M):
        slug = re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
        found.add(slug)
    return found


def check():
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp)
        write(out)
        pages = {name: (out / name).read_text(encoding="utf-8") for name in INSTALLED}
        for name, text in pages.items():
            for match in LINK.finditer(text):
                target, anchor = match.group(2), (match.group(3) or "")[1:]
                if re.match(r"[a-z]+:", target):
                    continue
                page = target or name
                if page not in pages:
                    problems.append(f"{name}: {match.group(0)} names a page the package does not install")
                elif anchor and anchor not in anchors(pages[page]):
                    problems.append(f"{name}: {match.group(0)} names no heading of {page}")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        sys.exit(check())
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write(Path(sys.argv[1]))
