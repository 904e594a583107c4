#!/usr/bin/python3
"""Loads an XLS file with python3-xlrd and reads every value, RUNS times, and prints
"seconds<TAB>peak_bytes<TAB>cells": the fastest run's wall time, the process's peak resident memory
above what it held before loading, and the cells read.  xlrd_load.py FILE [RUNS]"""
import resource
import sys
import time

from xlrd_cells import read


def main(path, runs):
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        cells = read(path).cells
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("%.6f\t%d\t%d" % (best, (peak - before) * 1024, cells))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3)
