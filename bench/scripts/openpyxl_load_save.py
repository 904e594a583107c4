#!/usr/bin/python3
"""Loads an XLSX file with python3-openpyxl (load_workbook) and saves it again, RUNS times, and
prints "load_seconds<TAB>save_seconds<TAB>comments<TAB>pictures": the fastest load, the fastest
save, the comments the workbook holds and the pictures openpyxl kept (none without python3-pil).
openpyxl_load_save.py FILE OUT [RUNS]"""
import sys
import time

import openpyxl


def main(path, out, runs):
    load = save = None
    comments = pictures = 0
    for _ in range(runs):
        start = time.perf_counter()
        book = openpyxl.load_workbook(path)
        took = time.perf_counter() - start
        load = took if load is None else min(load, took)
        comments = sum(1 for ws in book.worksheets for row in ws.iter_rows() for c in row if c.comment)
        pictures = sum(len(ws._images) for ws in book.worksheets)
        start = time.perf_counter()
        book.save(out)
        took = time.perf_counter() - start
        save = took if save is None else min(save, took)
    print("%f\t%f\t%d\t%d" % (load, save, comments, pictures))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 3)
