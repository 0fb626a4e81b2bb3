#!/usr/bin/env bash
# Builds Cartavo, fills a folder with generated cartridges and a stand-in emulator, and starts the loop
# there. Every cartridge boots in a real emulator and shows its title.
#
#   tools/demo.sh [--emulator PROGRAM] [FOLDER]
#
#   FOLDER               where the cartridges go (default: demo/ in the source tree)
#   --emulator PROGRAM   start this emulator instead of the stand-in, e.g. --emulator /usr/games/mgba
#                        (Debian's mgba-sdl; a name without "/" is looked up on PATH). It needs a
#                        graphical session (DISPLAY or WAYLAND_DISPLAY).
#   --help               show this text
#
# In the menu: Enter plays the cartridge under the bar, Esc leaves. The stand-in emulator shows which
# cartridge it got and waits for Enter.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; }

emulator=
folder=
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help)
            usage
            exit 0
            ;;
        --emulator)
            [ $# -ge 2 ] || { echo "demo.sh: --emulator needs a program" >&2; exit 2; }
            emulator=$2
            shift 2
            ;;
        --emulator=*)
            emulator=${1#--emulator=}
            shift
            ;;
        -*)
            echo "demo.sh: unknown option '$1' (see tools/demo.sh --help)" >&2
            exit 2
            ;;
        *)
            [ -z "$folder" ] || { echo "demo.sh: one folder only (see tools/demo.sh --help)" >&2; exit 2; }
            folder=$1
            shift
            ;;
    esac
done
demo="$(realpath -m "${folder:-$top/demo}")"

emu_words=()
if [ -n "$emulator" ]; then
    # The loop starts the emulator from the demo folder: give it a path that works from there.
    if [[ "$emulator" != */* ]]; then
        found=$(command -v -- "$emulator" || true)
        [ -n "$found" ] || { echo "demo.sh: emulator '$emulator' not found on PATH" >&2; exit 2; }
        emulator=$found
    fi
    emulator=$(realpath -ms -- "$emulator")
    [ -f "$emulator" ] && [ -x "$emulator" ] || { echo "demo.sh: '$emulator' is not an executable file" >&2; exit 2; }
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "demo.sh: warning: no DISPLAY or WAYLAND_DISPLAY; a graphical emulator cannot open its window" >&2
    fi
    emu_words=("-Emu:$emulator")
fi

"$top/tools/install-deps.sh" demo
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" -j "$(nproc)" --target cartsel cartgo loop_batch_file make-demo demo-emulator
"$top/build/tools/make-demo" "$demo"
[ ${#emu_words[@]} -gt 0 ] || emu_words=("-Emu:$demo/GB97.Exe")
# The demo is the same for everyone: no configuration file of the user's takes part (a configured -Resume
# would change its first screen). The folder named holds none; the emulator keeps its settings there too.
export XDG_CONFIG_HOME="$demo/.config"
cd "$demo"
exec "$top/build/cartgo" "${emu_words[@]}" "-RomDir:$demo"
