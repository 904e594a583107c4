#!/usr/bin/python3
# Prints the code page, title and author of a compound file's summary information as an
# independent reader decodes them: one line "codepage<TAB>title<TAB>author", or nothing when the
# file has no readable summary information.
import sys

import olefile


def text(value, codepage):
    if value is None:
        return ""
    if isinstance(value, bytes):
        enc = "utf-16-le" if codepage == 1200 else "cp%d" % codepage
        try:
            value = value.decode(enc)
        except (LookupError, UnicodeDecodeError):
            value = value.decode("latin-1")
    return value.rstrip("\x00")


def main(path):
    try:
        ole = olefile.OleFileIO(path)
        if not ole.exists("\x05SummaryInformation"):
            return
        props = ole.getproperties("\x05SummaryInformation")
    except Exception:
        return
    codepage = props.get(1, 1252)
    if not isinstance(codepage, int):
        codepage = 1252
    if codepage < 0:
        codepage += 65536
    line = "%d\t%s\t%s" % (codepage, text(props.get(2), codepage), text(props.get(4), codepage))
    sys.stdout.buffer.write(line.encode("utf-8") + b"\n")


if __name__ == "__main__":
    main(sys.argv[1])
