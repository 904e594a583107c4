#!/usr/bin/python3
"""Reads every value of an XLS file with python3-xlrd by its fastest documented path (a row's
values and types as lists) and prints the line sarvex-cells read prints ("cells=N texts=N chars=N
sum=S"). With --blanks the file is read with its formatting, so blank cells count as stored cells
as they do in sarvex-cells.  xlrd_cells.py FILE [--blanks]"""
import os
import sys

import xlrd

from cell_grid import Totals


def read(path, blanks=False):
    # xlrd's warnings (an older file without a code page) would mix with the line printed.
    with open(os.devnull, "w") as quiet:
        book = xlrd.open_workbook(path, formatting_info=blanks, logfile=quiet)
    totals = Totals()
    # xlrd's fastest documented path: a row's values and types as two lists, no Cell per value.
    empty, number, date, text = xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE, xlrd.XL_CELL_TEXT
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            for kind, value in zip(sheet.row_types(r), sheet.row_values(r)):
                if kind == empty:
                    continue
                totals.cells += 1
                if kind == number or kind == date:
                    totals.sum += value
                elif kind == text:
                    totals.text(value)
    return totals


if __name__ == "__main__":
    print(read(sys.argv[1], "--blanks" in sys.argv[2:]).line())
