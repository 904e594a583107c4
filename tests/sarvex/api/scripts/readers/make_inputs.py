"""Writes the workbooks the reader interop test saves through the library, into the folder given:
  make_inputs.py DIR
Each is made by another program (openpyxl, XlsxWriter, xlwt) so that what the library reads is
not its own; each holds one kind of content that some reader has misread in our files."""
import datetime
import os
import sys
import zipfile

import openpyxl
import xlsxwriter
import xlwt

out = sys.argv[1]
# Fixed times, so that the same inputs are the same bytes in every run (LibreOffice's conversions are
# kept by the files' bytes: tests/libreoffice/soffice).
CREATED = datetime.datetime(2024, 1, 2, 3, 4, 5)


def path(name):
    return os.path.join(out, name)


def save_openpyxl(book, name):
    book.properties.created = book.properties.modified = CREATED
    book.save(path(name))
    with zipfile.ZipFile(path(name)) as z:
        parts = [(i.filename, z.read(i)) for i in z.infolist()]
    with zipfile.ZipFile(path(name), "w", zipfile.ZIP_DEFLATED) as z:
        for filename, data in parts:
            z.writestr(zipfile.ZipInfo(filename, (1980, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)


# Every kind of value a reader tells apart, on two sheets, one with a name beyond ASCII, and a cell
# far from the others.
book = xlsxwriter.Workbook(path("values.xlsx"))
book.set_properties({"created": CREATED})
sheet = book.add_worksheet("Values")
day = book.add_format({"num_format": "yyyy-mm-dd"})
stamp = book.add_format({"num_format": "yyyy-mm-dd hh:mm:ss"})
money = book.add_format({"num_format": "#,##0.00"})
rows = [
    ("plain text", 42, 3.25, True),
    ("Grüße, €, 日本語", -0.1, 1e-7, False),
    ("  both ends  ", 123456789012, 1.5e300, None),
    ("line\nbreak\ttab", 0, -2.5, None),
    ("<&>\"'", 9007199254740993, 0.30000000000000004, None),
]
for r, (text, whole, fraction, truth) in enumerate(rows):
    sheet.write_string(r, 0, text)
    sheet.write_number(r, 1, whole)
    sheet.write_number(r, 2, fraction, money if r == 1 else None)
    if truth is not None:
        sheet.write_boolean(r, 3, truth)
sheet.write_datetime(0, 4, datetime.datetime(2024, 2, 29), day)
sheet.write_datetime(1, 4, datetime.datetime(1999, 12, 31, 23, 59, 30), stamp)
sheet.write_number(2, 4, 1, day)  # the first day of the 1900 system
sheet.write_formula(0, 5, "=B1*2", None, 84)
sheet.write_formula(1, 5, '="a"&"b"', None, "ab")
sheet.write_formula(2, 5, "=1=1", None, True)
sheet.write_formula(3, 5, "=1/0", None, "#DIV/0!")
sheet.write_formula(4, 5, "=NA()", None, "#N/A")
sheet.write_formula(5, 5, "=E1+1", day, 45352)
sheet.write_rich_string(6, 0, "rich ", book.add_format({"bold": True}), "bold", " end")
sheet.write_url(6, 1, "https://example.com/page", string="linked text")
sheet.write_string(6, 2, "00123")
sheet.write_number(6, 3, 0.75, book.add_format({"num_format": "hh:mm"}))
sheet.write_number(6, 4, 0.125, book.add_format({"num_format": "0.0%"}))
sheet.write_number(7, 0, 44927.5, book.add_format({"num_format": "d mmm yyyy h:mm AM/PM"}))
sheet.write_number(7, 1, 1234567.891, book.add_format({"num_format": "[$$-409]#,##0.00"}))
sheet.write_string(99, 26, "far")  # AA100
other = book.add_worksheet("Größe €")
other.write_string(0, 0, "second")
other.write_number(1, 1, 7)
book.add_worksheet("Empty")
book.close()

# Numbers, texts, booleans, dates and an error cell as an XLS writer stores them, under a sheet
# name beyond ASCII.
xls = xlwt.Workbook()
ws = xls.add_sheet("Übersicht")
date_style = xlwt.easyxf(num_format_str="DD.MM.YYYY")
ws.write(0, 0, "Text äöü")
ws.write(0, 1, 1234.5)
ws.write(0, 2, True)
ws.write(1, 0, "trailing ")
ws.write(1, 1, -7)
ws.write(1, 2, datetime.date(2023, 7, 1), date_style)
ws.write(2, 3, xlwt.Formula("1+1"))
ws.write(3, 0, 12345678.901)
ws.write(4, 1, False)
ws2 = xls.add_sheet("Second")
ws2.write(10, 5, "F11")
xls.save(path("values-xlwt.xls"))

# A merged range that holds no cell at all.
wb = openpyxl.Workbook()
wb.active.title = "Merged"
wb.active["A1"] = "a"
wb.active.merge_cells("C1:D3")
save_openpyxl(wb, "merged-empty.xlsx")

# A linked cell: its text is the cell's value, the address is the link's.
wb = openpyxl.Workbook()
wb.active.title = "Links"
wb.active["A1"] = "Example"
wb.active["A1"].hyperlink = "https://example.com/"
wb.active["A2"] = "after"
save_openpyxl(wb, "hyperlink.xlsx")

# A formula whose cached text ends in a blank (XML that must keep its spaces).
book = xlsxwriter.Workbook(path("trailing-blank.xlsx"))
book.set_properties({"created": CREATED})
sheet = book.add_worksheet("Blank")
sheet.write_formula("A1", '="12 346 "', None, "12 346 ")
sheet.write_string("A2", " lead")
book.close()
