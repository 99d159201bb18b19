#!/usr/bin/python3
"""Lists the functions longer than a limit (80 lines by default), tests left out.

Reads the compile database of a configured build (CMAKE_EXPORT_COMPILE_COMMANDS)
and walks clang's syntax tree of every translation unit, so that member
functions defined in headers and in class bodies count too. A function's length
runs from its first line (the signature) to its closing brace. Each function
is reported once, however many units include it.

Usage: long_functions.py BUILD_DIR [--limit N] [--fail]
Exits 1 when --fail is given and a function is too long.
"""
import argparse
import json
import os
import shlex
import sys
from concurrent.futures import ThreadPoolExecutor

import clang.cindex as ci

FUNCTION_KINDS = {
    ci.CursorKind.FUNCTION_DECL,
    ci.CursorKind.CXX_METHOD,
    ci.CursorKind.CONSTRUCTOR,
    ci.CursorKind.DESTRUCTOR,
    ci.CursorKind.CONVERSION_FUNCTION,
    ci.CursorKind.FUNCTION_TEMPLATE,
}
LEFT_OUT = ("tests/",)


def load_library():
    for candidate in ("/usr/lib/llvm-14/lib/libclang-14.so.1", "/usr/lib/llvm-14/lib/libclang.so.1"):
        if os.path.exists(candidate):
            ci.Config.set_library_file(candidate)
            return


def arguments(entry):
    args = entry.get("arguments") or shlex.split(entry["command"])
    # The launcher (ccache) and the compiler come before the first option.
    while args and not args[0].startswith("-"):
        args = args[1:]
    out = ["-working-directory=" + entry["directory"]]
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c"):
            skip = a == "-o"
            continue
        if not a.startswith("-") and a.endswith(os.path.basename(entry["file"])):
            continue
        out.append(a)
    return out


def walk(cursor, root, found):
    for child in cursor.get_children():
        loc = child.location
        if loc.file is None or not os.path.realpath(loc.file.name).startswith(root):
            continue
        if child.kind in FUNCTION_KINDS and child.is_definition():
            ext = child.extent
            path = os.path.relpath(os.path.realpath(ext.start.file.name), root)
            lines = ext.end.line - ext.start.line + 1
            found[(path, ext.start.line)] = (lines, child.spelling)
        elif child.kind in (ci.CursorKind.NAMESPACE, ci.CursorKind.CLASS_DECL,
                            ci.CursorKind.STRUCT_DECL, ci.CursorKind.CLASS_TEMPLATE,
                            ci.CursorKind.UNEXPOSED_DECL, ci.CursorKind.LINKAGE_SPEC):
            walk(child, root, found)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--limit", type=int, default=80)
    parser.add_argument("--fail", action="store_true")
    opts = parser.parse_args()
    root = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    load_library()
    with open(os.path.join(opts.build, "compile_commands.json")) as f:
        entries = json.load(f)
    entries = [e for e in entries
               if os.path.realpath(e["file"]).startswith(root + os.sep)
               and not os.path.relpath(os.path.realpath(e["file"]), root).startswith(LEFT_OUT)
               and "/_deps/" not in e["file"] and "_autogen" not in e["file"]]

    def parse(entry):
        index = ci.Index.create()
        tu = index.parse(entry["file"], args=arguments(entry) + ["-Wno-everything"],
                         options=ci.TranslationUnit.PARSE_INCOMPLETE)
        found = {}
        walk(tu.cursor, root + os.sep, found)
        return found

    found = {}
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        for part in pool.map(parse, entries):
            found.update(part)
    long = sorted((path, line, n, name) for (path, line), (n, name) in found.items()
                  if n > opts.limit and not path.startswith(LEFT_OUT))
    for path, line, n, name in long:
        print(f"{path}:{line}: {name}: {n} lines")
    if long:
        print(f"{len(long)} function(s) over {opts.limit} lines.")
    return 1 if long and opts.fail else 0


if __name__ == "__main__":
    sys.exit(main())
