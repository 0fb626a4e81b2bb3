#!/usr/bin/env python3
"""Prints which room includes which, and fails on an include that goes up a room or closes a cycle.

The rooms build on each other in this order, each only on the ones before it:
    common < host < screen < catalogue < batch < browser < driver
The two programs' other parts and the developers' rooms sit on top and are never included by the
program. An include names its room as the first part of its path ("catalogue/catalogue.h").
"""
import pathlib
import re
import sys

# Rank of each room; a room may include only rooms of a lower rank (and itself).
RANKS = {
    "common": 0,
    "host": 1,
    "screen": 2,
    "catalogue": 3,
    "batch": 4,
    "browser": 5,
    "driver": 6,
    "runner": 7,
    "tools": 7,
    "bench": 8,
    "fuzz": 8,
    "tests": 8,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"', re.MULTILINE)
HOST_INCLUDE = re.compile(r'^\s*#\s*include\s+"(host/[^"]*)"', re.MULTILINE)
# The host layer's doors; the program's rooms include nothing else of it. The tests and the fuzz targets
# may also reach the scripted console and the internals they test.
HOST_DOORS = {"host/dos.h", "host/console_host.h", "host/process.h"}
SEAM_ROOMS = {"tests", "fuzz", "bench"}


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    edges: dict[str, dict[str, list[str]]] = {room: {} for room in RANKS}
    faults = []
    for room in RANKS:
        for path in sorted((root / room).rglob("*")):
            if path.suffix not in (".cpp", ".h") or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for target in INCLUDE.findall(text):
                if target != room:
                    edges[room].setdefault(target, []).append(str(path.relative_to(root)))
            if room != "host" and room not in SEAM_ROOMS:
                for header in HOST_INCLUDE.findall(text):
                    if header not in HOST_DOORS:
                        faults.append(f"{path.relative_to(root)} includes {header}, behind the host's doors")

    print("Include graph between rooms (lowest first):")
    for room in sorted(RANKS, key=lambda r: (RANKS[r], r)):
        below = sorted(edges[room], key=lambda r: (RANKS.get(r, -1), r))
        print(f"  {room:10} -> {' '.join(below) if below else '(nothing)'}")
        for target in below:
            if target not in RANKS:
                faults.append(f"{room} includes {target}/, which is no room: {edges[room][target][0]}")
            elif RANKS[target] >= RANKS[room]:
                for source in edges[room][target]:
                    faults.append(f"upward include: {source} includes {target}/ ({room} does not build on {target})")

    # A cycle needs an edge that does not go down; look for one anyway, so a change of the ranks cannot
    # hide one.
    state: dict[str, int] = {}

    def visit(room: str, trail: list[str]) -> None:
        state[room] = 1
        for target in edges.get(room, {}):
            if target not in RANKS:
                continue
            if state.get(target) == 1:
                cycle = trail[trail.index(target):] + [target] if target in trail else [room, target]
                faults.append("cycle: " + " -> ".join(cycle))
            elif target not in state:
                visit(target, trail + [target])
        state[room] = 2

    for room in RANKS:
        if room not in state:
            visit(room, [room])

    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        return 1
    print("No include goes up a room; no cycle; the host is entered only by its doors.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
