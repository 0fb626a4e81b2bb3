#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every C++ source of the project that a build
# compiles (programs, tests, benchmarks, fuzz targets when that build has them), with the build's
# compile_commands.json. Fails on any finding; a finding in one of our headers counts too.
#
#   tools/tidy.sh [BUILD_DIR]   the configured build to take the compile commands from (default: build,
#                               the directory of the default preset)
#
# CLANG_TIDY names another clang-tidy (default: clang-tidy).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
    exit 0
fi

build=${1:-build}
tidy=${CLANG_TIDY:-clang-tidy}
commands="$build/compile_commands.json"
if ! command -v "$tidy" >/dev/null; then
    echo "tidy.sh: $tidy is not installed (tools/install-deps.sh test)" >&2
    exit 2
fi
if [ ! -f "$commands" ]; then
    echo "tidy.sh: no $commands: configure the build first (cmake --preset default)" >&2
    exit 2
fi

# The project's own sources among the compile commands, each once; nothing of the build tree itself.
root=$(pwd -P)
mapfile -t sources < <(python3 - "$commands" "$root" <<'EOF'
import json, os, sys
commands, root = sys.argv[1], sys.argv[2]
seen = set()
for entry in json.load(open(commands)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root + os.sep) and not os.path.relpath(path, root).startswith("build"):
        seen.add(path)
print("\n".join(sorted(seen)))
EOF
)
if [ ${#sources[@]} -eq 0 ]; then
    echo "tidy.sh: no sources of the project in $commands" >&2
    exit 2
fi

echo "clang-tidy: ${#sources[@]} sources ($("$tidy" --version | sed -n 's/.*version \([0-9.]*\).*/\1/p' | head -1))"
# clang-tidy exits non-zero on a finding (every check is an error); xargs then exits non-zero too.
# clang-tidy's count of the warnings it hid (in system headers) is left out. The build's commands are
# g++'s, whose warning options clang may not know (the tests' -Wno-restrict on g++ 12): not a finding.
if printf '%s\0' "${sources[@]}" |
    xargs -0 -n 1 -P "$(nproc)" "$tidy" -p "$build" --quiet --warnings-as-errors='*' \
        --extra-arg=-Wno-unknown-warning-option 2>&1 |
    sed '/^[0-9]* warnings\{0,1\} generated\.$/d'; then
    echo "clang-tidy: no findings"
else
    echo "tidy.sh: clang-tidy found something (above)" >&2
    exit 1
fi
