#!/usr/bin/python3
"""Loads an XLSX file with python3-openpyxl (load_workbook, the ordinary mode) and reads every
value, RUNS times, and prints "seconds<TAB>peak_bytes<TAB>cells": the fastest run's wall time,
the process's peak resident memory above what it held before loading, and the cells read.
openpyxl_load.py FILE [RUNS]"""
import sys

import openpyxl

from load_timing import print_load_timing


def read(path):
    book = openpyxl.load_workbook(path)
    cells = 0
    for sheet in book.worksheets:
        for row in sheet.iter_rows(values_only=True):
            cells += sum(1 for value in row if value is not None)
    return cells


if __name__ == "__main__":
    print_load_timing(read, sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3)
