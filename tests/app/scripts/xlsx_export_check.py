#!/usr/bin/python3
"""Compares a workbook written by the "XLSX Excel" target with the "Regular CSV" target's file of
the same statements: same header, same rows; text cells as text, amounts as numbers equal to the
CSV's, dates as date cells on the CSV's days (YYYY-MM-DD). Prints "ok ROWS" or the differences.

  xlsx_export_check.py XLSX CSV [LIBREOFFICE_CSV]
  xlsx_export_check.py --pairs LIST   (LIST: one "XLSX<TAB>CSV" line per workbook; each result is
                                       printed after its workbook's name; fails if any differs)"""
import csv
import datetime
import sys

import openpyxl

NUMBERS = {"Row #", "Amount", "Deposit", "Withdrawal", "Price", "Quantity of Shares", "Commission", "Balance"}
DATES = {"Date", "Initiated", "Settle Date", "Trade Date"}


def number(text):
    try:
        return float(text.replace(",", ""))
    except ValueError:
        return None


def compare_libreoffice(rows, lossy, lo_path):
    with open(lo_path, encoding="utf-8-sig", newline="") as f:
        theirs = list(csv.reader(f))
    problems = []
    if len(theirs) != len(rows):
        problems.append("rows %d != %d" % (len(theirs), len(rows)))
    for r, (got, want) in enumerate(zip(theirs, rows), start=1):
        got = got + [""] * (len(want) - len(got))
        for c, text in enumerate(want):
            value = got[c]
            if value == text or lossy(value) == text:
                continue
            if number(value) is not None and number(value) == number(text):
                continue
            problems.append("row %d col %d: %r for %r" % (r, c + 1, value, text))
    return problems


def main(xlsx_path, csv_path, lo_path=None):
    # The CSV target writes the ANSI code page unless the text needs UTF-8; what the code page
    # cannot hold it writes as "?", so texts compare after the same loss.
    data = open(csv_path, "rb").read()
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError:
        text = data.decode("cp1252")
    rows = list(csv.reader(text.splitlines()))

    def lossy(value):
        return value.encode("cp1252", "replace").decode("cp1252")
    if lo_path:
        problems = compare_libreoffice(rows, lossy, lo_path)
        print("\n".join(problems[:50]) if problems else "ok %d" % (len(rows) - 1))
        return 1 if problems else 0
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
            elif not isinstance(value, str) or (value != text and lossy(value) != text):
                problems.append("%s: %r for text %r" % (where, value, text))
    if problems:
        print("\n".join(problems[:50]))
        return 1
    print("ok %d" % (len(rows) - 1))
    return 0


def main_pairs(list_path):
    status = 0
    with open(list_path, encoding="utf-8") as f:
        pairs = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    for xlsx_path, csv_path in pairs:
        print("%s:" % xlsx_path, flush=True)
        status |= main(xlsx_path, csv_path)
    return status


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--pairs":
        sys.exit(main_pairs(sys.argv[2]))
    sys.exit(main(*sys.argv[1:4]))
