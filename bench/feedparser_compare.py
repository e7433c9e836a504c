#!/usr/bin/env python3
"""Reads the benchmark feed with Python's feedparser and prints items per second.

Usage:
    ORVANTA_BENCH_DIR=/tmp build/bench/bench_read_headlines
    python3 bench/feedparser_compare.py /tmp/bench-2.xml

Needs feedparser (Debian: python3-feedparser); nothing else depends on this script.
"""
import sys
import time

try:
    import feedparser
except ImportError:
    sys.exit("feedparser is not installed (Debian: apt-get install python3-feedparser)")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    runs = 3
    items = 0
    start = time.perf_counter()
    for _ in range(runs):
        parsed = feedparser.parse(data)
        # Touch what the reader extracts per item.
        for entry in parsed.entries:
            _ = (entry.get("title"), entry.get("published"), entry.get("summary"), entry.get("link"))
        items += len(parsed.entries)
    elapsed = time.perf_counter() - start
    print(f"feedparser {feedparser.__version__}: {items // runs} items, "
          f"{elapsed / runs * 1000:.0f} ms per read, {items / elapsed:.0f} items/s")


if __name__ == "__main__":
    main()
