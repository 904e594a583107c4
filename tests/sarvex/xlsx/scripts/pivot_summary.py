#!/usr/bin/python3
"""Prints the pivot tables python3-openpyxl reads from an XLSX file, one a line, sorted:
sheet, name, cache id, location, the cache's worksheet source (sheet, ref, name) and the cache's
refreshOnLoad.
pivot_summary.py FILE"""
import sys
import warnings

import openpyxl

warnings.simplefilter("ignore")


def main(path):
    book = openpyxl.load_workbook(path)
    lines = []
    for ws in book.worksheets:
        for p in ws._pivots:
            src = p.cache.cacheSource.worksheetSource if p.cache.cacheSource is not None else None
            source = (src.sheet, src.ref, src.name) if src is not None else None
            lines.append("%r %r %d %s %r %s" % (ws.title, p.name, p.cacheId, p.location.ref, source,
                                                bool(p.cache.refreshOnLoad)))
    for line in sorted(lines):
        print(line)


if __name__ == "__main__":
    main(sys.argv[1])
