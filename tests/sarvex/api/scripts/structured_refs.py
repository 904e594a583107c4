"""Structured references of an XLSX formula as the ranges they stand for.

An XLS file has no tables, so a save to XLS writes each structured reference as the area it covers
(a 3-d area, "Sheet!$C$2:$C$7"); a formula read from the original is turned into that form before it
is compared with LibreOffice's conversion of the save.
"""

import re

import openpyxl.utils

_TABLE_NAME = re.compile(r"[A-Za-z_\\\u0080-\uffff][A-Za-z0-9_.\\\u0080-\uffff]*$")


def tables_of(wb):
    """The tables of an openpyxl workbook: upper-case name -> (sheet, first row, first column, last
    row, last column, header rows, totals rows, [column names]); rows and columns 0-based."""
    tables = {}
    for ws in wb.worksheets:
        for t in ws.tables.values():
            try:
                c1, r1, c2, r2 = openpyxl.utils.range_boundaries(t.ref)
            except (TypeError, ValueError):
                continue
            header = 1 if t.headerRowCount is None else int(t.headerRowCount)
            totals = int(t.totalsRowCount or 0)
            columns = [c.name or "" for c in (t.tableColumns or [])]
            tables[t.displayName.upper()] = (ws.title, r1 - 1, c1 - 1, r2 - 1, c2 - 1, header, totals, columns)
    return tables


def _bracket_end(text, start):
    """The index after the bracket group opening at start ("'" escapes the next character), or -1."""
    depth = 0
    i = start
    while i < len(text):
        ch = text[i]
        if ch == "'":
            i += 2
            continue
        if ch == "[":
            depth += 1
        elif ch == "]":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return -1


def _unescape(name):
    return re.sub(r"'(.)", r"\1", name).strip()


def _items(inner):
    """The items of a reference's brackets: "[#Data],[Col1]:[Col2]", a bare column name, or items
    with bare column names among them ("[#This Row],Col1")."""
    inner = inner.strip()
    if not inner.startswith("["):
        return [_unescape(inner)]
    items, i, bare = [], 0, ""

    def end_bare():
        # A column named without brackets of its own ("[#This Row],Units", as XlsxWriter writes it).
        if bare.strip():
            items.append(_unescape(bare))
        return ""
    while i < len(inner):
        if inner[i] == "'" and i + 1 < len(inner):
            bare += inner[i:i + 2]
            i += 2
        elif inner[i] == "[":
            bare = end_bare()
            end = _bracket_end(inner, i)
            if end < 0:
                return None
            items.append(_unescape(inner[i + 1:end - 1]))
            i = end
        elif inner[i] == ":":
            bare = end_bare()
            items.append(":")
            i += 1
        elif inner[i] == ",":
            bare = end_bare()  # between items
            i += 1
        else:
            bare += inner[i]
            i += 1
    end_bare()
    return items


def _area(table, items, row):
    sheet, r1, c1, r2, c2, header, totals, columns = table
    first_data, last_data = r1 + header, r2 - totals
    specs, names = set(), []
    for item in items:
        if item.startswith("#"):
            specs.add(item.replace(" ", "").upper())
        elif item != ":":
            names.append(item.upper())
    upper = [c.upper() for c in columns]
    try:
        cols = [c1 + upper.index(n) for n in names]
    except ValueError:
        return None
    left, right = (min(cols), max(cols)) if cols else (c1, c2)
    if not specs or specs == {"#DATA"}:
        top, bottom = first_data, last_data
    elif specs == {"#ALL"}:
        top, bottom = r1, r2
    elif specs == {"#HEADERS"}:
        top, bottom = r1, first_data - 1
    elif specs == {"#TOTALS"}:
        top, bottom = last_data + 1, r2
    elif specs == {"#HEADERS", "#DATA"}:
        top, bottom = r1, last_data
    elif specs == {"#DATA", "#TOTALS"}:
        top, bottom = first_data, r2
    elif specs == {"#THISROW"} and row is not None:
        top = bottom = row
    else:
        return None
    if top > bottom:
        return None
    sheet_text = sheet if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.]*", sheet) else "'%s'" % sheet.replace("'", "''")
    cell = lambda r, c: "$%s$%d" % (openpyxl.utils.get_column_letter(c + 1), r + 1)  # noqa: E731
    return "%s!%s:%s" % (sheet_text, cell(top, left), cell(bottom, right))


def resolve(text, tables, sheet, row, col=None):
    """The formula text with each structured reference it holds written as its area; None when
    it holds none, or one that cannot be resolved. sheet, row and col are the formula cell's
    (0-based; without col, the first table of the sheet holding the row stands for the cell's)."""
    if not text or "[" not in text or not tables:
        return None
    out, i, changed = [], 0, False
    while i < len(text):
        ch = text[i]
        if ch == '"':
            end = text.find('"', i + 1)
            while end >= 0 and end + 1 < len(text) and text[end + 1] == '"':
                end = text.find('"', end + 2)
            if end < 0:
                return None
            out.append(text[i:end + 1])
            i = end + 1
            continue
        if ch != "[":
            out.append(ch)
            i += 1
            continue
        end = _bracket_end(text, i)
        if end < 0:
            return None
        # The table's name runs back from the bracket; none names the table holding the cell.
        before = "".join(out)
        m = _TABLE_NAME.search(before)
        name = m.group(0) if m else ""
        if name:
            table = tables.get(name.upper())
            if table is None:
                out.append(text[i:end])
                i = end
                continue
            del out[len(out) - len(name):]
        else:
            table = next((t for t in tables.values() if t[0] == sheet and t[1] <= row <= t[3] and
                          (col is None or t[2] <= col <= t[4])), None)
            if table is None or (end < len(text) and (text[end].isalnum() or text[end] in "'!")):
                out.append(text[i:end])  # an external workbook's number, as "[1]Sheet1!A1"
                i = end
                continue
        items = _items(text[i + 1:end - 1])
        area = _area(table, items, row) if items is not None else None
        if area is None:
            return None
        out.append(area)
        changed = True
        i = end
    return "".join(out) if changed else None
