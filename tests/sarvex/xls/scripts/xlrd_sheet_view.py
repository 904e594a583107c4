#!/usr/bin/python3
"""Prints what xlrd reads of the first sheet of a BIFF8 workbook: its size, its cells
(row, column, value) and its window, one "key value" pair per line."""
import sys

import xlrd


def main():
    book = xlrd.open_workbook(sys.argv[1], on_demand=True, formatting_info=len(sys.argv) > 2)
    sheet = book.get_sheet(0)
    print("nrows", sheet.nrows)
    print("ncols", sheet.ncols)
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                print("cell", r, c, cell.ctype, repr(cell.value))
    print("gridlines", int(sheet.show_grid_lines))
    print("frozen", int(sheet.panes_are_frozen))
    print("zoom", sheet.scl_mag_factor)
    print("split", sheet.vert_split_pos, sheet.horz_split_pos)
    print("rowheight", sheet.default_row_height)
    if len(sys.argv) > 2:
        print("hbreaks", " ".join(str(b[0]) for b in sheet.horizontal_page_breaks))
        print("vbreaks", " ".join(str(b[0]) for b in sheet.vertical_page_breaks))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as e:
        print(e, file=sys.stderr)
        sys.exit(2)
