#!/usr/bin/python3
"""Says how an XLS file should fare with a loader that reads BIFF8 cells, formulas and drawings but
refuses embedded charts, judged from its records alone (python3-olefile): one word on stdout,
  plain     a BIFF8 "Workbook" stream without embedded charts or encryption
  chart     such a stream that also holds a chart sheet, which python3-xlrd does not list
  refused   anything else (embedded charts, encryption, an older BIFF, no compound file)."""
import struct
import sys

import olefile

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
    level = 0
    while pos + 4 <= len(data):
        rid, size = struct.unpack_from("<HH", data, pos)
        if pos == 0 and (rid != 0x0809 or size < 2 or struct.unpack_from("<H", data, 4)[0] != 0x0600):
            return "refused"
        if rid == FILEPASS:
            return "refused"
        if rid == 0x0809:
            level += 1
            if size >= 4 and struct.unpack_from("<H", data, pos + 6)[0] == 0x0020:
                if level > 1:
                    return "refused"
                chart = True
        elif rid == 0x000A:
            level -= 1
        pos += 4 + size
    return "chart" if chart else "plain"


if __name__ == "__main__":
    print(kind(sys.argv[1]))
