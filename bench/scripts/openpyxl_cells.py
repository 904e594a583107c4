#!/usr/bin/python3
"""Reads every value of an XLSX file with python3-openpyxl (read-only mode) and prints the line
sarvex-cells read prints ("cells=N texts=N chars=N sum=S"); dates count as their serial numbers.
openpyxl_cells.py FILE"""
import datetime
import sys

import openpyxl
from openpyxl.utils.datetime import to_excel

from cell_grid import Totals


def read(path):
    book = openpyxl.load_workbook(path, read_only=True, data_only=True)
    totals = Totals()
    for sheet in book.worksheets:
        for row in sheet.iter_rows(values_only=True):
            for value in row:
                if value is None:
                    continue
                totals.cells += 1
                if isinstance(value, bool):
                    continue
                if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
                    totals.sum += to_excel(value)
                elif isinstance(value, (int, float)):
                    totals.sum += value
                elif isinstance(value, str):
                    totals.text(value)
    return totals


if __name__ == "__main__":
    print(read(sys.argv[1]).line())
