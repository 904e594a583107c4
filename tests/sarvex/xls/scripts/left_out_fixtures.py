#!/usr/bin/python3
"""Workbooks whose members a save in the other format leaves out, written into FOLDER:

  left_out_fixtures.py FOLDER

sales.xlsx   sheet "Sales" with a bar chart ("Chart 1") and the table "Totals" (python3-openpyxl,
             without document properties)
macros.xlsm  sales.xlsx with a macro project (its bytes are a stand-in: nothing runs them)
"""
import os
import sys
import zipfile

from openpyxl import Workbook
from openpyxl.chart import BarChart, Reference
from openpyxl.worksheet.table import Table


def sales(path):
    wb = Workbook()
    wb.properties.creator = None
    ws = wb.active
    ws.title = "Sales"
    for row in (("Item", "Amount"), ("Rent", 700), ("Food", 54)):
        ws.append(row)
    ws.add_table(Table(displayName="Totals", ref="A1:B3"))
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=3), titles_from_data=True)
    ws.add_chart(chart, "D2")
    wb.save(path)


def with_macros(source, path):
    main = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "[Content_Types].xml":
                data = data.replace(main.encode(), b"application/vnd.ms-excel.sheet.macroEnabled.main+xml")
                data = data.replace(b"</Types>", b'<Default Extension="bin" '
                                    b'ContentType="application/vnd.ms-office.vbaProject"/></Types>')
            elif item.filename == "xl/_rels/workbook.xml.rels":
                data = data.replace(b"</Relationships>", b'<Relationship Id="rIdVba" '
                                    b'Type="http://schemas.microsoft.com/office/2006/relationships/vbaProject" '
                                    b'Target="vbaProject.bin"/></Relationships>')
            out.writestr(item, data)
        out.writestr("xl/vbaProject.bin", b"stand-in macro project")


if __name__ == "__main__":
    folder = sys.argv[1]
    sales(os.path.join(folder, "sales.xlsx"))
    with_macros(os.path.join(folder, "sales.xlsx"), os.path.join(folder, "macros.xlsm"))
