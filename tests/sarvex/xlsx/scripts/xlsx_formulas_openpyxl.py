#!/usr/bin/python3
"""Prints the formula cells of the first sheet of an XLSX file as python3-openpyxl reads them:
one line per cell, 'cell REF formula-text attributes cached-value', in row order."""
import sys

import openpyxl

path = sys.argv[1]
formulas = openpyxl.load_workbook(path).worksheets[0]
values = openpyxl.load_workbook(path, data_only=True).worksheets[0]
attributes = getattr(formulas, "formula_attributes", {})
for row in formulas.iter_rows():
    for cell in row:
        if cell.value is None and values[cell.coordinate].value is None:
            continue
        attrs = attributes.get(cell.coordinate, {})
        shown = " ".join("%s=%s" % (k, attrs[k]) for k in sorted(attrs))
        print("cell %s %r [%s] %r" % (cell.coordinate, cell.value, shown, values[cell.coordinate].value))
