#!/usr/bin/python3
# Writes an XLS workbook whose first sheet is laid out as IIF import rows: header lines starting
# "!TRNS", "!SPL" and "!ENDTRNS", then one transaction with its split. Usage: iif_workbook.py OUT
# An OUT ending in ".xlsx" is written by python3-openpyxl, any other by python3-xlwt, with the
# same sheets and cells.
import sys

rows = [
    ["!TRNS", "TRNSID", "TRNSTYPE", "DATE", "ACCNT", "AMOUNT", "MEMO"],
    ["!SPL", "SPLID", "TRNSTYPE", "DATE", "ACCNT", "AMOUNT", "MEMO"],
    ["!ENDTRNS"],
    ["TRNS", 1, "CHECK", "6/1/2026", "Checking", -12.5, "Caf\u00e9 \"Rive\", Paris"],
    ["SPL", 2, "CHECK", "6/1/2026", "Meals", 12.5],
    ["ENDTRNS"],
]
if sys.argv[1].endswith(".xlsx"):
    import openpyxl

    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "IIF"
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            sheet.cell(row=r + 1, column=c + 1, value=value)
    book.create_sheet("Other")["A1"] = "not exported"
    book.save(sys.argv[1])
else:
    import xlwt

    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("IIF")
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            sheet.write(r, c, value)
    book.add_sheet("Other").write(0, 0, "not exported")
    book.save(sys.argv[1])
