#!/usr/bin/python3
"""Writes libreoffice-list-other-sheet.xls: LibreOffice Calc's "MS Excel 97" save of a list
validation on sheet Data (A2:A5) whose items lie on sheet Lists (A1:A3). LibreOffice writes the
list as a 3-D area reference in the DV record.

  make-libreoffice-list-other-sheet.py OUT.xls

Needs LibreOffice with python3-uno; starts its own headless instance on port 2767."""
import os
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.sheet.ValidationType import LIST


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def main(out):
    profile = tempfile.mkdtemp()
    office = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--invisible",
                               "--accept=socket,host=127.0.0.1,port=2767;urp;"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desktop = None
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(240):
            try:
                ctx = resolver.resolve("uno:socket,host=127.0.0.1,port=2767;urp;StarOffice.ComponentContext")
                break
            except Exception:
                time.sleep(0.5)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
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
        doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(out)), (prop("FilterName", "MS Excel 97"),))
        doc.close(True)
    finally:
        if desktop is not None:
            try:
                desktop.terminate()
            except Exception:
                pass
        office.wait(timeout=120)


if __name__ == "__main__":
    main(sys.argv[1])
