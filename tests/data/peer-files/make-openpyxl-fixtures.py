#!/usr/bin/python3
"""Writes the openpyxl fixtures of this folder with Debian's python3-openpyxl:

  openpyxl-list-other-sheet.xlsx  list validations whose items lie on another sheet, absolute
                                  and relative, written plainly in dataValidations
  openpyxl-past-xls-grid.xlsx     merged cells, hyperlinks, validations and conditional formats
                                  that start past row 65,536 or column 256, or cross that edge,
                                  beside some inside

  make-openpyxl-fixtures.py OUT_DIR"""
import os
import sys

import openpyxl
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import PatternFill
from openpyxl.worksheet.datavalidation import DataValidation


def list_other_sheet(path):
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    lists = book.create_sheet("Lists")
    for row, (colour, size) in enumerate([("Red", "S"), ("Green", "M"), ("Blue", "L")], 1):
        lists.cell(row, 1, colour)
        lists.cell(row, 2, size)
    data["A1"], data["B1"] = "Colour", "Size"
    data["A2"], data["B2"] = "Red", "M"
    colours = DataValidation(type="list", formula1="Lists!$A$1:$A$3", allow_blank=True)
    colours.add("A2:A5")
    # Relative: each row of the rule reads the row of the list beside it.
    sizes = DataValidation(type="list", formula1="Lists!B1:B3", showErrorMessage=True, errorTitle="Size",
                           error="Pick a size from the list")
    sizes.add("B2:B5")
    data.add_data_validation(colours)
    data.add_data_validation(sizes)
    book.save(path)


def past_xls_grid(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Wide"
    sheet["A1"] = "inside"
    sheet["C70000"] = "past the rows"
    for area in ("B2:C3",            # inside
                 "C70000:D70001",    # starts past the rows
                 "IW5:IX6",          # starts past the columns
                 "E65535:F65537",    # crosses the last row
                 "IU3:IX4",          # crosses the last column
                 "A65536:A65538"):   # crosses it leaving one cell
        sheet.merge_cells(area)
    sheet["G2"].hyperlink = "https://example.com/inside"
    sheet["G70000"].hyperlink = "https://example.com/past"
    sheet["G65535"].hyperlink = "https://example.com/across"
    sheet["G65535"].hyperlink.ref = "G65535:H65540"
    for areas in (["J1:J5"],                  # inside
                  ["J70000:J70010"],          # starts past the rows
                  ["K65530:K65540"],          # crosses the last row
                  ["L1:L5", "L70000"],        # one rectangle inside, one past
                  ["M1", "A70000"]):          # the top-left cell, which formulas count from, past
        rule = DataValidation(type="whole", operator="between", formula1="1", formula2="5")
        for area in areas:
            rule.add(area)
        sheet.add_data_validation(rule)
    red = PatternFill("solid", start_color="FF0000")
    for areas in ("N1:N5", "N70000:N70010", "O65530:O65540", "P70000 P1:P5"):
        sheet.conditional_formatting.add(areas, CellIsRule(operator="greaterThan", formula=["1"], fill=red))
    book.save(path)


if __name__ == "__main__":
    out = sys.argv[1]
    list_other_sheet(os.path.join(out, "openpyxl-list-other-sheet.xlsx"))
    past_xls_grid(os.path.join(out, "openpyxl-past-xls-grid.xlsx"))
