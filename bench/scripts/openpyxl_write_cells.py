#!/usr/bin/python3
"""Writes the XLSX write benchmark's cells with python3-openpyxl and prints the seconds it took:
one sheet of ROWS x 26 cells, a third texts, a third numbers and a third dates with a date format.
openpyxl_write_cells.py OUT [ROWS]  (10,000 rows by default)"""
import sys
import time

import openpyxl


def main(path, rows):
    start = time.perf_counter()
    book = openpyxl.Workbook()
    sheet = book.active
    for r in range(1, rows + 1):
        for c in range(1, 27):
            kind = (c - 1) % 3
            if kind == 0:
                sheet.cell(r, c, "Payee %d/%d" % (r, c))
            elif kind == 1:
                sheet.cell(r, c, (r * 26 + c) / 100.0)
            else:
                cell = sheet.cell(r, c, 45000 + r % 3000)
                cell.number_format = "yyyy-mm-dd"
    book.save(path)
    print("%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 10000)
