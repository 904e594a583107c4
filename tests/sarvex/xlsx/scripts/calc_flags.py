#!/usr/bin/python3
"""Prints, for each file, what it asks of the program opening it about formula results. For an
XLSX file: whether calcPr asks for a full calculation on load, and the theme version of
workbookPr ("none" when absent). For an XLS file: the calculation build its RECALCID record
names ("none" without the record). calc_flags.py FILE..."""
import re
import struct
import sys
import zipfile

import olefile


def xlsx_flags(path):
    book = zipfile.ZipFile(path).read("xl/workbook.xml").decode()
    calc = re.search(r"<calcPr[^>]*>", book)
    theme = re.search(r'defaultThemeVersion="(\d+)"', book)
    full = bool(calc and 'fullCalcOnLoad="1"' in calc.group(0))
    return "fullCalcOnLoad %s theme %s" % (full, theme.group(1) if theme else "none")


def xls_flags(path):
    data = olefile.OleFileIO(path).openstream("Workbook").read()
    build, pos = "none", 0
    while pos + 4 <= len(data):
        rid, size = struct.unpack_from("<HH", data, pos)
        if rid == 0x01C1 and size >= 8:
            build = struct.unpack_from("<I", data, pos + 8)[0]
        pos += 4 + size
    return "recalcid %s" % build


for name in sys.argv[1:]:
    print(xlsx_flags(name) if name.endswith(".xlsx") else xls_flags(name))
