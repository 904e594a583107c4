#!/usr/bin/python3
"""What independent readers find in the drawing parts of an XLSX save.
  drawing_interop.py images XLSX   python3-openpyxl (with python3-pil): "sheet kind from to" for each
                                   raster picture, kind TwoCellAnchor/OneCellAnchor/AbsoluteAnchor,
                                   cells 0-based "col,row" ("-" for none), sorted per sheet
  drawing_interop.py ods ODS       the ODS LibreOffice converted it to: "sheet image col row" for each
                                   draw:frame holding a picture and "sheet shape name" for each custom
                                   shape, per sheet in document order
  drawing_interop.py texts ODS      "name: text" for each custom shape with text, its paragraphs
                                   joined by "/"
  drawing_interop.py package XLSX  every part well formed and every relationship target present:
                                   one line per problem
Sheets count from 0."""
import os
import sys
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "api", "scripts"))
import package_check  # noqa: E402

DRAW = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"


def images(path):
    import openpyxl
    import PIL  # noqa: F401  openpyxl keeps no picture without it
    wb = openpyxl.load_workbook(path)
    for index, ws in enumerate(wb.worksheets):
        lines = []
        for image in ws._images:
            a = image.anchor
            start, end = getattr(a, "_from", None), getattr(a, "to", None)
            lines.append("%d %s %s %s" % (index, type(a).__name__, "%d,%d" % (start.col, start.row) if start else "-",
                                          "%d,%d" % (end.col, end.row) if end else "-"))
        for line in sorted(lines):
            print(line)


def ods(path):
    content = ET.fromstring(zipfile.ZipFile(path).read("content.xml"))
    for index, sheet in enumerate(content.iter(TABLE + "table")):
        for element in sheet.iter():
            if element.tag == DRAW + "frame" and element.find(DRAW + "image") is not None:
                print("%d image" % index)
            elif element.tag == DRAW + "custom-shape":
                print("%d shape %s" % (index, element.get(DRAW + "name", "")))


def texts(path):
    text_ns = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
    content = ET.fromstring(zipfile.ZipFile(path).read("content.xml"))
    for shape in content.iter(DRAW + "custom-shape"):
        paragraphs = ["".join(p.itertext()) for p in shape.iter(text_ns + "p")]
        if paragraphs:
            print("%s: %s" % (shape.get(DRAW + "name", ""), "/".join(paragraphs)))


if __name__ == "__main__":
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "images":
        images(path)
    elif mode == "ods":
        ods(path)
    elif mode == "texts":
        texts(path)
    else:
        with open(path, "rb") as f:
            for problem in package_check.problems(f.read()):
                print(problem)
