#!/usr/bin/python3
"""Writes libreoffice-controls.xls: LibreOffice Calc's "MS Excel 97" save of a sheet with a check
box (checked) and an option button (not selected). LibreOffice writes the check box data of both
as a second ftCbls sub-record.

  make-libreoffice-controls.py OUT.xls

Needs LibreOffice with python3-uno; starts its own headless instance (libreoffice_xls.py) on port 2766."""
import os
import sys

# uno, which the office's own modules need first, comes with the helper.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from libreoffice_xls import save_calc_as_xls  # noqa: E402
from com.sun.star.awt import Point, Size  # noqa: E402


def fill(doc):
    sheet = doc.Sheets.getByIndex(0)
    sheet.getCellByPosition(0, 0).String = "x"
    for i, (kind, label, state) in enumerate([("CheckBox", "Tick me", 1), ("RadioButton", "Pick me", 0)]):
        shape = doc.createInstance("com.sun.star.drawing.ControlShape")
        shape.Position = Point(1000, 1000 + 1000 * i)
        shape.Size = Size(3000, 600)
        model = doc.createInstance("com.sun.star.form.component." + kind)
        model.Label = label
        model.State = state
        shape.Control = model
        sheet.DrawPage.add(shape)


if __name__ == "__main__":
    save_calc_as_xls(sys.argv[1], 2766, fill)
