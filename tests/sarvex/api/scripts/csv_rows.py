#!/usr/bin/python3
"""Delimited text through Python's csv module, for the interop tests of the text reader and writer.

DELIM is comma, semicolon or tab. Rows travel as lines of space-separated fields, each field the hex of its UTF-8 bytes ("-" for an
empty field).
  csv_rows.py write ROWS OUT DELIM   writes the rows of ROWS as csv (excel dialect) to OUT
  csv_rows.py read IN DELIM          prints the rows that csv reads from IN (UTF-8, BOM allowed)
"""
import csv
import sys


def decode(field):
    return "" if field == "-" else bytes.fromhex(field).decode("utf-8")


def encode(field):
    return field.encode("utf-8").hex() if field else "-"


DELIMITERS = {"comma": ",", "semicolon": ";", "tab": "\t"}


def main():
    mode = sys.argv[1]
    if mode == "write":
        with open(sys.argv[2], encoding="ascii") as f:
            rows = [[decode(x) for x in line.split()] for line in f.read().splitlines()]
        with open(sys.argv[3], "w", newline="", encoding="utf-8") as out:
            csv.writer(out, delimiter=DELIMITERS[sys.argv[4]]).writerows(rows)
    elif mode == "read":
        with open(sys.argv[2], newline="", encoding="utf-8-sig") as f:
            for row in csv.reader(f, delimiter=DELIMITERS[sys.argv[3]]):
                print(" ".join(encode(x) for x in row))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
