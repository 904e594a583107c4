#!/usr/bin/python3
"""Writes the cells of the speed comparisons (cell_grid.py) with python3-xlwt and prints the
wall-clock seconds it took, then the processor seconds (steadier on a busy machine).
xlwt_write_cells.py OUT [ROWS]  (10,000 rows by default)"""
import sys
import time

import xlwt

from cell_grid import DATE_FORMAT, cells


def main(path, rows):
    start = time.perf_counter()
    cpu = time.process_time()
    book = xlwt.Workbook()
    sheet = book.add_sheet("Sheet1")
    date = xlwt.easyxf(num_format_str=DATE_FORMAT)
    for r, c, kind, value in cells(rows):
        if kind == "date":
            sheet.write(r - 1, c - 1, value, date)
        else:
            sheet.write(r - 1, c - 1, value)
    book.save(path)
    print("%.6f %.6f" % (time.perf_counter() - start, time.process_time() - cpu))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 10000)
