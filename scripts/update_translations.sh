#!/usr/bin/env bash
# Refreshes the Qt Linguist files in resources/translations/ from the keyed texts of the sources
# (Localization::localizedString calls, the key table, tr() of the models and windows): a new key
# comes in unfinished, to be translated in Qt Linguist or by hand; a key no longer used goes.
# The window layouts (resources/*.ui) are read too: their texts are English keys, translated like
# the others.
#   scripts/update_translations.sh           rewrite the files
#   scripts/update_translations.sh --check   change nothing; fail when a file is out of date
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

lupdate="${LUPDATE:-}"
if [ -z "$lupdate" ]; then
    lupdate="$(command -v lupdate6 || command -v lupdate || true)"
    [ -n "$lupdate" ] || lupdate=/usr/lib/qt6/bin/lupdate
fi
if [ ! -x "$lupdate" ]; then
    echo "update_translations: lupdate not found; install qt6-l10n-tools (scripts/bootstrap.sh does)" >&2
    exit 2
fi

sources=()
for dir in platform core render feeds settings board messages app gui; do
    [ -d "$dir" ] && sources+=("$dir")
done
shopt -s nullglob
ts_files=(resources/translations/*.ts)
[ ${#ts_files[@]} -gt 0 ] || { echo "update_translations: no .ts file in resources/translations" >&2; exit 2; }

run_lupdate() {
    "$lupdate" -silent -locations none -no-obsolete -extensions cpp,h \
        -tr-function-alias tr+=localizedString "${sources[@]}" resources/*.ui -ts "$@"
}

if [ "${1:-}" != "--check" ]; then
    run_lupdate "${ts_files[@]}"
    exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
copies=()
for ts in "${ts_files[@]}"; do
    cp "$ts" "$work/"
    copies+=("$work/$(basename "$ts")")
done
run_lupdate "${copies[@]}"
status=0
for ts in "${ts_files[@]}"; do
    if ! diff -u "$ts" "$work/$(basename "$ts")"; then
        echo "update_translations: $ts is out of date; run scripts/update_translations.sh and translate what is new" >&2
        status=1
    fi
done
exit $status
