#!/usr/bin/env bash
# Builds the libFuzzer targets (clang with ASan and UBSan) and runs each for SECONDS seconds
# (default 60), seeded from fuzz/seeds/ and the feed fixtures. A crash leaves its input in
# build-fuzz/artifacts/ and fails the run; add such an input to the tests once it is fixed.
#
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANTA_FUZZ_BUILD:-$root/build-fuzz}
targets=(fuzz_text_cleanup fuzz_feed_date fuzz_feed_extraction fuzz_defaults_store)

# The fuzzing tool chain is Debian's clang and libFuzzer; only what is missing is installed.
missing=()
for p in clang libfuzzer-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "fuzz: installing ${missing[*]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq || true
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_FUZZ=ON -DORVANTA_TESTS=OFF -DORVANTA_BENCH=OFF \
    -DORVANTA_GUI=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}"

mkdir -p "$build/artifacts" "$build/logs"
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    if [ -d "$root/fuzz/seeds/$target" ]; then
        cp -n "$root/fuzz/seeds/$target"/* "$corpus"/
    fi
done
# The extraction target reads a charset selector byte first; 0 means none.
for f in "$root"/tests/data/feeds/*; do
    { printf '\0'; cat "$f"; } >"$build/corpus/fuzz_feed_extraction/fixture-$(basename "$f")"
done

failed=()
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
    echo "fuzz: $target for ${seconds}s"
    if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" "$build/corpus/$target" >"$build/logs/$target.log" 2>&1; then
        echo "fuzz: $target clean ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$target.log" |
            grep -o '[0-9]*$') runs)"
    else
        echo "fuzz: $target FAILED, see $build/logs/$target.log"
        grep -E 'ERROR|runtime error|Test unit written' "$build/logs/$target.log" | head -5 || true
        failed+=("$target")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failures in ${failed[*]}"
    exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran clean for ${seconds}s each"
