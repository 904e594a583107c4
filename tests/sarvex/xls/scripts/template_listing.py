#!/usr/bin/python3
# Lists a compound file as an independent reader sees it: the mini-stream cut-off, then one line
# per stream "name<TAB>size<TAB>checksum" (sum of byte * (position + 1), modulo 2^32), then the
# code page, author and application name of the summary information when present.
import sys

import olefile


def checksum(data):
    return sum(b * (i + 1) for i, b in enumerate(data)) % (1 << 32)


def main(path):
    ole = olefile.OleFileIO(path)
    print("cutoff\t%d" % ole.minisectorcutoff)
    for entry in sorted(ole.listdir(streams=True, storages=False)):
        data = ole.openstream(entry).read()
        print("%s\t%d\t%d" % ("/".join(entry).encode("unicode_escape").decode("ascii"), len(data), checksum(data)))
    if ole.exists("\x05SummaryInformation"):
        props = ole.getproperties("\x05SummaryInformation")
        fields = [str(props.get(1)), props.get(4, b"").decode("cp1252"), props.get(0x12, b"").decode("cp1252")]
        print("summary\t" + "\t".join(fields))


if __name__ == "__main__":
    main(sys.argv[1])
