"""Checks the source tree's include structure: the layers include only downwards, the console's
two backends stay apart, and no units include each other in a circle.

The layers, from the top: app/, edit/, screen/, track/, console/. A file of a layer may include
headers of its own layer and of the layers below it, never of a layer above it.

Inside console/ there are two backends, console/terminal/ and console/memory/, and the build
links exactly one of them. Neither includes the other, and the part both share (the headers and
sources directly in console/, and console/services/) includes neither.

A unit is a header and its source (console/terminal/input.h and .cpp). When units include each
other in a circle, none of them can be read, changed or tested without the others; every
circle inside the folders of CIRCLE_FREE is named with the includes that close it.

Two folders have an overview header that lists their units in order, top first, and promises
that each calls only units below it in the list: the terminal backend's console/terminal/terminal.h
(the owner first) and the console services' console/services/services.h. Every include between
two units of such a folder that points up its list is named, and so is every unit of the folder
that the list leaves out (its place is unknown) and every unit it lists that the folder does not
hold. A tree without one of those headers has no such list to hold for that folder.

Each fault is printed as FILE:LINE and the exit status is 1.

    python3 tests/check_layers.py [ROOT]

ROOT is the source tree (default: the one this script is in). Tests, fuzz targets and benchmarks
stand beside the layers and may include any of them; they are not checked.
"""

import pathlib
import re
import sys

LAYERS = ["app", "edit", "screen", "track", "console"]  # top first
BACKENDS = ["console/terminal", "console/memory"]
CIRCLE_FREE = LAYERS  # every layer: no units anywhere include each other in a circle
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# The folders whose units are in order, and the header that lists each one's: one unit a line
# ("//   input       reading the terminal ..."), now and then a second one after a semicolon
# ("//   decoder     bytes into keys; key_tables: the key tables"); longer descriptions go on in
# lines indented further. The header itself ranks with the first unit (terminal.h is the owner's).
ORDERED = {"console/terminal": "console/terminal/terminal.h",
           "console/services": "console/services/services.h"}
LISTED_UNIT = re.compile(r"^// {3}(\w+) {2,}(.*)$")
SECOND_UNIT = re.compile(r";\s*(\w+):")


def layer_of(path):
    """The layer a path inside the tree (or an include's path) belongs to, or None."""
    first = pathlib.PurePosixPath(path).parts[0]
    return first if first in LAYERS else None


def backend_of(path):
    """The backend folder a path lies in, or None for the rest of the tree."""
    for backend in BACKENDS:
        if path.startswith(backend + "/"):
            return backend
    return None


def unit_of(path):
    """The unit a file or an included header belongs to: its path without the extension."""
    return str(pathlib.PurePosixPath(path).with_suffix(""))


def includes(root):
    """Yields (file, line number, included path) for every quoted include of the layers."""
    for layer in LAYERS:
        folder = root / layer
        if not folder.is_dir():
            continue
        for source in sorted(folder.rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            text = source.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if match:
                    yield source.relative_to(root).as_posix(), number, match.group(1)


def upward(found):
    for source, number, included in found:
        into = layer_of(included)
        if into and LAYERS.index(into) < LAYERS.index(layer_of(source)):
            yield "%s:%d includes %s, a header of a layer above %s/" % (
                source, number, included, layer_of(source))


def across_backends(found):
    for source, number, included in found:
        into = backend_of(included)
        if into is None or layer_of(source) != "console":
            continue
        own = backend_of(source)
        if own is None:
            yield "%s:%d includes %s: the console's shared part includes a backend (%s/)" % (
                source, number, included, into)
        elif own != into:
            yield "%s:%d includes %s: one backend includes the other (%s/)" % (
                source, number, included, into)


def circles(found):
    """Each circle of units (a strongly connected group of two or more), with its includes."""
    edges = {}
    where = {}
    for source, number, included in found:
        start, end = unit_of(source), unit_of(included)
        if start != end and layer_of(source) in CIRCLE_FREE:
            edges.setdefault(start, set()).add(end)
            where.setdefault((start, end), "%s:%d includes %s" % (source, number, included))
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(unit):  # Tarjan's algorithm; the trees here are small enough for recursion
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for other in sorted(edges.get(unit, ())):
            if other not in index:
                visit(other)
                low[unit] = min(low[unit], low[other])
            elif other in on_stack:
                low[unit] = min(low[unit], index[other])
        if low[unit] == index[unit]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == unit:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for unit in sorted(edges):
        if unit not in index:
            visit(unit)
    for group in groups:
        ties = [where[(a, b)] for a in group for b in sorted(edges.get(a, ())) if b in group]
        yield "circle of units %s: %s" % (", ".join(group), "; ".join(ties))


def listed_units(root, folder, overview):
    """The units the overview header lists, top first, each with its line there; None when the
    tree has no such header."""
    header = root / overview
    if not header.is_file():
        return None
    listed = []
    text = header.read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), 1):
        match = LISTED_UNIT.match(line)
        if match:
            for name in [match.group(1)] + SECOND_UNIT.findall(match.group(2)):
                listed.append((folder + "/" + name, number))
    return listed


def units_in(root, folder):
    """The units with a header or a source directly in the folder, each with its first file."""
    found = {}
    for source in sorted((root / folder).glob("*")):
        if source.suffix in (".h", ".cpp"):
            found.setdefault(unit_of(source.relative_to(root).as_posix()), source.name)
    return found


def out_of_order(root, found):
    for folder, overview in ORDERED.items():
        yield from folder_out_of_order(root, found, folder, overview)


def folder_out_of_order(root, found, folder, overview):
    listed = listed_units(root, folder, overview)
    if listed is None:
        return
    present = units_in(root, folder)
    rank = {unit: place for place, (unit, _) in enumerate(listed)}
    if listed:
        rank[unit_of(overview)] = 0  # the overview header ranks with the first unit
    for unit, number in listed:
        if unit not in present:
            yield "%s:%d lists the unit %s, which %s/ does not hold" % (
                overview, number, unit, folder)
    for unit, first in sorted(present.items()):
        if unit not in rank:
            yield "%s/%s:1 is the unit %s, which the list of %s leaves out: it has no place in " \
                  "the order" % (folder, first, unit, overview)
    for source, number, included in found:
        start, end = unit_of(source), unit_of(included)
        if start in rank and end in rank and rank[end] < rank[start]:
            above = listed[rank[end]][0]  # the first unit, for the overview header
            yield "%s:%d includes %s: %s is above %s in the list of %s" % (
                source, number, included, above, start, overview)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[1])
    found = list(includes(root.resolve()))
    checks = [("include(s) run up the layers %s" % " -> ".join(LAYERS), upward(found)),
              ("include(s) cross between the console's backends and its shared part",
               across_backends(found)),
              ("circle(s) of units in %s" % ", ".join(f + "/" for f in CIRCLE_FREE),
               circles(found)),
              ("fault(s) in the order of the units of %s" % ", ".join(ORDERED.values()),
               out_of_order(root.resolve(), found))]
    failed = False
    for summary, faults in checks:
        faults = list(faults)
        for fault in faults:
            print(fault)
        if faults:
            print("%d %s" % (len(faults), summary))
            failed = True
    if not failed:
        print("no include runs up the layers %s, the console's backends stay apart, no units "
              "of %s include each other in a circle, and the units of %s include only units "
              "below them in the list of %s" %
              (" -> ".join(LAYERS), ", ".join(f + "/" for f in CIRCLE_FREE),
               " and ".join(f + "/" for f in ORDERED), " and ".join(ORDERED.values())))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
