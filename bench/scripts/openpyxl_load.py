#!/usr/bin/python3
"""Loads an XLSX file with python3-openpyxl (load_workbook, the ordinary mode) and reads every
value, RUNS times, and prints "seconds<TAB>peak_bytes<TAB>cells": the fastest run's wall time,
the process's peak resident memory above what it held before loading, and the cells read.
openpyxl_load.py FILE [RUNS]"""
import resource
import sys
import time

import openpyxl


def read(path):
    book = openpyxl.load_workbook(path)
    cells = 0
    for sheet in book.worksheets:
        for row in sheet.iter_rows(values_only=True):
            for value in row:
                if value is not None:
                    cells += 1
    return cells


def main(path, runs):
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    best = None
    cells = 0
    for _ in range(runs):
        start = time.perf_counter()
        cells = read(path)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("%.6f\t%d\t%d" % (best, (peak - before) * 1024, cells))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3)
