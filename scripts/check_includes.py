#!/usr/bin/env python3
"""Fails when an #include "…" runs against the floors of the house, or when code outside gui/
includes a Qt Widgets header. With --self-test it plants violations in a copy of the tree and
fails unless each of them is caught, so the check cannot pass vacuously."""
import os
import re
import shutil
import sys
import tempfile

# Each floor folder and the folders it may include (besides itself). The link check reads the same
# table for the floor libraries: orvanta_<folder> may link orvanta_<each allowed folder>.
BELOW_MESSAGES = {"feeds", "settings", "board", "render", "core", "platform"}
ALLOWED = {
    "platform": set(),
    "core": {"platform"},
    "render": {"core", "platform"},
    "feeds": {"core", "platform"},
    "settings": {"core", "platform", "board"},
    "board": {"render", "core", "platform"},
    "boardsim": {"render", "core", "platform"},
    "messages": BELOW_MESSAGES,
    "app": {"messages", "boardsim"} | BELOW_MESSAGES,
    "gui": {"app", "messages", "boardsim"} | BELOW_MESSAGES,
    "web": {"app", "messages", "boardsim"} | BELOW_MESSAGES,
}
# Tools, tests and benchmarks sit beside the house: anything but the windows, unless they test them.
SIDE = {"tools", "bench", "tests"}
WIDGETS_HEADERS_DIR = "/usr/include/x86_64-linux-gnu/qt6/QtWidgets"
FALLBACK_WIDGETS = {"QApplication", "QWidget", "QMainWindow", "QDialog", "QMessageBox", "QTableView",
                    "QPushButton", "QLabel", "QFileDialog", "QMenu", "QMenuBar", "QTabWidget"}
SOURCE = re.compile(r"\.(h|hpp|cpp|cc|inc)$")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
ANGLED = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)


def widgets_headers():
    try:
        names = {n for n in os.listdir(WIDGETS_HEADERS_DIR) if not n.endswith(".h") and n.startswith("Q")}
    except OSError:
        names = set()
    return (names or FALLBACK_WIDGETS) | {"QtWidgets"}


def header_index(root):
    """Every source file of the tree by its bare name, for includes that no include path resolves."""
    index = {}
    for top in ALLOWED.keys() | SIDE:
        for folder, _dirs, files in os.walk(os.path.join(root, top)):
            for name in files:
                if SOURCE.search(name):
                    index.setdefault(name, set()).add(os.path.relpath(os.path.join(folder, name), root))
    return index


def resolve(root, folder, target, include_dirs, index):
    """The folder of the tree that `#include "target"` reaches: beside the including file first, then
    on the include paths, as the compiler looks. A bare name found on none of them (a header reachable
    only through an include path added some day) is judged by where that name lives, when it lives
    in one floor only; otherwise (a generated header, a system one) it is not judged."""
    for base in [folder] + include_dirs:
        path = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(path):
            rel = os.path.relpath(path, root)
            return None if rel.startswith("..") else rel.split(os.sep)[0]
    floors = {rel.split(os.sep)[0] for rel in index.get(os.path.basename(target), ())}
    return floors.pop() if len(floors) == 1 else None


def violations(root, include_dirs=None):
    include_dirs = [root, os.path.join(root, "tests")] if include_dirs is None else include_dirs
    widgets = widgets_headers()
    index = header_index(root)
    found = []
    for top in sorted(ALLOWED.keys() | SIDE):
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs[:] = [d for d in dirs if d not in ("data",)]
            rel_folder = os.path.relpath(folder, root)
            in_gui = top == "gui" or (top in SIDE and "/gui" in "/" + rel_folder)
            for name in sorted(files):
                if not SOURCE.search(name):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for target in QUOTED.findall(text):
                    floor = resolve(root, folder, target, include_dirs, index)
                    if floor not in ALLOWED:
                        continue
                    if top in SIDE:
                        if floor == "gui" and not in_gui:
                            found.append(f"{rel}: includes {target} (windows code outside gui/)")
                    elif floor != top and floor not in ALLOWED[top]:
                        found.append(f"{rel}: includes {target} ({top}/ may not include {floor}/)")
                if not in_gui:
                    for target in ANGLED.findall(text):
                        head = target.split("/")
                        if head[0] in widgets or (head[0] == "QtWidgets"):
                            found.append(f"{rel}: includes <{target}> (Qt Widgets outside gui/)")
    return found


def self_test(root):
    plants = [
        ("feeds", '#include "messages/MessageList.h"\n'),
        ("platform", '#include "core/MessageRecord.h"\n'),
        ("board", '#include "settings/Setup.h"\n'),
        ("render", '#include "board/MarquoSystem.h"\n'),
        ("messages", "#include <QWidget>\n"),
        ("tools", '#include "gui/MainWindow.h"\n'),
        ("board", '#include "BoardSimulator.h"\n'),
        ("messages", '#include "boardsim/BoardSimulator.h"\n'),
        ("web", '#include "gui/MainWindow.h"\n'),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for top in ALLOWED.keys() | SIDE:
            if os.path.isdir(os.path.join(root, top)):
                shutil.copytree(os.path.join(root, top), os.path.join(tmp, top))
        if violations(tmp):
            print("self-test: the clean copy already has violations")
            return 1
        for top, line in plants:
            os.makedirs(os.path.join(tmp, top), exist_ok=True)
            planted = os.path.join(tmp, top, "Planted.cpp")
            with open(planted, "w") as f:
                f.write(line)
            caught = violations(tmp)
            os.remove(planted)
            if len(caught) != 1:
                print(f"self-test: {top}/ with {line.strip()} gave {caught}")
                failures += 1
    print("self-test: every planted violation was caught" if not failures else "self-test failed")
    return 1 if failures else 0


def report(found, against, clean):
    for line in found:
        print(line)
    print(f"{len(found)} {against}" if found else clean)
    return 1 if found else 0


def main():
    args = sys.argv[1:]
    test = "--self-test" in args
    args = [a for a in args if a != "--self-test"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    if test:
        return self_test(root)
    return report(violations(root), "include(s) against the floors", "includes point down only")


if __name__ == "__main__":
    sys.exit(main())
