#!/usr/bin/env python3
"""Checks the shape of src/: each layer includes only the layers below it,
no two units include each other around a loop, and no source file grows
past the size a reader takes in at once (the window's files: a panel or a
dialog each, shorter still).

A unit is a header and its source file (src/LAYER/NAME.h and NAME.cpp).
Exits 1 and names what is wrong; prints nothing when all holds.
"""
import os
import re
import sys

# Lower first; a layer may include its own and those to its left, never gui
# from cli or cli from gui.
LAYERS = ["core", "deflate", "imaging", "jobs", "gui", "cli", "app"]
SIDE_BY_SIDE = {("gui", "cli"), ("cli", "gui")}
MOST_LINES = 600
# The window's files are one panel or dialog each, so they stay shorter.
MOST_LINES_IN = {"gui": 400}

src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

units = {}  # name -> layer
files = []
for layer in sorted(os.listdir(src)):
    folder = os.path.join(src, layer)
    if not os.path.isdir(folder):
        continue
    for name in sorted(os.listdir(folder)):
        stem, ext = os.path.splitext(name)
        if ext in (".h", ".cpp"):
            units.setdefault(stem, layer)
            files.append((layer, stem, os.path.join(folder, name)))

faults = []
edges = {}
for layer, stem, path in files:
    with open(path, encoding="utf-8") as f:
        text = f.read()
    lines = text.count("\n")
    most = MOST_LINES_IN.get(layer, MOST_LINES)
    if lines > most:
        faults.append(f"{path}: {lines} lines, more than {most}")
    if layer not in LAYERS:
        faults.append(f"{path}: the folder {layer} is no known layer")
        continue
    for header in include.findall(text):
        target = os.path.splitext(os.path.basename(header))[0]
        if target not in units or target == stem:
            continue
        other = units[target]
        if other in LAYERS and (LAYERS.index(other) > LAYERS.index(layer) or (layer, other) in SIDE_BY_SIDE):
            faults.append(f"{path}: includes {header} from {other}/, above or beside {layer}/")
        edges.setdefault(stem, set()).add(target)

# Units around a loop: strongly connected components of more than one unit.
index, low, on_stack, stack, loops = {}, {}, set(), [], []
counter = [0]


def visit(unit):
    index[unit] = low[unit] = counter[0]
    counter[0] += 1
    stack.append(unit)
    on_stack.add(unit)
    for other in sorted(edges.get(unit, ())):
        if other not in index:
            visit(other)
            low[unit] = min(low[unit], low[other])
        elif other in on_stack:
            low[unit] = min(low[unit], index[other])
    if low[unit] == index[unit]:
        group = []
        while True:
            member = stack.pop()
            on_stack.discard(member)
            group.append(member)
            if member == unit:
                break
        if len(group) > 1:
            loops.append(sorted(group))


sys.setrecursionlimit(10000)
for unit in sorted(units):
    if unit not in index:
        visit(unit)
for group in loops:
    faults.append("units include each other around a loop: " + ", ".join(group))

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
