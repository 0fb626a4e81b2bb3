#!/usr/bin/env bash
# Builds Cartavo, fills a demo directory with generated cartridges and a stand-in emulator, and starts the loop.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
demo="$(realpath -m "${1:-$top/demo}")"

"$top/tools/install-deps.sh"
cmake --preset default -S "$top" >/dev/null
cmake --build "$top/build" -j "$(nproc)" --target cartsel cartgo make-demo demo-emulator
"$top/build/tools/make-demo" "$demo"
cd "$demo"
exec "$top/build/cartgo"
