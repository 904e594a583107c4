#!/usr/bin/python3
"""Prints what openpyxl reads of the first sheet of an XLSX file, one fact a line: cell values
with their types and number formats, column widths, row heights and hidden rows, frozen panes,
margins, header, protection and manual page breaks. xlsx_sheet_openpyxl.py FILE"""
import sys

import openpyxl


def main(path):
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    print("sheet %s" % sheet.title)
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            print("cell %s %s %r %s" % (cell.coordinate, type(cell.value).__name__, cell.value, cell.number_format))
    for key in sorted(sheet.column_dimensions):
        dim = sheet.column_dimensions[key]
        if dim.customWidth:
            print("col %s %.4f" % (key, dim.width))
    for key in sorted(sheet.row_dimensions):
        dim = sheet.row_dimensions[key]
        if dim.ht is not None or dim.hidden:
            print("row %d %s %s" % (key, dim.ht, dim.hidden))
    print("freeze %s" % sheet.freeze_panes)
    m = sheet.page_margins
    print("margins %.2f %.2f %.2f %.2f %.2f %.2f" % (m.left, m.right, m.top, m.bottom, m.header, m.footer))
    print("header %s" % sheet.oddHeader.center.text)
    print("protected %s" % sheet.protection.sheet)
    print("rowbreaks %s" % [b.id for b in sheet.row_breaks.brk])


if __name__ == "__main__":
    main(sys.argv[1])
