#!/usr/bin/python3
"""Writes the formula benchmark's cells with python3-xlwt and prints the seconds it took: a sheet
"Data" of ROWS numbers, the name Prices over them, and on sheet "Calc" ROWS formulas that use other
sheets and the name, parsed from their text as the benchmark types them.
Prints the wall-clock seconds, then the processor seconds (steadier on a busy machine).
xlwt_write_formulas.py OUT [ROWS]  (100,000 rows by default)"""
import sys
import time

import xlwt


def formula_text(r):
    """The formula of Calc's row r (0-based), without "=": the same three forms the benchmark uses."""
    kind = r % 3
    if kind == 0:
        return "Data!B%d*2" % (r % 60000 + 1)
    if kind == 1:
        return "SUM(Data!B1:B%d)+Prices" % (r % 500 + 1)
    return "Data!B%d-Data!B%d" % (r % 60000 + 1, (r + 7) % 60000 + 1)


def main(path, rows):
    start = time.perf_counter()
    cpu = time.process_time()
    book = xlwt.Workbook()
    data = book.add_sheet("Data")
    calc = book.add_sheet("Calc")
    for r in range(min(rows, 60000)):
        data.write(r, 1, float(r))
    # xlwt has no defined names of its own: the name stands as a cell it refers to.
    data.write(0, 3, 1.5)
    for r in range(rows):
        text = formula_text(r).replace("Prices", "Data!$D$1")
        calc.write(r % 60000, r // 60000, xlwt.Formula(text))
    book.save(path)
    print("%.6f %.6f" % (time.perf_counter() - start, time.process_time() - cpu))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 100000)
