#!/usr/bin/python3
"""Prints the macro project and the macro names of a workbook as independent readers see them.

  macros_of.py FILE...

For each file, a line "== FILE", then, sorted:
  module NAME                          each module of the project (the PROJECT stream's Module=,
                                       Document=, Class= and BaseClass= lines)
  stream PATH SIZE SHA256              each stream of the project, its path below the project's
                                       root (python3-olefile: the _VBA_PROJECT_CUR storage of an XLS
                                       file, the xl/vbaProject.bin part of a package)
  name SCOPE NAME function=F vbProcedure=V
                                       each name that is a function or procedure of the project
                                       (python3-xlrd's Name objects of an XLS file, python3-openpyxl's
                                       DefinedName objects of a package)
"""
import hashlib
import io
import sys
import zipfile

import olefile

MODULE_KEYS = ("Module", "Document", "Class", "BaseClass")


def is_package(data):
    # A compound file may hold a stream that looks like a zip archive to zipfile.
    return not data.startswith(b"\xd0\xcf\x11\xe0") and zipfile.is_zipfile(io.BytesIO(data))


def project_bytes(path, data):
    """The project as (olefile, storage path) or None."""
    if is_package(data):
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            if "xl/vbaProject.bin" not in z.namelist():
                return None
            return olefile.OleFileIO(io.BytesIO(z.read("xl/vbaProject.bin"))), []
    ole = olefile.OleFileIO(io.BytesIO(data))
    return (ole, ["_VBA_PROJECT_CUR"]) if ole.exists("_VBA_PROJECT_CUR") else None


def modules(text):
    out = []
    for line in text.splitlines():
        key, _, value = line.partition("=")
        if key in MODULE_KEYS and value:
            out.append(value.split("/&H")[0])
    return out


def project_lines(path, data):
    found = project_bytes(path, data)
    if not found:
        return []
    ole, root = found
    lines = []
    for entry in ole.listdir(streams=True, storages=False):
        if entry[:len(root)] != root:
            continue
        stream = ole.openstream(entry).read()
        below = entry[len(root):]
        lines.append("stream %s %d %s" % ("/".join(below), len(stream), hashlib.sha256(stream).hexdigest()))
        if below == ["PROJECT"]:
            lines.extend("module " + m for m in modules(stream.decode("latin-1")))
    return lines


def name_lines(path, data):
    lines = []
    if is_package(data):
        import openpyxl
        wb = openpyxl.load_workbook(io.BytesIO(data), keep_vba=False)
        sheets = wb.sheetnames
        for d in wb.defined_names.definedName:
            if d.function or d.vbProcedure:
                scope = sheets[d.localSheetId] if d.localSheetId is not None else ""
                lines.append("name %s %s function=%d vbProcedure=%d" % (scope, d.name, bool(d.function), bool(d.vbProcedure)))
        return lines
    import xlrd
    book = xlrd.open_workbook(file_contents=data, on_demand=True)
    sheets = book.sheet_names()
    for n in book.name_obj_list:
        if n.func or n.vbasic:
            scope = sheets[n.scope] if 0 <= n.scope < len(sheets) else ""
            lines.append("name %s %s function=%d vbProcedure=%d" % (scope, n.name, bool(n.func), bool(n.vbasic)))
    return lines


def main(paths):
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        print("== " + path)
        for line in sorted(project_lines(path, data) + name_lines(path, data)):
            print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
