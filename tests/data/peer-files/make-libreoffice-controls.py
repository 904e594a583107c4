#!/usr/bin/python3
"""Writes libreoffice-controls.xls: LibreOffice Calc's "MS Excel 97" save of a sheet with a check
box (checked) and an option button (not selected). LibreOffice writes the check box data of both
as a second ftCbls sub-record.

  make-libreoffice-controls.py OUT.xls

Needs LibreOffice with python3-uno; starts its own headless instance on port 2766."""
import os
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.awt import Point, Size
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def main(out):
    profile = tempfile.mkdtemp()
    office = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--invisible",
                               "--accept=socket,host=127.0.0.1,port=2766;urp;"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desktop = None
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(240):
            try:
                ctx = resolver.resolve("uno:socket,host=127.0.0.1,port=2766;urp;StarOffice.ComponentContext")
                break
            except Exception:
                time.sleep(0.5)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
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
