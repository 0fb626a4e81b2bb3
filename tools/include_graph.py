#!/usr/bin/env python3
"""Prints which room includes which, and fails on an include that goes up a room or closes a cycle, on a
room that reaches the host by another door than its own, and on a build whose links are not its includes.

The rooms build on each other in this order, each only on the ones before it:
    common < host < screen < catalogue < batch, browser < driver          host < runner
The two programs' other parts and the developers' rooms sit on top and are never included by the
program. An include names its room as the first part of its path ("catalogue/catalogue.h").

The host is entered by its doors, the headers at host/ itself: the menu's rooms by host/dos.h and
host/console_host.h, the runner by host/process.h. Its insides are the host's own; the tests, the fuzz
targets and the benchmark may reach them.

Inside, the host is in rooms by job, each a folder, in this order:
    files, terminal < programs                                   scripted (the tests' console)
A file of a host room includes the host's doors, its own room, and of a room it builds on that room's one
door header (host/files/files.h, host/terminal/runner_terminal.h), never its insides; a door header of a
room includes no header of the host's rooms, and the files at host/ itself none at all. Only the terminal
room includes curses or terminfo, and <curses.h> only in host/terminal/curses_api.h.

The build links exactly the include graph: each room's library links the rooms its files include, and
each executable the rooms its sources include (the consoles count as the host), no more and no fewer.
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
# The host layer's doors, and the rooms each is for; the room not named here uses none.
MENU_DOORS = {"host/dos.h", "host/console_host.h"}
RUNNER_DOORS = {"host/process.h"}
DOORS_OF = {
    "screen": MENU_DOORS,
    "catalogue": MENU_DOORS,
    "batch": MENU_DOORS,
    "browser": MENU_DOORS,
    "driver": MENU_DOORS,
    "tools": MENU_DOORS,  # the CARTGO.BAT writer is the menu's own
    "runner": RUNNER_DOORS,
}
SEAM_ROOMS = {"tests", "fuzz", "bench"}
# The host's rooms: the rank of each (a room builds only on rooms of a lower rank), and its one door header
# for the rooms that build on it (None: nothing in the host builds on it; host/process.h is its door).
HOST_RANKS = {"files": 0, "terminal": 0, "programs": 1, "scripted": 1}
HOST_ROOM_DOORS = {
    "files": "host/files/files.h",
    "terminal": "host/terminal/runner_terminal.h",
    "programs": None,
    "scripted": "host/scripted/scripted_console.h",
}
HOST_ROOM_INCLUDE = re.compile(r'^\s*#\s*include\s+"(host/([^"/]+)/[^"]*)"', re.MULTILINE)
CURSES_INCLUDE = re.compile(
    r"^\s*#\s*include\s+<((?:n?curses|ncursesw/[^>]*|term|termcap|term_entry|unctrl)(?:\.h)?)>", re.MULTILINE
)
CURSES_DOOR = "host/terminal/curses_api.h"
# The rooms whose CMakeLists.txt builds the program and its tools: their links are checked.
BUILT_ROOMS = ["common", "host", "screen", "catalogue", "batch", "browser", "driver", "runner", "tools"]


def includes_of(path: pathlib.Path) -> list[str]:
    return INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace"))


def cmake_calls(text: str) -> list[tuple[str, list[str]]]:
    """The commands of a CMakeLists.txt with their words; enough for the room files, which quote nothing
    with parentheses or "#" in it."""
    text = re.sub(r"#[^\n]*", "", text)
    return [(name.lower(), words.split()) for name, words in re.findall(r"(\w+)\s*\(([^()]*)\)", text)]


def check_links(root: pathlib.Path, faults: list[str]) -> None:
    room_of_target: dict[str, str] = {}
    sources: dict[str, list[pathlib.Path]] = {}
    libraries: dict[str, list[str]] = {room: [] for room in BUILT_ROOMS}
    executables: list[str] = []
    links: dict[str, set[str]] = {}
    calls: dict[str, list[tuple[str, list[str]]]] = {}
    for room in BUILT_ROOMS:
        calls[room] = cmake_calls((root / room / "CMakeLists.txt").read_text(encoding="utf-8"))
        for name, words in calls[room]:
            if name in ("add_library", "add_executable") and words:
                target = words[0]
                room_of_target[target] = room
                sources[target] = [root / room / w for w in words[1:] if w.endswith(".cpp")]
                (libraries[room] if name == "add_library" else executables).append(target)
    for room in BUILT_ROOMS:
        for name, words in calls[room]:
            if name == "target_link_libraries" and words:
                linked = {room_of_target[w] for w in words[1:] if w in room_of_target}
                links.setdefault(words[0], set()).update(linked)

    for room in BUILT_ROOMS:
        # A room's library: every header of its folder and every source of its libraries.
        files = [p for p in (root / room).rglob("*.h")]
        for target in libraries[room]:
            files += sources[target]
        included = {r for path in files for r in includes_of(path)} - {room}
        linked = set().union(*(links.get(t, set()) for t in libraries[room])) - {room}
        compare(f"{room}/ (library)", included, linked, faults)
    for target in executables:
        included = {r for path in sources[target] for r in includes_of(path)}
        compare(f"{target} ({room_of_target[target]}/)", included, links.get(target, set()), faults)


def check_host_rooms(root: pathlib.Path, faults: list[str]) -> dict[str, dict[str, list[str]]]:
    """The include arrows between the host's rooms; faults for an include behind a room's door, beside or
    up a room, and for curses outside the terminal room."""
    edges: dict[str, dict[str, list[str]]] = {room: {} for room in HOST_RANKS}
    doors = {door for door in HOST_ROOM_DOORS.values() if door}
    for door in sorted(doors):
        if not (root / door).is_file():
            faults.append(f"{door}, a door of a host room in tools/include_graph.py, does not exist")
    for folder in sorted(p for p in (root / "host").iterdir() if p.is_dir()):
        if folder.name not in HOST_RANKS:
            faults.append(f"host/{folder.name}/ is a room of the host that tools/include_graph.py does not know")
    for path in sorted((root / "host").rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        name = path.relative_to(root).as_posix()
        parts = path.relative_to(root / "host").parts
        room = parts[0] if len(parts) > 1 else None
        text = path.read_text(encoding="utf-8", errors="replace")
        for header, target in HOST_ROOM_INCLUDE.findall(text):
            if room is None:
                faults.append(f"{name} includes {header}: the files at host/ itself use no room of the host")
            elif target not in HOST_RANKS:
                faults.append(f"{name} includes {header}, in host/{target}/, which is no room of the host")
            elif name in doors:
                faults.append(f"{name}, a room's door, includes {header}: a door includes no room's header")
            elif target != room:
                edges[room].setdefault(target, []).append(name)
                if header != HOST_ROOM_DOORS[target]:
                    faults.append(f"{name} includes {header}, behind the door of host/{target}/")
                if HOST_RANKS[target] >= HOST_RANKS[room]:
                    faults.append(f"{name} includes {header} (host/{room}/ does not build on host/{target}/)")
    for room in RANKS:
        if room in SEAM_ROOMS:
            continue
        for path in sorted((root / room).rglob("*")):
            if path.suffix not in (".cpp", ".h") or not path.is_file():
                continue
            name = path.relative_to(root).as_posix()
            for header in CURSES_INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                if not name.startswith("host/terminal/"):
                    faults.append(f"{name} includes <{header}>: only host/terminal/ calls curses or terminfo")
                elif header in ("curses.h", "ncurses.h") and name != CURSES_DOOR:
                    faults.append(f"{name} includes <{header}>: the terminal reaches curses through {CURSES_DOOR}")
    return edges


def compare(what: str, included: set[str], linked: set[str], faults: list[str]) -> None:
    if included - linked:
        faults.append(f"{what} includes {' '.join(sorted(included - linked))} without linking it")
    if linked - included:
        faults.append(f"{what} links {' '.join(sorted(linked - included))} without including it")


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    edges: dict[str, dict[str, list[str]]] = {room: {} for room in RANKS}
    faults: list[str] = []
    doors = {p.relative_to(root).as_posix() for p in (root / "host").glob("*.h")}
    for door in sorted(doors - MENU_DOORS - RUNNER_DOORS):
        faults.append(f"{door} is a door of the host that tools/include_graph.py gives to no room")
    for room in RANKS:
        for path in sorted((root / room).rglob("*")):
            if path.suffix not in (".cpp", ".h") or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for target in INCLUDE.findall(text):
                if target != room:
                    edges[room].setdefault(target, []).append(str(path.relative_to(root)))
            if room == "host" or room in SEAM_ROOMS:
                continue
            for header in HOST_INCLUDE.findall(text):
                if header not in doors:
                    faults.append(f"{path.relative_to(root)} includes {header}, behind the host's doors")
                elif header not in DOORS_OF.get(room, set()):
                    faults.append(f"{path.relative_to(root)} includes {header}, a door that is not {room}'s")

    host_edges = check_host_rooms(root, faults)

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

    print("Include graph between the host's rooms (lowest first):")
    for room in sorted(HOST_RANKS, key=lambda r: (HOST_RANKS[r], r)):
        below = sorted(host_edges[room], key=lambda r: (HOST_RANKS[r], r))
        shown = " ".join(f"host/{r}/" for r in below) if below else "(nothing)"
        print(f"  {'host/' + room + '/':15} -> {shown}")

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

    check_links(root, faults)

    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        return 1
    print("No include goes up a room; no cycle; each room enters the host by its own doors; the host's rooms"
          " meet at their doors; the links are the includes.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
