"""What the round-trip check compares of auto-filters and protected ranges.

An XLS file: xlrd's "_FilterDatabase" names (name_obj_list) give each filter's range, for the
sheets whose records hold an AUTOFILTERINFO; python3-olefile walks the sheet records for the
criteria (AUTOFILTER) and the protected ranges (FEAT records of shared feature 2), decoded here.
An XLSX file: openpyxl's ws.auto_filter (ref and filterColumn); the protectedRange elements from
the sheet XML, which openpyxl does not read.

What legitimately differs, and how it is compared:
- criteria are compared in the form both formats hold: values (an XLSX filters element with a
  list of values and no blanks, or one or two "equal" text conditions without wildcards joined
  by or), blanks, non-blanks ("not equal" to a space in XLSX), top/bottom n, or up to two
  conditions joined by and/or (the join counts only with two); numbers as doubles, other values as text; dynamic filters (an XLS
  file's AUTOFILTER12 record) by type;
- protected ranges by name, areas (rows past the XLS grid's last one count as that row) and
  legacy password hash (upper-case hexadecimal).
"""
import io
import struct
import zipfile
from xml.etree import ElementTree

import olefile
import openpyxl

KINDS = ("auto-filters", "protected ranges")

_OPERATORS = {1: "lessThan", 2: "equal", 3: "lessThanOrEqual", 4: "greaterThan", 5: "notEqual", 6: "greaterThanOrEqual"}
_XLS_LAST_ROW = 65535


def _range(r1, c1, r2, c2):
    a = openpyxl.utils.get_column_letter(c1 + 1) + str(r1 + 1)
    b = openpyxl.utils.get_column_letter(c2 + 1) + str(r2 + 1)
    return a if a == b else a + ":" + b


def _value(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return text or ""


def _conditions(conds, joined_and):
    """The comparable form of up to two (operator, value) conditions; value None for blanks and
    non-blanks."""
    if len(conds) == 1:
        op, val = conds[0]
        if val == ("blank",):
            return ("blank",)
        if val == ("nonblank",) or (op == "notEqual" and val == " "):
            return ("nonblank",)
        if op == "equal" and isinstance(val, str) and "*" not in val and "?" not in val:
            return ("values", (val,))
    # Either of two texts: the list of those values.
    if len(conds) == 2 and not joined_and and \
            all(op == "equal" and isinstance(v, str) and "*" not in v and "?" not in v for op, v in conds):
        return ("values", tuple(sorted(v for _, v in conds)))
    return ("custom", joined_and if len(conds) > 1 else None, tuple(conds))


# ---- XLS -------------------------------------------------------------------------------------------


def _records(data, own_only=False):
    """(sheet position, id, body) of every record of each sheet substream, in order; with own_only
    not those of the charts embedded in a sheet."""
    try:
        ole = olefile.OleFileIO(io.BytesIO(data))
        name = "Workbook" if ole.exists("Workbook") else "Book"
        stream = ole.openstream(name).read()
    except Exception:
        return None
    out = []
    pos, depth, sheet, first = 0, 0, -1, True
    while pos + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, pos)
        body = stream[pos + 4:pos + 4 + size]
        pos += 4 + size
        if rid == 0x0809:
            if depth == 0 and not first:
                sheet += 1
            first = False
            depth += 1
        elif rid == 0x000A:
            depth = max(depth - 1, 0)
        elif sheet >= 0 and (depth == 1 or not own_only):
            out.append((sheet, rid, body))
    return out


def _xls_criterion(body):
    if len(body) < 24:
        return None
    col, flags = struct.unpack_from("<HH", body, 0)
    if flags & 0x10:
        return col, ("top10", bool(flags & 0x20), bool(flags & 0x40), float((flags >> 7) & 0x1FF))
    conds, lengths = [], []
    for i in range(2):
        d = 4 + 10 * i
        vt, op = body[d], body[d + 1]
        if vt == 0:
            continue
        if vt == 2:
            rk = struct.unpack_from("<I", body, d + 2)[0]
            v = float(struct.unpack("<i", struct.pack("<I", rk))[0] >> 2) if rk & 2 else \
                struct.unpack("<d", struct.pack("<Q", (rk & 0xFFFFFFFC) << 32))[0]
            conds.append([_OPERATORS.get(op, op), v / 100 if rk & 1 else v])
        elif vt == 4:
            conds.append([_OPERATORS.get(op, op), struct.unpack_from("<d", body, d + 2)[0]])
        elif vt == 6:
            conds.append([_OPERATORS.get(op, op), None])
            lengths.append((len(conds) - 1, body[d + 6]))
        elif vt == 12:
            conds.append([_OPERATORS.get(op, op), ("blank",)])
        elif vt == 14:
            conds.append([_OPERATORS.get(op, op), ("nonblank",)])
        else:
            conds.append([_OPERATORS.get(op, op), ("vt", vt, bytes(body[d + 2:d + 10]).hex())])
    if not conds:
        return None  # both conditions unused: the record filters nothing
    pos = 24
    for index, n in lengths:
        wide = body[pos] & 1 if pos < len(body) else 0
        raw = body[pos + 1:pos + 1 + n * (2 if wide else 1)]
        conds[index][1] = raw.decode("utf-16-le" if wide else "latin-1")
        pos += 1 + len(raw)
    return col, _conditions([tuple(c) for c in conds], (flags & 3) == 0)


_DYNAMIC_TYPES = (
    "aboveAverage", "belowAverage", "tomorrow", "today", "yesterday", "nextWeek", "thisWeek", "lastWeek",
    "nextMonth", "thisMonth", "lastMonth", "nextQuarter", "thisQuarter", "lastQuarter", "nextYear", "thisYear",
    "lastYear", "yearToDate", "Q1", "Q2", "Q3", "Q4", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9",
    "M10", "M11", "M12")


def _xls_dynamic_criterion(body):
    """(column, criterion) of an AUTOFILTER12 record holding a dynamic filter (its AUTOFILTER
    record stands in for older readers); None for any other."""
    if len(body) < 34:
        return None
    col = struct.unpack_from("<H", body, 12)[0]
    hide, kind, ftype, _, groups = struct.unpack_from("<IIIII", body, 14)
    if hide or kind or groups or not 1 <= ftype <= len(_DYNAMIC_TYPES):
        return None
    return col, ("dynamicFilter", _DYNAMIC_TYPES[ftype - 1])


def _xls_protected_range(body):
    if len(body) < 27 or struct.unpack_from("<H", body, 12)[0] != 2:
        return None
    count = struct.unpack_from("<H", body, 19)[0]
    areas = []
    for i in range(count):
        r1, r2, c1, c2 = struct.unpack_from("<HHHH", body, 27 + 8 * i)
        areas.append((r1, c1, min(r2, _XLS_LAST_ROW), c2))
    after = 27 + 8 * count
    password = struct.unpack_from("<I", body, after + 4)[0]
    n, wide = struct.unpack_from("<HB", body, after + 8)
    raw = body[after + 11:after + 11 + n * (2 if wide & 1 else 1)]
    name = raw.decode("utf-16-le" if wide & 1 else "latin-1")
    return name, tuple(sorted(areas)), "%04X" % password if password else ""


def read_xls(data, book, model):
    """Fills model.autofilters and model.protected_ranges of an XLS file; xlrd's book gives the
    filter ranges."""
    records = _records(data)
    if records is None:
        return
    sheets = [name for _, name, _ in getattr(book, "rt_sheets", [])]
    filtered, criteria, ranges, dynamic = set(), {}, {}, {}
    for sheet, rid, body in records:
        if rid == 0x009D:
            filtered.add(sheet)
        elif rid == 0x009E:
            c = _xls_criterion(body)
            if c:
                criteria.setdefault(sheet, []).append(c)
        elif rid == 0x087E:
            c = _xls_dynamic_criterion(body)
            if c:
                dynamic.setdefault(sheet, {})[c[0]] = c[1]
        elif rid == 0x0868:
            r = _xls_protected_range(body)
            if r:
                ranges.setdefault(sheet, []).append(r)
    model.autofilters = {}
    for n in book.name_obj_list:
        if n.name != "_FilterDatabase" or n.scope < 0 or n.scope not in filtered or n.scope >= len(sheets):
            continue
        refs = getattr(n.result, "value", None) if n.result is not None else None
        if not refs:
            continue
        _, _, rlo, rhi, clo, chi = refs[0].coords
        found = {c: v for c, v in criteria.get(n.scope, [])}
        found.update(dynamic.get(n.scope, {}))
        model.autofilters[sheets[n.scope]] = (_range(rlo, clo, rhi - 1, chi - 1),
                                              tuple(sorted(found.items(), key=repr)))
    model.protected_ranges = {sheets[s]: sorted(r) for s, r in ranges.items() if s < len(sheets)}


# ---- XLSX ------------------------------------------------------------------------------------------


def _xlsx_criterion(fc):
    if fc.top10 is not None:
        t = fc.top10
        return ("top10", t.top is not False, bool(t.percent), float(t.val))
    if fc.customFilters is not None:
        conds = [(cf.operator or "equal", _value(cf.val)) for cf in fc.customFilters.customFilter]
        return _conditions(conds, bool(fc.customFilters._and))
    if fc.filters is not None:
        values = list(fc.filters.filter or [])
        if fc.filters.blank and not values:
            return ("blank",)
        if not fc.filters.blank and values and not fc.filters.dateGroupItem:
            return ("values", tuple(sorted(values)))
        return ("filters", bool(fc.filters.blank), tuple(values), len(fc.filters.dateGroupItem or []))
    if fc.dynamicFilter is not None:
        # By type: the average an average filter gives is the reader's to work out again.
        return ("dynamicFilter", fc.dynamicFilter.type)
    for kind in ("colorFilter", "iconFilter"):
        if getattr(fc, kind, None) is not None:
            return (kind, repr(getattr(fc, kind)))
    return ("none",)


def _sheet_parts(z):
    names = {n.lower(): n for n in z.namelist()}
    main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    rel = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
    try:
        book = ElementTree.fromstring(z.read(names["xl/workbook.xml"]))
        rels = ElementTree.fromstring(z.read(names["xl/_rels/workbook.xml.rels"]))
    except (KeyError, ElementTree.ParseError):
        return {}
    targets = {r.get("Id"): r.get("Target", "") for r in rels}
    parts = {}
    for s in book.iter(main + "sheet"):
        target = targets.get(s.get(rel), "")
        target = target.lstrip("/") if target.startswith("/") else "xl/" + target
        if target.lower() in names:
            parts[s.get("name")] = names[target.lower()]
    return parts


def read_xlsx(wb, data, model):
    """Fills model.autofilters (openpyxl) and model.protected_ranges (the sheet XML) of an XLSX file."""
    model.autofilters = {}
    for ws in wb.worksheets:
        ref = ws.auto_filter.ref
        if ref:
            found = tuple(sorted(((fc.colId, _xlsx_criterion(fc)) for fc in ws.auto_filter.filterColumn), key=repr))
            model.autofilters[ws.title] = (ref, found)
    model.protected_ranges = {}
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        for sheet, part in _sheet_parts(z).items():
            try:
                root = ElementTree.fromstring(z.read(part))
            except ElementTree.ParseError:
                continue
            found = []
            for p in root.iter():
                if p.tag.rpartition("}")[2] != "protectedRange":
                    continue
                areas = []
                for piece in (p.get("sqref") or "").split():
                    c1, r1, c2, r2 = openpyxl.utils.cell.range_boundaries(piece)
                    areas.append((r1 - 1, c1 - 1, min(r2 - 1, _XLS_LAST_ROW), c2 - 1))
                found.append((p.get("name"), tuple(sorted(areas)), (p.get("password") or "").upper()))
            if found:
                model.protected_ranges[sheet] = sorted(found)


# ---- Comparison ------------------------------------------------------------------------------------


def compare(orig, save, add, shown=3):
    for kind, attr in (("auto-filters", "autofilters"), ("protected ranges", "protected_ranges")):
        a, b = getattr(orig, attr, None), getattr(save, attr, None)
        if a is None or b is None or a == b:
            continue
        for sheet in sorted(set(a) | set(b)):
            if a.get(sheet) != b.get(sheet):
                add(kind, "%s %r != %r" % (sheet, a.get(sheet), b.get(sheet)))
