#!/usr/bin/python3
"""Says how an XLS file should fare with a loader that reads BIFF8 cells but refuses formulas and
drawings, judged from its records alone (python3-olefile): one word on stdout,
  plain     a BIFF8 "Workbook" stream without formula cells, drawing records or encryption
  refused   anything else (formula cells, drawings, encryption, an older BIFF, no compound file)."""
import struct
import sys

import olefile

FORMULA_OR_DRAWING = {0x0006, 0x04BC, 0x0221, 0x0207, 0x0236, 0x00EB, 0x00EC, 0x005D, 0x01B6}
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
    while pos + 4 <= len(data):
        rid, size = struct.unpack_from("<HH", data, pos)
        if pos == 0 and (rid != 0x0809 or size < 2 or struct.unpack_from("<H", data, 4)[0] != 0x0600):
            return "refused"
        if rid in FORMULA_OR_DRAWING or rid == FILEPASS:
            return "refused"
        pos += 4 + size
    return "plain"


if __name__ == "__main__":
    print(kind(sys.argv[1]))
