#!/usr/bin/python3
"""Writes libreoffice-list-other-sheet.xls: LibreOffice Calc's "MS Excel 97" save of a list
validation on sheet Data (A2:A5) whose items lie on sheet Lists (A1:A3). LibreOffice writes the
list as a 3-D area reference in the DV record.

  make-libreoffice-list-other-sheet.py OUT.xls

Needs LibreOffice with python3-uno; starts its own headless instance (libreoffice_xls.py) on port 2767."""
import os
import sys

# uno, which the office's own modules need first, comes with the helper.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from libreoffice_xls import save_calc_as_xls  # noqa: E402
from com.sun.star.sheet.ValidationType import LIST  # noqa: E402


def fill(doc):
    data = doc.Sheets.getByIndex(0)
    data.Name = "Data"
    doc.Sheets.insertNewByName("Lists", 1)
    lists = doc.Sheets.getByName("Lists")
    for row, colour in enumerate(["Red", "Green", "Blue"]):
        lists.getCellByPosition(0, row).String = colour
    data.getCellByPosition(0, 0).String = "Colour"
    data.getCellByPosition(0, 1).String = "Green"
    cells = data.getCellRangeByName("A2:A5")
    validation = cells.Validation
    validation.Type = LIST
    validation.setFormula1("$Lists.$A$1:$A$3")
    validation.IgnoreBlankCells = True
    validation.ShowErrorMessage = True
    validation.ErrorTitle = "Colour"
    validation.ErrorMessage = "Pick a colour from the list"
    cells.Validation = validation


if __name__ == "__main__":
    save_calc_as_xls(sys.argv[1], 2767, fill)
