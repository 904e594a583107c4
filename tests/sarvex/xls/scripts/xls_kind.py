#!/usr/bin/python3
"""Says how an XLS file should fare with a loader that reads BIFF8 cells and formulas but refuses
drawings, judged from its records alone (python3-olefile): one word on stdout,
  plain     a BIFF8 "Workbook" stream without drawing records or encryption
  chart     such a stream that also holds a chart sheet, which python3-xlrd does not list
  refused   anything else (drawings, encryption, an older BIFF, no compound file)."""
import struct
import sys

import olefile

DRAWING = {0x00EB, 0x00EC, 0x005D, 0x01B6}
FILEPASS = 0x002F


def kind(path):
    try:
        ole = olefile.OleFileIO(path)
        if not ole.exists("Workbook"):
            return "refused"
        data = ole.openstream("Workbook").read()
    except Exception:
        return "refused"
    pos = 0
    chart = False
    while pos + 4 <= len(data):
        rid, size = struct.unpack_from("<HH", data, pos)
        if pos == 0 and (rid != 0x0809 or size < 2 or struct.unpack_from("<H", data, 4)[0] != 0x0600):
            return "refused"
        if rid in DRAWING or rid == FILEPASS:
            return "refused"
        if rid == 0x0809 and size >= 4 and struct.unpack_from("<H", data, pos + 6)[0] == 0x0020:
            chart = True
        pos += 4 + size
    return "chart" if chart else "plain"


if __name__ == "__main__":
    print(kind(sys.argv[1]))
