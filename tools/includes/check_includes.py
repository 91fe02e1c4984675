#!/usr/bin/env python3
"""Keeps the layers of the source tree.

Reads every #include "..." of the tree's C++ files, maps each file to its
folder (a top-level folder, or a sub-folder of runtime/ as its own node) and
fails when

  (a) folders include each other in a cycle, or
  (b) a folder includes from a folder of a higher layer (LAYERS below).

Folders of one layer may include each other as long as that makes no cycle.
Test code may include anything and is left out of the graph: everything under
tests/ and bench/, every *_test.cpp and test support header (test_support.h,
*_test_support.h, and any header that only test code includes), and the
programs beside the libraries (*_fuzz.cpp, *_demo.cpp).

    tools/includes/check_includes.py           check, exit 1 on a fault
    tools/includes/check_includes.py --dot     print the graph for Graphviz
    tools/includes/check_includes.py --root D  check the tree at D

Standard library only.
"""

import argparse
import os
import re
import sys

# Folders whose files may include anything.
TEST_FOLDERS = {"tests", "bench"}

# Lowest layer first. A folder includes only from its own layer and the
# layers before it. The runtime's areas keep the order of their object
# libraries (runtime/CMakeLists.txt); the DataWindow engine's sub-folders are
# one area there (vrt_dw) and layers of their own here.
LAYERS = [
    ("runtime/testing", ["runtime/testing"]),
    ("runtime/core", ["runtime/core"]),
    ("runtime/sys", ["runtime/sys"]),
    ("runtime/sql", ["runtime/sql"]),
    ("runtime/ui", ["runtime/ui"]),
    # the DataWindow engine: its values, expressions and definitions under
    # the core (data, buffers, describe/modify, update); graphs, rendering,
    # save-as and the control on top of it, each knowing only those below
    ("runtime/dw/data", ["runtime/dw/data"]),
    ("runtime/dw/expr", ["runtime/dw/expr"]),
    ("runtime/dw/syntax", ["runtime/dw/syntax"]),
    ("runtime/dw/import", ["runtime/dw/import"]),
    ("runtime/dw", ["runtime/dw"]),
    ("runtime/dw/graph", ["runtime/dw/graph"]),
    ("runtime/dw/render", ["runtime/dw/render"]),
    ("runtime/dw/saveas", ["runtime/dw/saveas"]),
    ("runtime/dw/control", ["runtime/dw/control"]),
    ("runtime/xlskit", ["runtime/xlskit"]),
    # the session (where the logged-in user, role and connection live) and
    # the controls every window shares
    ("session and controls", ["session", "controls"]),
    # the subsystems of kestrum and lunvex
    ("subsystems", ["users", "navigation", "listframe", "students", "division", "query",
                    "viewtools", "preview", "printing", "maintenance", "graphs", "xlsexport"]),
    # the program: application object, globals, main frame
    ("shell", ["shell"]),
    # test programs and benchmarks: they may include anything, nothing
    # includes them
    ("tests and benchmarks", sorted(TEST_FOLDERS)),
]

# runtime/dw's sub-folders that are nodes of their own; any other sub-folder
# of a runtime area (runtime/ui/graph) belongs to its area.
DW_PARTS = {"data", "syntax", "expr", "graph", "import", "render", "saveas", "control"}

SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp")
THIRD_PARTY = {"third_party", "thirdparty", "3rdparty", "external", "extern", "vendor"}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


def skipped_folder(path, name):
    """Build directories, the build's own files (cmake/: its precompiled
    headers list what most files include), third-party code, hidden folders."""
    return (name.startswith(".") or name in ("build", "cmake") or name.startswith(("build-", "build_"))
            or name.lower() in THIRD_PARTY or os.path.exists(os.path.join(path, name, "CMakeCache.txt")))


def source_files(root):
    for here, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not skipped_folder(here, d))
        for f in sorted(files):
            if f.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(here, f), root).replace(os.sep, "/")


def folder_of(path):
    """The node of a file: its top-level folder, or its runtime/ area."""
    parts = path.split("/")
    if len(parts) < 2:
        return None
    if parts[0] == "runtime" and len(parts) >= 3:
        if parts[1] == "dw" and len(parts) >= 4 and parts[2] in DW_PARTS:
            return "runtime/dw/" + parts[2]
        return "runtime/" + parts[1]
    return parts[0]


def is_test_code(path):
    """Tests and the programs beside the libraries: a test, a test's support
    header, a fuzz target, a demo."""
    name = path.rsplit("/", 1)[-1]
    return (path.split("/")[0] in TEST_FOLDERS or name == "test_support.h"
            or name.endswith(("_test.cpp", "_test_support.h", "_fuzz.cpp", "_demo.cpp")))


def resolve(root, path, name):
    """The included file, beside the including one or from the top of the
    tree (the one include directory of every target); None when it is not in
    the tree (a generated or outside header)."""
    for base in (os.path.dirname(path), ""):
        candidate = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if not candidate.startswith("../") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def test_only_headers(includes):
    """The headers that only test code includes (directly, or through other
    such headers): support for tests wherever it lives."""
    includers = {}
    for path, targets in includes.items():
        for target in targets:
            includers.setdefault(target, set()).add(path)
    test_only = set()
    changed = True
    while changed:
        changed = False
        for header, users in includers.items():
            if header in test_only or header.endswith((".cpp", ".cc", ".cxx")) or is_test_code(header):
                continue
            if all(is_test_code(u) or u in test_only for u in users):
                test_only.add(header)
                changed = True
    return test_only


def include_edges(root):
    """{(from folder, to folder): [(file, included file), ...]} of the code
    that is not test code."""
    includes = {}
    for path in source_files(root):
        if folder_of(path) is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        includes[path] = [t for t in (resolve(root, path, name) for name in INCLUDE.findall(text)) if t is not None]
    test_only = test_only_headers(includes)
    edges = {}
    folders = set()
    for path, targets in includes.items():
        source = folder_of(path)
        if is_test_code(path) or path in test_only:
            continue
        folders.add(source)
        for target in targets:
            dest = folder_of(target)
            if dest is None or dest == source:
                continue
            folders.add(dest)
            edges.setdefault((source, dest), []).append((path, target))
    return folders, edges


def layer_index():
    index = {}
    for i, (_, members) in enumerate(LAYERS):
        for folder in members:
            index[folder] = i
    return index


def cycles(folders, edges):
    """The strongly connected components of more than one folder (Tarjan)."""
    succ = {f: sorted(b for (a, b) in edges if a == f) for f in folders}
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in succ[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in sorted(folders):
        if v not in index:
            visit(v)
    return sorted(found)


def check(root, out):
    """Prints every fault; returns the number of faults."""
    folders, edges = include_edges(root)
    layers = layer_index()
    faults = 0

    for folder in sorted(folders - set(layers)):
        faults += 1
        print(f"folder {folder} is in no layer: add it to LAYERS in tools/includes/check_includes.py",
              file=out)

    def show(a, b):
        print(f"    {a} -> {b}", file=out)
        for path, target in edges[(a, b)]:
            print(f"        {path} includes {target}", file=out)

    # A cycle is closed by its edges that do not go down a layer: those are
    # the ones to cut (a cycle across layers has an upward edge, listed again
    # below).
    for component in cycles(folders, edges):
        faults += 1
        print("include cycle between " + ", ".join(component) + ":", file=out)
        members = set(component)
        for (a, b) in sorted(edges):
            if a in members and b in members and layers.get(a, -1) <= layers.get(b, -1):
                show(a, b)

    for (a, b) in sorted(edges):
        if a in layers and b in layers and layers[a] < layers[b]:
            faults += 1
            print(f"upward include: {a} (layer {LAYERS[layers[a]][0]}) includes from "
                  f"{b} (layer {LAYERS[layers[b]][0]}):", file=out)
            show(a, b)
    return faults


def dot(root, out):
    """The folder graph in Graphviz's language: one box per layer, the
    offending edges red."""
    folders, edges = include_edges(root)
    layers = layer_index()
    component_of = {}
    for i, component in enumerate(cycles(folders, edges)):
        for folder in component:
            component_of[folder] = i
    print("digraph includes {", file=out)
    print("  rankdir=BT;", file=out)
    print("  node [shape=box, fontname=sans];", file=out)
    for i, (name, members) in enumerate(LAYERS):
        present = [m for m in members if m in folders]
        if not present:
            continue
        print(f'  subgraph cluster_{i} {{ label="{name}";', file=out)
        for m in present:
            print(f'    "{m}";', file=out)
        print("  }", file=out)
    for folder in sorted(folders - set(layers)):
        print(f'  "{folder}" [color=red];', file=out)
    for (a, b) in sorted(edges):
        upward = a in layers and b in layers and layers[a] < layers[b]
        cyclic = a in component_of and component_of.get(b) == component_of[a]
        attrs = f'label="{len(edges[(a, b)])}"'
        if upward or cyclic:
            attrs += ", color=red, fontcolor=red"
        print(f'  "{a}" -> "{b}" [{attrs}];', file=out)
    print("}", file=out)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Checks the include layers of the source tree.")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."),
                        help="top of the tree (default: this repository)")
    parser.add_argument("--dot", action="store_true", help="print the folder graph for Graphviz and exit")
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    if args.dot:
        dot(root, sys.stdout)
        return 0
    faults = check(root, sys.stdout)
    if faults:
        print(f"{faults} include fault(s)", file=sys.stdout)
        return 1
    print("includes keep the layers: no cycle, no upward include")
    return 0


if __name__ == "__main__":
    sys.exit(main())
