#!/usr/bin/python3
"""Writes the load benchmark's workbook with python3-xlwt: one sheet of ROWS x 26 cells, text in
even columns and numbers in odd ones.  xls_cells.py OUT [ROWS]  (10,000 rows by default)"""
import sys

import xlwt


def main(path, rows):
    book = xlwt.Workbook()
    sheet = book.add_sheet("Data")
    for r in range(rows):
        for c in range(26):
            if c % 2 == 0:
                sheet.write(r, c, "row %d col %d" % (r, c))
            else:
                sheet.write(r, c, r * 26 + c + 0.25)
    book.save(path)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 10000)
