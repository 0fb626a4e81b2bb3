#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan and UBSan) and runs each for a number of seconds.
#
#   tools/fuzz.sh [SECONDS]      default 60 per target; every fuzz/corpus/<name>/ runs <name>_fuzz
#
# New inputs the fuzzer finds go to a scratch corpus, not into the repository; a crash, leak or UB
# report leaves its input in build-fuzz/fuzz-findings/ and ends the script with a failure.
# FUZZ_BUILD_DIR chooses another build directory than build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

tools/install-deps.sh fuzz

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc)"

findings=$build/fuzz-findings
mkdir -p "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for corpus in fuzz/corpus/*/; do
    name=$(basename "$corpus")
    target=$build/fuzz/${name}_fuzz
    echo "== ${name}_fuzz for ${seconds} s"
    mkdir -p "$scratch/$name"
    # Run from the scratch directory: a target may leave files in the current directory. Its own temporary
    # folders go there too (TMPDIR): libFuzzer ends the process on its time limit without the clean-up.
    # The fuzzer's progress lines go to a log; only its summary is shown, or the whole log on failure.
    log=$findings/${name}.log
    if (cd "$scratch" && TMPDIR="$scratch" "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$findings/${name}-" "$scratch/$name" "$root/$corpus") >"$log" 2>&1; then
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
    else
        cat "$log"
        echo "== ${name}_fuzz FAILED: see $findings"
        status=1
    fi
done
exit $status
