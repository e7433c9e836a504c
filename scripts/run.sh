#!/usr/bin/env bash
# Installs what is missing, builds, and runs OrvantaRSS with the given arguments (--demo, --headless,
# --no-auto, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja >/dev/null
# Only the program and what it loads (fonts, translations): the tests and benchmarks wait for
# scripts/test.sh.
cmake --build build -j "$(nproc)" --target orvanta-rss
exec build/app/orvanta-rss "$@"
