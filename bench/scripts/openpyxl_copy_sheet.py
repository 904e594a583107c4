#!/usr/bin/python3
"""Builds the sheet of the sheet-copy comparison with python3-openpyxl (not timed): ROWS rows of
26 columns, columns A to U numbers and V to Z formulas (five a row, 50,000 for 10,000 rows), then
copies it with copy_worksheet and prints the wall-clock and processor seconds of the copy.
openpyxl copies within one workbook only; the library's copy goes to another workbook, which is
at least as much work.
openpyxl_copy_sheet.py [ROWS]  (10,000 rows by default)"""
import sys
import time

import openpyxl
from openpyxl.utils import get_column_letter


def main(rows):
    book = openpyxl.Workbook()
    sheet = book.active
    for r in range(1, rows + 1):
        row = [float(r * 26 + c) for c in range(21)]
        row += ["=%s%d+%s%d" % (get_column_letter(k + 1), r, get_column_letter(k + 2), r) for k in range(5)]
        sheet.append(row)
    start, cpu = time.perf_counter(), time.process_time()
    copy = book.copy_worksheet(sheet)
    took, cpu_took = time.perf_counter() - start, time.process_time() - cpu
    assert copy.max_row == rows
    print("%.6f %.6f" % (took, cpu_took))


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 10000)
