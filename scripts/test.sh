#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# ORVANTA_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/;
# ORVANTA_TSAN=1 builds the threaded tests with ThreadSanitizer (clang, headless) into build-tsan/
# and runs only those; ORVANTA_HEADLESS=1 builds without Qt Widgets into build-headless/;
# ORVANTA_CLANG=1 compiles with clang instead of gcc.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

build=build
# Unity batches build the libraries from cold in two thirds of the time; the ThreadSanitizer build
# stays without them, so one build proves that each source includes what it uses.
flags=(-DORVANTA_WERROR=ON -DCMAKE_UNITY_BUILD=ON)
targets=()
ctest_filter=()
if [ "${ORVANTA_SANITIZE:-0}" = 1 ]; then
    build=build-asan
    flags+=(-DORVANTA_SANITIZE=ON -DORVANTA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
elif [ "${ORVANTA_TSAN:-0}" = 1 ]; then
    build=build-tsan
    ORVANTA_CLANG=1
    flags=(-DORVANTA_WERROR=ON -DCMAKE_UNITY_BUILD=OFF -DORVANTA_TSAN=ON -DORVANTA_GUI=OFF -DORVANTA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    targets=(--target orvanta_threaded_tests)
    # The sanitizer's runtime cannot follow QProcess's fork: the case that starts an HTTP/2
    # server program is left out here (whole programs' tests are not labelled threaded).
    ctest_filter=(-L threaded -E 'Http2')
elif [ "${ORVANTA_HEADLESS:-0}" = 1 ]; then
    build=build-headless
    flags+=(-DORVANTA_GUI=OFF -DORVANTA_BENCH=OFF)
fi
if [ "${ORVANTA_CLANG:-0}" = 1 ]; then
    flags+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja "${flags[@]}"
cmake --build "$build" -j "$jobs" "${targets[@]}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:ignore_noninstrumented_modules=1:suppressions=$PWD/tests/tsan.supp}
ctest --test-dir "$build" --output-on-failure -j "$(( jobs > 4 ? 4 : jobs ))" "${ctest_filter[@]}"
