#!/usr/bin/python3
"""Small workbooks as other programs write them, each holding one thing that once kept a valid
file from opening or saving. Writes them into the folder given and prints their names.

  peer_fixtures.py DIR

Made with python3-xlsxwriter (with python3-pil) and python3-xlwt."""
import os
import re
import struct
import sys
import zipfile

import xlsxwriter
import xlwt
from PIL import Image


def gif(path):
    image = Image.new("P", (8, 6))
    image.putpalette([255, 0, 0, 0, 0, 255] + [0] * 762)
    for x in range(8):
        for y in range(6):
            image.putpixel((x, y), (x + y) % 2)
    image.save(path)


def bmp(path):
    # 2 x 2, 24 bits, rows padded to 4 bytes.
    pixels = (bytes([0, 0, 255, 0, 255, 0]) + b"\0\0") * 2
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + pixels)


def last_row_anchors(out, work):
    # The note box of the last cell stands in the last rows and columns; so does the picture.
    book = xlsxwriter.Workbook(os.path.join(out, "last-row-anchors.xlsx"))
    sheet = book.add_worksheet()
    sheet.write("XFD1048576", "last")
    sheet.write_comment("XFD1048576", "note at the end")
    png = os.path.join(work, "tiny.png")
    Image.new("RGB", (16, 16), (0, 128, 255)).save(png)
    sheet.insert_image("A1048574", png)
    book.close()


def long_list_validation(out):
    # 273 characters with the quotes: XLSX holds it, the XLS format's limit is 255.
    book = xlsxwriter.Workbook(os.path.join(out, "long-list-validation.xlsx"))
    sheet = book.add_worksheet()
    items = ",".join("Item%03d" % i for i in range(34))
    sheet.data_validation("A1:A3", {"validate": "list", "source": '"%s"' % items})
    sheet.write("B1", "short")
    sheet.data_validation("B1", {"validate": "list", "source": ["a", "b", "c"]})
    book.close()


def escaped_table_columns(out):
    book = xlsxwriter.Workbook(os.path.join(out, "escaped-table-columns.xlsx"))
    sheet = book.add_worksheet()
    names = ["Col[", "Col]", "Col#", "Col'"]
    sheet.add_table("B2:E5", {"total_row": True,
                              "columns": [{"header": n, "total_function": "sum"} for n in names]})
    for r in range(2):
        for c in range(4):
            sheet.write_number(2 + r, 1 + c, r + c)
    sheet.write_formula("G2", "=SUM(Table1[Col'#])")
    book.close()


def text_file_version(out, work):
    plain = os.path.join(work, "plain.xlsx")
    book = xlsxwriter.Workbook(plain)
    book.add_worksheet().write("A1", 1)
    book.close()
    with zipfile.ZipFile(plain) as zin, \
            zipfile.ZipFile(os.path.join(out, "text-file-version.xlsx"), "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "xl/workbook.xml":
                text, count = re.subn(r"<fileVersion[^>]*/>", '<fileVersion appName="xl" lastEdited="9.0" '
                                      'lowestEdited="5" rupBuild="0.568"/>', data.decode())
                assert count == 1
                data = text.encode()
            zout.writestr(item, data)


def gif_picture(out, work):
    path = os.path.join(work, "tiny.gif")
    gif(path)
    book = xlsxwriter.Workbook(os.path.join(out, "gif-picture.xlsx"))
    book.add_worksheet().insert_image("B2", path)
    book.close()


def xlwt_bitmap(out, work):
    path = os.path.join(work, "tiny.bmp")
    bmp(path)
    book = xlwt.Workbook()
    sheet = book.add_sheet("Sheet1")
    sheet.write(0, 0, "picture below")
    sheet.insert_bitmap(path, 2, 1)
    book.save(os.path.join(out, "xlwt-bitmap.xls"))


def main(argv):
    out = argv[1]
    work = os.path.join(out, "work")
    os.makedirs(work, exist_ok=True)
    last_row_anchors(out, work)
    long_list_validation(out)
    escaped_table_columns(out)
    text_file_version(out, work)
    gif_picture(out, work)
    xlwt_bitmap(out, work)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
