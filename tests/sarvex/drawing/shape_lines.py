#!/usr/bin/python3
"""Prints the drawing objects of a workbook as an independent reader sees them.

  shape_lines.py cmo XLS     python3-olefile: "sheet type" for each OBJ record's object type
                             (its ftCmo subrecord), per sheet in stream order
  shape_lines.py xlsx XLSX   the DrawingML parts: "sheet kind col1 row1 col2 row2 name" for each
                             picture (pic) and shape (sp) anchored to cells, per sheet in order

Sheets count from 0 among the sheets of the workbook; cells are 0-based.
"""
import os
import posixpath
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile

import olefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import escher_summary  # noqa: E402

XDR = "{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}"
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
RID = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"


def cmo_lines(path):
    ole = olefile.OleFileIO(path)
    stream = ole.openstream("Workbook" if ole.exists("Workbook") else "Book").read()
    sheet, level = -1, 0
    for rid, body in escher_summary.records(stream):
        if rid == escher_summary.BOF:
            level += 1
            sheet += level == 1
        elif rid == escher_summary.EOF:
            level -= 1
        elif rid == escher_summary.OBJ and sheet >= 1 and len(body) >= 6 and body[0] == 0x15:
            yield "%d %d" % (sheet - 1, struct.unpack_from("<H", body, 4)[0])


def rels(package, part):
    folder, name = posixpath.split(part)
    path = posixpath.join(folder, "_rels", name + ".rels")
    if path not in package.namelist():
        return {}
    return {r.get("Id"): (r.get("Type"), posixpath.normpath(posixpath.join(folder, r.get("Target"))))
            for r in ET.fromstring(package.read(path)).iter(REL + "Relationship")}


def xlsx_lines(path):
    package = zipfile.ZipFile(path)
    book = ET.fromstring(package.read("xl/workbook.xml"))
    book_rels = rels(package, "xl/workbook.xml")
    for index, sheet in enumerate(book.iter(MAIN + "sheet")):
        part = book_rels[sheet.get(RID)][1]
        for kind, target in rels(package, part).values():
            if not kind.endswith("/drawing"):
                continue
            for anchor in ET.fromstring(package.read(target)):
                start, end = anchor.find(XDR + "from"), anchor.find(XDR + "to")
                if start is None or end is None:
                    continue
                for child in anchor:
                    tag = child.tag[len(XDR):] if child.tag.startswith(XDR) else ""
                    if tag not in ("pic", "sp"):
                        continue
                    props = child.find(".//" + XDR + "cNvPr")
                    cells = [int(c.find(XDR + n).text) for c in (start, end) for n in ("col", "row")]
                    yield "%d %s %d %d %d %d %s" % (index, tag, *cells, props.get("name", "") if props is not None else "")


if __name__ == "__main__":
    for line in (cmo_lines if sys.argv[1] == "cmo" else xlsx_lines)(sys.argv[2]):
        print(line)
