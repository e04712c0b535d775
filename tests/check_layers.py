"""Checks that the source tree's layers include only downwards.

The layers, from the top: app/, edit/, screen/, track/, console/. A file of a layer may include
headers of its own layer and of the layers below it, never of a layer above it. Each include that
runs up is printed as FILE:LINE and the exit status is 1.

    python3 tests/check_layers.py [ROOT]

ROOT is the source tree (default: the one this script is in). Tests, fuzz targets and benchmarks
stand beside the layers and may include any of them; they are not checked.
"""

import pathlib
import re
import sys

LAYERS = ["app", "edit", "screen", "track", "console"]  # top first
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def layer_of(path):
    """The layer a path inside the tree (or an include's path) belongs to, or None."""
    first = pathlib.PurePosixPath(path).parts[0]
    return first if first in LAYERS else None


def upward_includes(root):
    """Yields (file, line number, included path) for every include that runs up a layer."""
    for layer in LAYERS:
        folder = root / layer
        if not folder.is_dir():
            continue
        for source in sorted(folder.rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            own = LAYERS.index(layer)
            text = source.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                included = match and layer_of(match.group(1))
                if included and LAYERS.index(included) < own:
                    yield source.relative_to(root).as_posix(), number, match.group(1)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[1])
    found = list(upward_includes(root.resolve()))
    for source, number, included in found:
        print("%s:%d includes %s, a header of a layer above %s/" %
              (source, number, included, layer_of(source)))
    if found:
        print("%d include(s) run up the layers %s" % (len(found), " -> ".join(LAYERS)))
        return 1
    print("no include runs up the layers %s" % " -> ".join(LAYERS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
