#!/usr/bin/python3
"""Prints the worksheet list and workbook settings of an XLS file as xlrd reads them.

One tab-separated line each; texts are given as the hex of their UTF-16LE bytes.
SHEET name visibility
DATEMODE value
COUNTRY default system
USER name
"""
import sys

import xlrd


def hexname(text):
    return text.encode("utf-16-le").hex().upper()


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True, on_demand=True)
    if book.biff_version < 80:
        return
    for i, name in enumerate(book.sheet_names()):
        print("SHEET\t%s\t%d" % (hexname(name), book._sheet_visibility[i]))
    print("DATEMODE\t%d" % book.datemode)
    print("COUNTRY\t%d\t%d" % book.countries)
    print("USER\t%s" % hexname(book.user_name))


if __name__ == "__main__":
    main(sys.argv[1])
