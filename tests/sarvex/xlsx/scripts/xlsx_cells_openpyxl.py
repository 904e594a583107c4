"""Prints what openpyxl reads from the cells of an XLSX file, one JSON object per stored cell in
row-major order per sheet: {"sheet":name,"row":r,"col":c,"type":...,"value":...,"formula":...,
"format":...,"bold":b,"italic":b,"fill":F} (0-based row and column; the value is the cached
one, numbers shown as dates given back as serial numbers; formula is the text openpyxl keeps for
a formula cell, else null; F as xls-dump prints fills). Exits with 2 when openpyxl cannot read
the file.

  compare ORIGINAL OURS.jsonl   the cells Sarvex read (lines as above) against openpyxl's, whose
                                structured references that name no table get the table of their
                                cell, as Sarvex's formula text names it
  same ORIGINAL SAVED.xlsx      openpyxl reads the same cells from both files
  xls ORIGINAL SAVED.xls        xlrd reads the cells of the XLS save as openpyxl reads the original
Comparisons print up to ten differences and exit with 1 when there is any."""
import json
import re
import sys
import warnings

warnings.simplefilter("ignore")

import openpyxl
from openpyxl.styles.colors import Color
from openpyxl.styles.fills import PatternFill
from openpyxl.utils.cell import range_boundaries
from openpyxl.utils.datetime import to_excel
from openpyxl.styles.numbers import BUILTIN_FORMATS
from openpyxl.utils.escape import unescape


_pattern_from_tree = PatternFill._from_tree


def _pattern_keeping_absent_colour(node):
    """A pattern without a foreground colour has the automatic one (the spreadsheet application
    writes it so, as xlsx_styles_openpyxl.py reads it); openpyxl would give it its own default,
    rgb 00000000."""
    fill = _pattern_from_tree(node)
    if not any(child.tag.split("}")[-1] == "fgColor" for child in node):
        fill.fgColor = Color(auto=True)
    return fill


PatternFill._from_tree = staticmethod(_pattern_keeping_absent_colour)


def color_text(c):
    if c is None:
        return "auto"
    kind = c.type
    if kind == "rgb":
        text = "rgb:" + str(c.rgb).upper()
    elif kind == "theme":
        text = "theme:%d" % c.theme
    elif kind == "indexed":
        text = "indexed:%d" % c.indexed
    else:
        return "auto"
    if c.tint:
        text += "~%.6g" % c.tint
    return text


def value_of(v, epoch):
    import datetime
    if isinstance(v, bool):
        return "boolean", v
    if isinstance(v, (int, float)):
        return "number", float(v)
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return "number", float(to_excel(v, epoch))
    # openpyxl's string-table reader leaves the _xHHHH_ notation undecoded.
    return "text", unescape(str(v))


def with_table_names(text, table):
    """The formula with the table of its cell named in front of each structured reference that
    names none, as the workbook API gives such references (external-link numbers like [1] and
    texts in quotes are left alone)."""
    out, depth, quoted = [], 0, False
    for i, ch in enumerate(text):
        if ch == '"' and depth == 0:
            quoted = not quoted
        elif not quoted and ch == "[":
            before = text[i - 1] if i else ""
            if depth == 0 and not (before and (before.isalnum() or before in "_.\\'")) and not re.match(r"\[\d+\]", text[i:]):
                out.append(table)
            depth += 1
        elif not quoted and ch == "]":
            depth = max(0, depth - 1)
        out.append(ch)
    return "".join(out)


def table_of(ws, row, col):
    for t in ws.tables.values():
        min_col, min_row, max_col, max_row = range_boundaries(t.ref)
        if min_row <= row <= max_row and min_col <= col <= max_col:
            return t.displayName
    return None


def records(path, api_text=False):
    """With api_text, formulas are given as the workbook API gives them: structured references
    name their table."""
    values = openpyxl.load_workbook(path, data_only=True)
    formulas = openpyxl.load_workbook(path, data_only=False)
    if not values.worksheets:
        raise ValueError("no worksheet found")
    out = []
    for i, ws in enumerate(values.worksheets):
        fws = formulas.worksheets[i]
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                f = fws.cell(row=cell.row, column=cell.column)
                formula = f.value if f.data_type == "f" and isinstance(f.value, str) else None
                table = table_of(fws, cell.row, cell.column) if api_text and formula and "[" in formula else None
                if table:
                    formula = with_table_names(formula, table)
                kind, value = value_of(cell.value, values.epoch)
                if cell.data_type == "e":
                    kind = "error"
                fill = "none" if not cell.fill or not cell.fill.fill_type else color_text(cell.fill.fgColor)
                out.append({"sheet": ws.title, "row": cell.row - 1, "col": cell.column - 1, "type": kind, "value": value,
                            "formula": formula, "format": cell.number_format,
                            "bold": bool(cell.font and cell.font.b), "italic": bool(cell.font and cell.font.i),
                            "fill": fill})
    return out


_LONE_COLUMN = re.compile(r"\[\[((?:'.|[^\[\]'])*)\]\]")


def formula_text(text):
    """A formula as both sides can print it: no "=", no array braces, no spaces, no future-function
    prefixes, upper case."""
    if text is None:
        return None
    t = text.strip()
    if t.startswith("{") and t.endswith("}"):
        t = t[1:-1]
    if t.startswith("="):
        t = t[1:]
    for prefix in ("_xlfn._xlws.", "_xlfn.", "_xlws."):
        t = t.replace(prefix, "")
    # A lone column may stand in brackets of its own or bare: Table1[[Col]] is Table1[Col].
    t = _LONE_COLUMN.sub(r"[\1]", t)
    # The current row of a table in either notation.
    return "".join(t.split()).upper().replace("[#THISROW],", "@")


def same_value(a, b):
    if a["type"] != b["type"]:
        return False
    x, y = a["value"], b["value"]
    if a["type"] == "number":
        return x == y or abs(x - y) <= 1e-9 * max(abs(x), abs(y))
    return x == y


class Differences:
    def __init__(self):
        self.count = 0

    def add(self, text):
        self.count += 1
        if self.count <= 10:
            print(text)


def by_cell(items):
    return {(x["sheet"], x["row"], x["col"]): x for x in items}


def compare(reference, other, diff, styles, formulas, label):
    mine = by_cell(other)
    for key, ref in by_cell(reference).items():
        got = mine.get(key)
        if got is None:
            diff.add("%s: missing %r: %r" % (label, key, ref))
            continue
        if not same_value(ref, got):
            diff.add("%s: value %r: %r / %r" % (label, key, ref["value"], got["value"]))
        if formulas and ref.get("formula") is not None and formula_text(ref["formula"]) != formula_text(got.get("formula")):
            diff.add("%s: formula %r: %r / %r" % (label, key, ref["formula"], got.get("formula")))
        if styles:
            for field in ("bold", "italic"):
                if ref[field] != got.get(field):
                    diff.add("%s: %s %r: %r / %r" % (label, field, key, ref[field], got.get(field)))
            if ref["fill"] != "none" and ref["fill"] != got.get("fill"):
                diff.add("%s: fill %r: %r / %r" % (label, key, ref["fill"], got.get("fill")))
            # openpyxl names built-in formats by its own codes, which the file does not store.
            if ref["format"] != got.get("format") and ref["format"] not in BUILTIN_FORMATS.values():
                diff.add("%s: format %r: %r / %r" % (label, key, ref["format"], got.get("format")))
    for key, got in mine.items():
        # An empty text shows as no value at all.
        if key not in by_cell(reference) and got["type"] != "blank" and got["value"] != "":
            diff.add("%s: extra %r: %r" % (label, key, got))


def xlrd_records(path):
    import xlrd
    book = xlrd.open_workbook(path)
    out = []
    for i, sheet in enumerate(book.sheets()):
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    kind, value = "number", float(cell.value)
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    kind, value = "text", cell.value
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    kind, value = "boolean", bool(cell.value)
                elif cell.ctype == xlrd.XL_CELL_ERROR:
                    kind, value = "error", xlrd.error_text_from_code.get(cell.value, "#ERR%d" % cell.value)
                else:
                    continue
                out.append({"sheet": sheet.name, "row": r, "col": c, "type": kind, "value": value})
    return out


def main(argv):
    try:
        reference = records(argv[2] if len(argv) > 2 else argv[1], argv[1] == "compare")
    except Exception as e:  # unreadable for openpyxl
        print("%s: %s" % (argv[-1], e), file=sys.stderr)
        return 2
    if len(argv) == 2:
        for x in reference:
            sys.stdout.buffer.write((json.dumps(x, ensure_ascii=False) + "\n").encode("utf-8"))
        return 0
    diff = Differences()
    mode, other = argv[1], argv[3]
    if mode == "compare":
        with open(other, encoding="utf-8") as f:
            ours = [json.loads(line) for line in f if line.strip()]
        compare(reference, ours, diff, True, True, "sarvex")
    elif mode == "same":
        compare(reference, records(other), diff, True, True, "xlsx save")
    elif mode == "xls":
        try:
            saved = xlrd_records(other)
        except Exception as e:  # xlrd reads no macro sheets, for one
            print("%s: %s" % (other, e), file=sys.stderr)
            return 2
        compare(reference, saved, diff, False, False, "xls save")
    print("%d differences" % diff.count)
    return 1 if diff.count else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
