#!/usr/bin/env bash
# Installs what is missing, builds, and runs OrvantaRSS with the given arguments (--demo, --headless,
# --no-auto, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
exec build/app/orvanta-rss "$@"
