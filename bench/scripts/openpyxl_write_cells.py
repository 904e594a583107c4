#!/usr/bin/python3
"""Writes the cells of the speed comparisons (cell_grid.py) with python3-openpyxl in its
write-only mode, its fastest, and prints the seconds it took.
openpyxl_write_cells.py OUT [ROWS]  (10,000 rows by default)"""
import sys
import time

import openpyxl
from openpyxl.cell import WriteOnlyCell

from cell_grid import DATE_FORMAT, cells


def main(path, rows):
    start = time.perf_counter()
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet()
    row = []
    for r, c, kind, value in cells(rows):
        if kind == "date":
            cell = WriteOnlyCell(sheet, value)
            cell.number_format = DATE_FORMAT
            row.append(cell)
        else:
            row.append(value)
        if c == 26:
            sheet.append(row)
            row = []
    book.save(path)
    print("%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 10000)
