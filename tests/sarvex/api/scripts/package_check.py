#!/usr/bin/python3
"""The package check of the round trip: every XML part of an XLSX package is well formed (Python's
ElementTree parses it) and every internal relationship names a part that exists.
  package_check.py FILE...   prints one line per problem; exit status 1 when there is one."""
import io
import posixpath
import sys
import xml.etree.ElementTree as ET
import zipfile

XML_SUFFIXES = (".xml", ".rels", ".vml")


def problems(data):
    """The problems of the package in data (bytes), in part order; empty when there is none."""
    found = []
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        names = set(z.namelist())
        trees = {}
        for name in sorted(names):
            if not name.lower().endswith(XML_SUFFIXES):
                continue
            try:
                trees[name] = ET.fromstring(z.read(name))
            except ET.ParseError as e:
                found.append("%s is not well formed: %s" % (name, e))
        for name in sorted(n for n in trees if n.endswith(".rels")):
            # "a/_rels/b.xml.rels" holds the relationships of "a/b.xml"; targets are relative to "a".
            folder = posixpath.dirname(posixpath.dirname(name))
            for rel in trees[name]:
                target = rel.get("Target", "")
                if rel.get("TargetMode") == "External" or target.startswith("#"):
                    continue
                part = target[1:] if target.startswith("/") else posixpath.normpath(posixpath.join(folder, target))
                if part not in names:
                    found.append("%s: %s names %s, which is missing" % (name, rel.get("Id"), part))
    return found


if __name__ == "__main__":
    failed = False
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            for line in problems(f.read()):
                print("%s: %s" % (path, line))
                failed = True
    sys.exit(1 if failed else 0)
