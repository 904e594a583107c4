#!/usr/bin/python3
"""Decrypts a password-protected XLS file with msoffcrypto-tool and prints what xlrd reads.

Usage: decrypted_cells.py FILE PASSWORD. Without a password the file is read as it is; with the
password "-" it is read from the first line of standard input, so that it shows in no command line.
One tab-separated line per sheet and per non-empty cell: SHEET name / CELL sheet row col value.
"""
import io
import sys

import xlrd


def main(path, password):
    with open(path, "rb") as f:
        data = f.read()
    if password:
        import msoffcrypto
        office = msoffcrypto.OfficeFile(io.BytesIO(data))
        office.load_key(password=password)
        out = io.BytesIO()
        office.decrypt(out)
        data = out.getvalue()
    book = xlrd.open_workbook(file_contents=data)
    for s, sheet in enumerate(book.sheets()):
        print("SHEET\t%s" % sheet.name)
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                v = sheet.cell_value(r, c)
                if v != "":
                    print("CELL\t%d\t%d\t%d\t%r" % (s, r, c, v))


if __name__ == "__main__":
    password = sys.argv[2] if len(sys.argv) > 2 else ""
    if password == "-":
        password = sys.stdin.readline().rstrip("\n")
    main(sys.argv[1], password)
