#!/usr/bin/env python3
"""Checks that every handle is closed by its owner (base/owned.h), nowhere else.

A call of a function that closes or frees what a C interface handed out
(close, CloseHandle, FindClose, RegCloseKey, closedir, the engine's free
functions, ...) may stand only in the Close of a traits struct, on the line
that defines it. Member calls (`socket.close()`, an Asio object closing
itself) are the objects' own business and pass. The files that implement
a release function themselves are named below with their reason.

  check_closes.py SOURCE_DIR

Scans src/ and fuzz/; prints each offence and exits 1 if there is one.
"""
import re
import sys
from pathlib import Path

CLOSERS = [
    "close", "closedir", "fclose", "free", "munmap",
    "CloseHandle", "FindClose", "RegCloseKey", "closesocket", "LocalFree", "UnmapViewOfFile", "VirtualFree",
    "BCryptCloseAlgorithmProvider", "BCryptDestroyHash", r"EVP_\w*_free",
    "freeFontSet", "freeTypeface", "freeString",
]
# A closer called as a free function (std:: or :: may stand before it), not
# as a member, and not a definition of a function of that name.
CALL = re.compile(r"(?<![\w.>])(?:std::|::)?(" + "|".join(CLOSERS) + r")\s*\(")
# The one place a close may stand: a traits struct's Close.
TRAITS_CLOSE = re.compile(r"\b(?:static\s+void\s+Close|\w*Traits::Close)\s*\(")

# Files that are a release function's own implementation, not a holder.
IMPLEMENTS = {
    "src/fonts/fake_engine.cpp": "the recording engine: it defines freeString, freeTypeface and freeFontSet",
    "src/base/file_memory_posix.cpp": "ReleaseFileMemory itself (a size goes with the pointer)",
    "src/base/file_memory_windows.cpp": "ReleaseFileMemory itself (a size goes with the pointer)",
    "src/base/page_memory_posix.cpp": "ReleasePages itself (a size goes with the pointer)",
    "src/base/page_memory_windows.cpp": "ReleasePages itself",
}


def code_of(line):
    """The line without a // comment (our code keeps no // inside strings
    on a line that closes anything)."""
    return line.split("//", 1)[0]


def main():
    source = Path(sys.argv[1]).resolve()
    offences = []
    for top in ("src", "fuzz"):
        for path in sorted((source / top).rglob("*")):
            if path.suffix not in (".cpp", ".h", ".c", ".inc") or not path.is_file():
                continue
            rel = path.relative_to(source).as_posix()
            if rel in IMPLEMENTS:
                continue
            in_block_comment = False
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                code = line
                if in_block_comment:
                    if "*/" not in code:
                        continue
                    code = code.split("*/", 1)[1]
                    in_block_comment = False
                if "/*" in code and "*/" not in code.split("/*", 1)[1]:
                    in_block_comment = True
                    code = code.split("/*", 1)[0]
                code = code_of(code)
                if CALL.search(code) and not TRAITS_CLOSE.search(code):
                    offences.append(f"{rel}:{number}: a handle closed outside its owner: {line.strip()}")
    for offence in offences:
        print(offence)
    if offences:
        print(f"{len(offences)} close call(s) outside traits; hold the handle in an Owned (base/owned.h)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
