#!/usr/bin/python3
"""Compares a workbook written by the "XLSX Excel" target with the "Regular CSV" target's file of
the same statements: same header, same rows; text cells as text, amounts as numbers equal to the
CSV's, dates as date cells on the CSV's days (YYYY-MM-DD). Prints "ok ROWS" or the differences."""
import csv
import datetime
import sys

import openpyxl

NUMBERS = {"Row #", "Amount", "Deposit", "Withdrawal", "Price", "Quantity of Shares", "Commission", "Balance"}
DATES = {"Date", "Initiated", "Settle Date", "Trade Date"}


def main(xlsx_path, csv_path):
    with open(csv_path, newline="", encoding="utf-8-sig") as f:
        rows = list(csv.reader(f))
    book = openpyxl.load_workbook(xlsx_path)
    sheet = book.worksheets[0]
    cells = [list(r) for r in sheet.iter_rows(values_only=True)]
    problems = []
    header = rows[0]
    if len(header) != 26 or list(cells[0][:26]) != header:
        problems.append("header %r != %r" % (cells[0], header))
    if len(cells) != len(rows):
        problems.append("rows %d != %d" % (len(cells), len(rows)))
    for r, (got, want) in enumerate(zip(cells[1:], rows[1:]), start=2):
        got = list(got) + [None] * (26 - len(got))
        for c, name in enumerate(header):
            value, text = got[c], want[c]
            where = "row %d %s" % (r, name)
            if text == "":
                if value not in (None, ""):
                    problems.append("%s: %r for an empty field" % (where, value))
            elif name in DATES:
                if not isinstance(value, datetime.datetime) or value.strftime("%Y-%m-%d") != text:
                    problems.append("%s: %r for date %r" % (where, value, text))
            elif name in NUMBERS and isinstance(value, (int, float)) and not isinstance(value, bool):
                if value != float(text.replace(",", "")):
                    problems.append("%s: %r for number %r" % (where, value, text))
            elif not isinstance(value, str) or value != text:
                problems.append("%s: %r for text %r" % (where, value, text))
    if problems:
        print("\n".join(problems[:50]))
        return 1
    print("ok %d" % (len(rows) - 1))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
