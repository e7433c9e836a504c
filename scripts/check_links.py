#!/usr/bin/env python3
"""Fails when a floor library links a floor that is not below it, when the shipped program links a
library from tools/, or when a floor folder has no library of its own. Reads the link lists that
CMake writes at generate time (one line per target: name, type, source folder, links). With
--self-test it plants bad links in the graph it read and fails unless each of them is caught."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_includes import ALLOWED, report  # noqa: E402  one table for the includes and the links

PROGRAM = "orvanta-rss"
# The platform's system-bus watchers are a library of their own on the platform's floor.
EXTRA_FLOORS = {"orvanta_platform_dbus": "platform"}
# The windows and the web page are optional parts of a build.
OPTIONAL = {"gui", "web"}


def read_graph(path):
    graph = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip():
                continue
            name, kind, folder, links = (line.rstrip("\n").split("|") + [""])[:4]
            graph[name] = {"kind": kind, "folder": folder, "links": [l for l in links.split(";") if l]}
    return graph


def floor_of(target):
    if target in EXTRA_FLOORS:
        return EXTRA_FLOORS[target]
    if target.startswith("orvanta_") and target[len("orvanta_"):] in ALLOWED:
        return target[len("orvanta_"):]
    return None


def closure(graph, start):
    seen, todo = set(), [start]
    while todo:
        for link in graph.get(todo.pop(), {}).get("links", []):
            if link not in seen:
                seen.add(link)
                todo.append(link)
    return seen


def violations(root, graph):
    found = []
    for name, target in sorted(graph.items()):
        floor = floor_of(name)
        if floor is None:
            continue
        for link in target["links"]:
            below = floor_of(link)
            if link == "Qt6::Widgets" and floor != "gui":
                found.append(f"{name} links {link} (Qt Widgets outside gui/)")
            elif below is not None and below != floor and below not in ALLOWED[floor]:
                found.append(f"{name} links {link} ({floor}/ may not use {below}/)")
            elif below is None and graph.get(link, {}).get("folder", "").startswith("tools"):
                found.append(f"{name} links {link} (a tool's library inside the house)")
    for link in sorted(closure(graph, PROGRAM)):
        if graph.get(link, {}).get("folder", "").startswith("tools"):
            found.append(f"{PROGRAM} links {link} (nothing under tools/ goes into the program)")
    for floor in sorted(ALLOWED.keys() - OPTIONAL):
        if os.path.isdir(os.path.join(root, floor)) and f"orvanta_{floor}" not in graph:
            found.append(f"{floor}/ has no library orvanta_{floor}")
    if PROGRAM not in graph:
        found.append(f"no {PROGRAM} in the graph")
    return found


def self_test(root, graph):
    plants = [
        ("orvanta_platform", "orvanta_core"),  # up
        ("orvanta_render", "orvanta_board"),  # up
        ("orvanta_feeds", "orvanta_render"),  # sideways
        ("orvanta_board", "orvanta_boardsim"),  # sideways
        ("orvanta_messages", "Qt6::Widgets"),
        ("orvanta_messages", "orvanta_fontconv"),  # a tool's library, reaching the program too
    ]
    if violations(root, graph):
        print("self-test: the graph already has violations")
        return 1
    failures = 0
    for name, link in plants:
        planted = {k: {**v, "links": list(v["links"])} for k, v in graph.items()}
        planted[name]["links"].append(link)
        caught = violations(root, planted)
        if not caught or not all(c.startswith(f"{name} links {link}") or link in c for c in caught):
            print(f"self-test: {name} -> {link} gave {caught}")
            failures += 1
    print("self-test: every planted link was caught" if not failures else "self-test failed")
    return 1 if failures else 0


def main():
    args = sys.argv[1:]
    test = "--self-test" in args
    args = [a for a in args if a != "--self-test"]
    if len(args) != 2:
        print("usage: check_links.py [--self-test] SOURCE_DIR LINKS_FILE")
        return 2
    root, links_file = os.path.abspath(args[0]), args[1]
    try:
        graph = read_graph(links_file)
    except OSError as error:
        print(f"check_links: cannot read {links_file}: {error}")
        return 1
    if test:
        return self_test(root, graph)
    return report(violations(root, graph), "link(s) against the floors", "links point down only")


if __name__ == "__main__":
    sys.exit(main())
