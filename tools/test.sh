#!/usr/bin/env bash
# Builds Cartavo and runs every test: the normal build, then the same tests under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
jobs=$(nproc)

echo "== formatting"
git ls-files -- '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# -- Rooms: the include graph, failing on an include that goes up a room or closes a cycle.
echo "== include graph"
python3 tools/include_graph.py

for preset in default sanitize; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset tests"
    ctest --preset "$preset" -j "$jobs"
done

echo "== scan benchmark"
build/bench/scan_benchmark --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true
