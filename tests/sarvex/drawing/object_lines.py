#!/usr/bin/python3
"""Prints the drawing objects and cell notes of an XLS file as independent readers see them, or
as xls-dump's drawing and note lines give them, in one form so that the two can be compared.

  object_lines.py file XLS    python3-olefile (object types, anchors) and python3-xlrd (notes)
  object_lines.py dump DUMP   the lines of xls-dump's output

One line per drawing object in drawing order (sheet, type, anchor, offsets, placement), then one
per note sorted by sheet and cell (author, text, shown, formatting runs without the closing one).
"""
import json
import os
import sys

import xlrd

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import escher_summary  # noqa: E402

KEYS = ("sheet", "type", "anchor", "offsets", "placement")


def from_file(path):
    out = ["drawing " + json.dumps({k: o[k] for k in KEYS}, sort_keys=True) for o in escher_summary.objects(path)]
    book = xlrd.open_workbook(path, formatting_info=True)
    notes = []
    for i, sheet in enumerate(book.sheets()):
        for (r, c), n in sheet.cell_note_map.items():
            notes.append((i, r, c, n.author, n.text, bool(n.show), [list(x) for x in n.rich_text_runlist or []]))
    return out + ["note " + json.dumps(n) for n in sorted(notes)]


def from_dump(path):
    out, notes = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            o = json.loads(line)
            if o["kind"] == "drawing":
                out.append("drawing " + json.dumps({k: o[k] for k in KEYS}, sort_keys=True))
            elif o["kind"] == "note":
                letters = o["cell"].rstrip("0123456789")
                col = 0
                for ch in letters:
                    col = col * 26 + ord(ch) - ord("A") + 1
                row = int(o["cell"][len(letters):]) - 1
                notes.append((o["sheet"], row, col - 1, o["author"], o["text"], o["visible"], o["runs"]))
    return out + ["note " + json.dumps(n) for n in sorted(notes)]


if __name__ == "__main__":
    for line in (from_file if sys.argv[1] == "file" else from_dump)(sys.argv[2]):
        print(line)
