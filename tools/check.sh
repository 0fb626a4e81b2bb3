#!/usr/bin/env bash
# The quick check while working, well under a minute on a built tree: the format check, the include graph,
# the normal build and its quick tests (label unit). It installs nothing; what is missing is named, and
# tools/install-deps.sh test installs it. Before a commit is shared, tools/test.sh runs the full gate:
# every test, also under the sanitizers, clang-tidy and the benchmark.
#
# Arguments go to ctest: tools/check.sh -R Rename runs the quick tests whose names hold "Rename".
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
    exit 0
fi

missing=()
for tool in cmake c++ make python3 clang-format; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "check.sh: missing: ${missing[*]} (tools/install-deps.sh test installs them)" >&2
    exit 1
fi
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

echo "== formatting"
# Every C++ file of the rooms, found without git so that an unpacked source tree works too.
find . \( -path ./.git -o -path './build*' -o -path ./demo \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) \
    -print0 | xargs -0 -P "$CMAKE_BUILD_PARALLEL_LEVEL" -n 16 clang-format --dry-run --Werror

echo "== include graph"
python3 tools/include_graph.py >/dev/null

echo "== build"
# The developers' preset asks for GoogleTest, zlib and Google Benchmark: CMake names the one it misses.
if ! cmake --preset default >/dev/null || ! cmake --build --preset default; then
    echo "check.sh: the build failed; a missing library is named above (tools/install-deps.sh test installs them)" >&2
    exit 1
fi

echo "== quick tests"
ctest --preset unit "$@"
