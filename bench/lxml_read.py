#!/usr/bin/env python3
"""The peer of bench_read_headlines: reads feed files with Python's lxml (parse, then the
titles, dates, descriptions and links as strings by the same paths) and prints one line per file:

    <path> <parse ms> <extraction ms>

(best of seven runs of the thread's processor time, as bench_read_headlines measures its own).

Usage: python3 bench/lxml_read.py FILE... (bench_read_headlines runs it when lxml is installed;
Debian: python3-lxml).
"""
import sys
import time

from lxml import etree

NS = {
    "rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#",
    "dc": "http://purl.org/dc/elements/1.1/",
    "r": "http://purl.org/rss/1.0/",
    "a": "http://www.w3.org/2005/Atom",
}
PATHS = {
    "rdf": ["/rdf:RDF/r:item/r:title", "/rdf:RDF/r:item/dc:date", "/rdf:RDF/r:item/r:description",
            "/rdf:RDF/r:item/r:link"],
    "rss": ["/rss/channel/item/title", "/rss/channel/item/pubDate", "/rss/channel/item/description",
            "/rss/channel/item/link"],
    "feed": ["/a:feed/a:entry/a:title", "/a:feed/a:entry/a:published", "/a:feed/a:entry/a:summary",
             "/a:feed/a:entry/a:link/@href"],
}


def best(runs, work):
    times = []
    for _ in range(runs):
        start = time.thread_time()
        result = work()
        times.append(time.thread_time() - start)
    return min(times) * 1000, result


def main():
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            data = f.read()
        parse_ms, root = best(7, lambda: etree.fromstring(data, etree.XMLParser(resolve_entities=False)))
        kind = etree.QName(root).localname.lower()
        queries = [etree.XPath(p, namespaces=NS) for p in PATHS["rdf" if kind == "rdf" else kind]]

        def extract():
            # Element text through .text: the strongest plain-lxml way to the same strings.
            return [[n if isinstance(n, str) else n.text for n in q(root)] for q in queries]

        extract_ms, lists = best(7, extract)
        if not lists[0]:
            sys.exit(f"{path}: no titles")
        print(f"{path} {parse_ms:.2f} {extract_ms:.2f}")


if __name__ == "__main__":
    main()
