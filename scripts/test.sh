#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# ORVANTA_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/;
# ORVANTA_HEADLESS=1 builds without Qt Widgets into build-headless/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

build=build
flags=(-DORVANTA_WERROR=ON)
if [ "${ORVANTA_SANITIZE:-0}" = 1 ]; then
    build=build-asan
    flags+=(-DORVANTA_SANITIZE=ON -DORVANTA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
elif [ "${ORVANTA_HEADLESS:-0}" = 1 ]; then
    build=build-headless
    flags+=(-DORVANTA_GUI=OFF -DORVANTA_BENCH=OFF)
fi
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$(( jobs > 4 ? 4 : jobs ))"
