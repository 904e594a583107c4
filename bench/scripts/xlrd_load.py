#!/usr/bin/python3
"""Loads an XLS file with python3-xlrd and reads every value, RUNS times, and prints
"seconds<TAB>peak_bytes<TAB>cells": the fastest run's wall time, the process's peak resident memory
above what it held before loading, and the cells read.  xlrd_load.py FILE [RUNS]"""
import sys

from load_timing import print_load_timing
from xlrd_cells import read

if __name__ == "__main__":
    print_load_timing(lambda path: read(path).cells, sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3)
