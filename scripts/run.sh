#!/usr/bin/env bash
# Installs what is missing, builds, and runs OrvantaRSS with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
if [ $# -eq 0 ]; then
    # Until the display exists: read the bundled sample feeds and show what each one yields.
    exec build/tools/orvanta-feed/orvanta-feed $(ls resources/samples/*.xml | sed "s|^|file://$PWD/|")
fi
exec build/app/orvanta-rss "$@"
