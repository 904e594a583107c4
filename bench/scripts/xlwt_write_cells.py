#!/usr/bin/python3
"""Writes the XLS write benchmark's cells with python3-xlwt and prints the seconds it took: one
sheet of ROWS x 26 cells, a third texts, a third numbers and a third dates with a date format.
Prints the wall-clock seconds, then the processor seconds (steadier on a busy machine).
xlwt_write_cells.py OUT [ROWS]  (10,000 rows by default)"""
import sys
import time

import xlwt


def main(path, rows):
    start = time.perf_counter()
    cpu = time.process_time()
    book = xlwt.Workbook()
    sheet = book.add_sheet("Sheet1")
    date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for r in range(rows):
        for c in range(26):
            kind = c % 3
            if kind == 0:
                sheet.write(r, c, "Payee %d/%d" % (r, c))
            elif kind == 1:
                sheet.write(r, c, (r * 26 + c) / 100.0)
            else:
                sheet.write(r, c, 45000 + r % 3000, date)
    book.save(path)
    print("%.6f %.6f" % (time.perf_counter() - start, time.process_time() - cpu))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 10000)
