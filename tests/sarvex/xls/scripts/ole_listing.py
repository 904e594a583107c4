#!/usr/bin/python3
# Prints the storages and streams of a compound file as an independent reader sees them, in the
# same line format as the cfb-dump tool: one JSON object per line, sorted by path.
import hashlib
import json
import sys

import olefile


def main(path):
    ole = olefile.OleFileIO(path)
    lines = []
    for entry in ole.listdir(streams=True, storages=True):
        name = "/".join(entry)
        kind = ole.get_type(entry)
        if kind == olefile.STGTY_STREAM:
            data = ole.openstream(entry).read()
            obj = {"path": name, "type": "stream", "size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
        else:
            obj = {"path": name, "type": "storage", "size": 0}
        lines.append((name.encode("utf-8"), obj))
    lines.sort(key=lambda item: item[0])
    for _, obj in lines:
        print(json.dumps(obj, ensure_ascii=True).replace('": ', '": '))


if __name__ == "__main__":
    main(sys.argv[1])
