#!/usr/bin/env bash
# Builds Cartavo and runs every test: the format check, the normal build, then the same tests under ASan
# and UBSan (the workflow presets "default" and "sanitize"), and the scan benchmark.
#
# This is the full gate, to run before a change is shared; while working, tools/check.sh is the quick
# inner loop (no installs, the normal build and the unit tests).
#
# The test of a real emulator runs when mgba and Xvfb are installed (tools/install-deps.sh emulator);
# without them it is skipped with a message.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
    exit 0
fi

tools/install-deps.sh test package
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

echo "== formatting"
# Every C++ file of the rooms, found without git so that an unpacked source tree works too.
find . \( -path ./.git -o -path './build*' -o -path ./demo \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) \
    -print0 | xargs -0 clang-format --dry-run --Werror

# -- Rooms: the include graph, failing on an include that goes up a room or closes a cycle.
echo "== include graph"
python3 tools/include_graph.py

for preset in default sanitize; do
    echo "== $preset build and tests"
    cmake --workflow --preset "$preset"
done

# -- Static checks: clang-tidy (.clang-tidy) over the sources, with the normal build's compile commands.
if command -v clang-tidy >/dev/null; then
    echo "== clang-tidy"
    tools/tidy.sh build
else
    echo "== clang-tidy: not installed, skipped (tools/install-deps.sh test installs it)"
fi

echo "== scan benchmark"
build/bench/scan_benchmark --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true
