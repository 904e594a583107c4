#!/usr/bin/python3
"""What python3-xlrd (formatting_info=True) reads from an XLS file, as the JSON lines of the
xls-dump tool: one {"kind":"sheet",...} line per sheet, one {"kind":"break",...} line per manual
page break, then one {"kind":"cell",...} line per stored cell in row-major order. The comparison also checks the scope and name of each defined name.

  xlrd_dump.py FILE              prints the lines
  xlrd_dump.py FILE --compare F  compares them with the lines in F (the output of xls-dump) by
                                 value; prints the first differences and exits 1 when they differ

Exit status 2 when xlrd cannot read the file.
"""
import json
import os
import sys

import xlrd

CELL_TYPES = {
    xlrd.XL_CELL_NUMBER: "number",
    xlrd.XL_CELL_DATE: "number",
    xlrd.XL_CELL_TEXT: "text",
    xlrd.XL_CELL_BOOLEAN: "boolean",
    xlrd.XL_CELL_ERROR: "error",
    xlrd.XL_CELL_BLANK: "blank",
}
VISIBILITY = {0: "visible", 1: "hidden", 2: "veryhidden"}


def value_of(cell):
    if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
        return float(cell.value)
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return cell.value
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return bool(cell.value)
    if cell.ctype == xlrd.XL_CELL_ERROR:
        return xlrd.error_text_from_code.get(cell.value, "#ERR%d" % cell.value)
    return None


def records(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    out = []
    sheets = book.sheets()
    for i, sheet in enumerate(sheets):
        # The one sheet of a BIFF2-4 file has no name of its own: the library names it after the file.
        name = sheet.name if book.biff_version >= 50 else os.path.splitext(os.path.basename(path))[0][:31]
        out.append({"kind": "sheet", "index": i, "name": name, "visible": VISIBILITY.get(sheet.visibility),
                    "zoom": sheet.scl_mag_factor or 100, "gridlines": bool(sheet.show_grid_lines),
                    "rtl": bool(sheet.columns_from_right_to_left), "selected": bool(sheet.sheet_selected)})
    for i, sheet in enumerate(sheets):
        out.extend({"kind": "break", "sheet": i, "row": b[0]} for b in sorted(sheet.horizontal_page_breaks))
        out.extend({"kind": "break", "sheet": i, "col": b[0]} for b in sorted(sheet.vertical_page_breaks))
    for i, sheet in enumerate(sheets):
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                xf = book.xf_list[cell.xf_index]
                fmt = book.format_map[xf.format_key].format_str if xf.format_key in book.format_map else ""
                out.append({"kind": "cell", "sheet": i, "row": r, "col": c, "type": CELL_TYPES[cell.ctype],
                            "value": value_of(cell), "format": fmt})
    return out


def same(a, b):
    if a.keys() != b.keys():
        return False
    for k in a:
        x, y = a[k], b[k]
        if isinstance(x, float) or isinstance(y, float):
            if not isinstance(x, (int, float)) or not isinstance(y, (int, float)) or isinstance(x, bool) \
                    or isinstance(y, bool) or float(x) != float(y):
                return False
        elif x != y:
            return False
    return True


def main(argv):
    try:
        mine = records(argv[1])
    except Exception as e:  # unreadable for xlrd
        print("%s: %s" % (argv[1], e), file=sys.stderr)
        return 2
    if len(argv) == 4 and argv[2] == "--compare":
        with open(argv[3], encoding="utf-8") as f:
            lines = [json.loads(line) for line in f if line.strip()]
        # Sheets and cells line by line; defined names by scope and name (xlrd gives built-in
        # names without their "_xlnm." prefix); other kinds of line (drawings among them) xlrd
        # cannot check.
        # The style fields of cell lines are checked against openpyxl, not here.
        style = ("formatId", "bold", "italic", "fill")
        theirs = [{k: v for k, v in x.items() if k not in style} for x in lines if x.get("kind") in ("sheet", "break", "cell")]
        book = xlrd.open_workbook(argv[1])
        names = sorted((n.scope, n.name) for n in book.name_obj_list)
        dumped = sorted((x["scope"], x["name"][6:] if x["name"].startswith("_xlnm.") else x["name"])
                        for x in lines if x.get("kind") == "name")
        differences = 0
        if names != dumped:
            differences += 1
            print("xlrd names: %r\ndump names: %r" % (names, dumped))
        for i in range(max(len(mine), len(theirs))):
            a = mine[i] if i < len(mine) else None
            b = theirs[i] if i < len(theirs) else None
            if a is None or b is None or not same(a, b):
                differences += 1
                if differences <= 10:
                    print("xlrd: %s\ndump: %s" % (json.dumps(a, ensure_ascii=False), json.dumps(b, ensure_ascii=False)))
        return 1 if differences else 0
    for record in mine:
        sys.stdout.buffer.write((json.dumps(record, ensure_ascii=False, separators=(",", ":")) + "\n").encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
