#!/usr/bin/env python3
"""Prints, for every feed fixture, the titles Python's feedparser reads and the titles
orvanta-feed reads, and whether they agree.

Usage:
    python3 bench/feedparser_titles.py [BUILD_DIR] [FIXTURE...]

BUILD_DIR defaults to build/; the fixtures default to tests/data/feeds/*.xml. Control
characters become spaces on our side (a feed must not forge lines), so feedparser's titles
are compared after the same step. Needs feedparser (Debian: python3-feedparser); CI does not
run this script.
"""
import json
import pathlib
import re
import subprocess
import sys

try:
    import feedparser
except ImportError:
    sys.exit("feedparser is not installed (Debian: apt-get install python3-feedparser)")

ROOT = pathlib.Path(__file__).resolve().parent.parent
CONTROLS = re.compile("[\x00-\x1f\x7f-\x9f]")
# Documents we refuse on purpose (not well-formed, or declaring entities).
REFUSED = {"entity-bomb.xml", "malformed.xml"}
# Python's shift_jis and euc_jp codecs lack the NEC and IBM characters, so feedparser falls back
# to windows-1252; told the superset a browser uses, it reads the titles we read.
# Where we differ on purpose.
DELIBERATE = {
    "control-characters.xml": "feedparser reads C1 controls as windows-1252 (U+0094 as a quote); "
    "we make every control character a space",
}
SUPERSETS = {"Shift_JIS": "cp932", "EUC-JP": "euc_jis_2004"}


def ours(program, path):
    run = subprocess.run([str(program), "--json", path.as_uri()], capture_output=True, text=True)
    line = run.stdout.strip().splitlines()[-1] if run.stdout.strip() else "{}"
    feed = json.loads(line)
    return feed.get("result"), [item.get("HeadlineString") for item in feed.get("items", [])]


def theirs(path):
    data = path.read_bytes()
    for label, superset in SUPERSETS.items():
        data = data.replace(f'encoding="{label}"'.encode(), f'encoding="{superset}"'.encode(), 1)
    parsed = feedparser.parse(data)
    return [CONTROLS.sub(" ", e.get("title", "")).strip() for e in parsed.entries if "title" in e]


def main():
    build = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build"
    program = next((p for p in build.rglob("orvanta-feed") if p.is_file()), None)
    if program is None or not program.is_file():
        sys.exit(f"orvanta-feed not found below {build}; build it first")
    files = [pathlib.Path(a) for a in sys.argv[2:]] or sorted((ROOT / "tests/data/feeds").glob("*.xml"))
    disagree = 0
    for path in files:
        result, mine = ours(program, path)
        if path.name in REFUSED:
            print(f"refused {path.name} (result {result}, on purpose)")
            continue
        reference = theirs(path)
        same = mine == reference
        disagree += not same
        print(f"{'agree ' if same else 'DIFFER'} {path.name} (result {result})")
        if not same and path.name in DELIBERATE:
            print(f"    on purpose: {DELIBERATE[path.name]}")
        if not same:
            print(f"    feedparser: {reference}")
            print(f"    OrvantaRSS: {mine}")
    compared = len([f for f in files if f.name not in REFUSED])
    print(f"{compared - disagree} of {compared} fixtures agree")
    return 1 if disagree else 0


if __name__ == "__main__":
    sys.exit(main())
