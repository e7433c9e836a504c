#!/usr/bin/env bash
# Fails with the list of tracked C++ files that clang-format would change.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.hpp' '*.cc')
unformatted=()
for f in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
        unformatted+=("$f")
    fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "check_format: these files need clang-format -i:"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi
echo "check_format: ${#files[@]} files formatted"
