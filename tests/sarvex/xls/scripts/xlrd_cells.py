#!/usr/bin/python3
"""Prints every non-empty cell xlrd finds in a BIFF8 workbook, one per line:
sheet name (UTF-8 hex), row, column, cell type, value (text as UTF-8 hex, numbers as repr)."""
import sys

import xlrd


def main():
    book = xlrd.open_workbook(sys.argv[1], on_demand=True, ragged_rows=True)
    if book.biff_version != 80:
        return 3
    for index in range(book.nsheets):
        sheet = book.get_sheet(index)
        name = sheet.name.encode("utf-8").hex()
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if cell.ctype == xlrd.XL_CELL_TEXT:
                    value = cell.value.encode("utf-8", "surrogatepass").hex()
                elif cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    value = repr(float(cell.value))
                else:
                    value = str(int(cell.value))
                print("%s\t%d\t%d\t%d\t%s" % (name, r, c, cell.ctype, value))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as e:  # unreadable for xlrd: the caller skips the file
        print(e, file=sys.stderr)
        sys.exit(2)
