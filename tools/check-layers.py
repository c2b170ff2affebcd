#!/usr/bin/env python3
"""Lists the includes between the folders of a source tree and fails when two
folders include each other or stand in a circle.

    tools/check-layers.py [--list] [REPO]
    tools/check-layers.py [--list] --tree DIR [--include DIR]...

Without --tree it checks the repository's two trees: src/ (includes searched in
src and src/api) and demo/src/ (in demo/src, src/api and src). In src/ the public
header api/kxBaylineSdk.h counts alone, as the layer below every folder. Each include
"x" is resolved as the compiler does: beside the including file first, then in
the include folders in order. An include counts between two folders of a tree
when it names a file of another folder of the same tree; one that names a file
outside the tree (the demo's "device/md5.h" is the library's src/device/md5.h)
or nothing on disk does not count.

Prints one line per pair of folders with the number of includes (every
include with --list). On a circle it prints the folders of the circle and every
include between them as "file: include -> target" and exits 1.
"""

import argparse
import os
import re
import sys

# The public header declares the records and calls that every folder of the
# library uses and includes nothing of the library: it counts as a layer of its
# own, below the folders, not as part of api/.
PUBLIC_HEADER = os.path.join("api", "kxBaylineSdk.h")

SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(path, tree, alone):
    """The first folder of path below tree ("." for a file directly in it), or the
    path itself for a file that counts alone."""
    relative = os.path.relpath(path, tree)
    if relative in alone:
        return relative
    parts = relative.split(os.sep)
    return parts[0] if len(parts) > 1 else "."


def includes_between_folders(tree, include_dirs, alone=()):
    """{(from_folder, to_folder): [(file, include, target)]} for the tree."""
    tree = os.path.realpath(tree)
    edges = {}
    for directory, subdirs, names in os.walk(tree):
        subdirs.sort()
        for name in sorted(names):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(directory, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
            for line in lines:
                m = INCLUDE.match(line)
                if not m:
                    continue
                include = m.group(1)
                target = None
                for base in [directory] + include_dirs:
                    candidate = os.path.realpath(os.path.join(base, include))
                    if os.path.isfile(candidate):
                        target = candidate
                        break
                if target is None or not target.startswith(tree + os.sep):
                    continue
                a, b = folder_of(path, tree, alone), folder_of(target, tree, alone)
                if a != b:
                    edges.setdefault((a, b), []).append(
                        (os.path.relpath(path, tree), include, os.path.relpath(target, tree)))
    return edges


def circles(edges):
    """The groups of folders that reach each other (Tarjan), each sorted."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return sorted(groups)


def check(label, tree, include_dirs, listing, alone=()):
    edges = includes_between_folders(tree, [os.path.realpath(d) for d in include_dirs], alone)
    print(f"{label}: includes between folders")
    for (a, b), found in sorted(edges.items()):
        print(f"  {a} -> {b}: {len(found)}")
        if listing:
            for path, include, target in found:
                print(f"    {path}: \"{include}\" -> {target}")
    groups = circles(edges)
    for group in groups:
        members = set(group)
        pairs = sorted({tuple(sorted(p)) for p in edges
                        if p[0] in members and p[1] in members and (p[1], p[0]) in edges})
        if len(group) == 2:
            print(f"{label}: FAIL: {group[0]} and {group[1]} include each other")
        else:
            print(f"{label}: FAIL: {', '.join(group)} stand in a circle"
                  + "".join(f"; {a} and {b} include each other" for a, b in pairs if len(group) > 2))
        for (a, b), found in sorted(edges.items()):
            if a in members and b in members:
                for path, include, target in found:
                    print(f"    {path}: \"{include}\" -> {target}")
    if not groups:
        print(f"{label}: the folders depend one way")
    return not groups


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("repo", nargs="?", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--tree", help="check this tree only")
    parser.add_argument("--include", action="append", default=[],
                        help="a further include folder for --tree (after the tree itself)")
    parser.add_argument("--alone", action="append", default=[],
                        help="a file of the --tree (path below it) that counts as a folder of its own")
    parser.add_argument("--list", action="store_true", help="print every include between folders")
    args = parser.parse_args()
    if args.tree:
        if not os.path.isdir(args.tree):
            print(f"check-layers: no folder {args.tree}", file=sys.stderr)
            return 2
        ok = check(args.tree, args.tree, [args.tree] + args.include, args.list, set(args.alone))
    else:
        repo = args.repo
        src, api, demo = (os.path.join(repo, p) for p in ("src", "src/api", "demo/src"))
        for tree in (src, demo):
            if not os.path.isdir(tree):
                print(f"check-layers: no folder {tree}", file=sys.stderr)
                return 2
        ok = check("src", src, [src, api], args.list, {PUBLIC_HEADER})
        ok = check("demo/src", demo, [demo, api, src], args.list) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
