#!/bin/sh
# Writes gnumeric-picture.xls: Gnumeric's BIFF8 save (ssconvert -T Gnumeric_Excel:excel_biff8) of
# a workbook with an 8 x 6 PNG picture over B3 and a text and a number in A1:A2. Gnumeric writes
# the picture's reference to the picture store without the flag that marks it as one.
# The source workbook is written by python3-xlsxwriter.
#   tests/data/peer-files/make-gnumeric-pictures.sh tests/data/peer-files
set -e
out=$(cd "${1:-.}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
/usr/bin/python3 - <<'PY'
import struct
import zlib

import xlsxwriter


def png(width, height, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


with open("red.png", "wb") as f:
    f.write(png(8, 6, (255, 0, 0)))
book = xlsxwriter.Workbook("picture.xlsx")
sheet = book.add_worksheet("Picture")
sheet.write("A1", "Picture below")
sheet.write("A2", 42)
sheet.insert_image("B3", "red.png")
book.close()
PY
ssconvert -T Gnumeric_Excel:excel_biff8 picture.xlsx "$out/gnumeric-picture.xls" 2>/dev/null
