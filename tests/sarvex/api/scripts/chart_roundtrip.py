#!/usr/bin/python3
"""What the round-trip check compares of the charts of XLS files, read by three independent
readers and the library's own chart lines:

- python3-openpyxl reads LibreOffice's XLSX conversion of each XLS file (the conversion the check
  already makes; LibreOffice makes chart sheets worksheets): per sheet, per chart in ws._charts
  order, the plot type of its first chart group, its series count and title, and per series its
  name (the tx formula or text), values (val or yVal) and categories (cat or xVal) formulas;
- Apache POI's HSSFChart.getSheetCharts (tests/tools/poi/ChartPoi.java over Debian's
  libapache-poi-java, compiled once per run) reads type, series formulas and titles from the chart
  records themselves;
- python3-olefile walks the workbook stream: each chart block (the CHART record to its matching
  END) as records, which an XLS save of an unchanged workbook writes back byte for byte apart from
  two normalisations made on load: a LINEFORMAT's automatic-colour bit and colour index 77 agree,
  and a CHARTFORMAT's reserved bytes are cleared.

The original and its XLS save must agree in each reader; the library's chart and series lines of
the original (xls-dump's, handed in by the manifest) must agree with openpyxl's reading of it. An
XLSX save leaves each chart out (there is no XLSX form of a chart kept as records): those charts
are counted as left out.

The charts of XLSX files, kept as their chart parts, are compared between an XLSX original and its
XLSX save:
- python3-openpyxl reads each file's charts (ws._charts of worksheets and chart sheets) as above;
  the original's must equal the save's and the library's chart lines, series in order, names and
  titles as they are;
- LibreOffice converts the original and the save to XLSX (proof that it opens the save) and
  openpyxl's reading of both conversions must agree;
- every point of every numCache of the save's chart parts parses as a number.
An XLS save leaves such charts out (one trace entry each): they are counted as left out. The edit
check inserts 2 rows before row 2 of the sheet of the first series' values (xls-resave writes an
XLSX file) and openpyxl's reading of it must hold every formula moved. An edit check: xls-resave --insert-rows S R N on the original moves every series
formula into sheet S as inserting N rows before row R moves cell references; POI reads it.

What legitimately differs, and how it is compared:
- formulas without their "=", without quotes around sheet names, and with a one-cell area
  ("$A$1:$A$1") written as the cell, so that every reader's spelling is one;
- LibreOffice reorders the series of area charts and gives types of its own: series are compared
  with the library's lines as sorted lists, and plot types by kind (area, bar, line, pie, scatter:
  bubble and stock charts are scatter and line charts, radar and surface charts "unknown"); it
  converts a pie of pie or bar of pie (a BOPPOP group, "unknown" to the library and to POI) to a
  plain pie;
- LibreOffice writes a cell reference for a series name the file keeps as text, and gives a chart
  without a title that of its only series: names are compared with the library's lines only where
  both sides give a reference, titles only where the library gives one;
- titles are compared with their whitespace runs made one blank.
- Gnumeric opens a chart sheet's substream with its BOF twice and closes it once: the repetition
  opens no chart block of its own. LibreOffice reads no chart on such a sheet of the original
  (Gnumeric, POI once the BOF is written once, and the library do): that sheet's chart is left out
  of the comparisons with openpyxl's reading of the original, and where POI cannot read the
  original, the edit check starts from its reading of the XLS save;
- the library does not read the charts of BIFF5 and BIFF7 files: its chart listing refuses them,
  each is left out of both saves with an entry, and the XLS save, whose chart sheets hold an
  empty chart, must hold no chart with series or a title.

  chart_roundtrip.py FILE.xls...

converts each file with LibreOffice and prints what openpyxl reads of its charts and what POI
reads, one line per chart and per series, for looking at by hand.
"""
import io
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import poi_reader

KINDS = ("charts",)
SHOWN = 3


# openpyxl's chart classes by the kind the library's chart lines and POI give.
_KINDS = {"AreaChart": "area", "AreaChart3D": "area", "BarChart": "bar", "BarChart3D": "bar",
          "LineChart": "line", "LineChart3D": "line", "StockChart": "line", "PieChart": "pie",
          "PieChart3D": "pie", "DoughnutChart": "pie", "ProjectedPieChart": "pie", "ScatterChart": "scatter",
          "BubbleChart": "scatter"}

# ---- Formula and text spelling ----------------------------------------------------------------------

_ONE_CELL_AREA = re.compile(r"(\$?[A-Z]{1,3}\$?[0-9]+):\1(?![0-9$A-Z])")
_QUOTED_SHEET = re.compile(r"'((?:[^']|'')*)'!")


def formula(text):
    """A series or title formula in one spelling; "" for none."""
    if not text:
        return ""
    text = text[1:] if text.startswith("=") else text
    text = _QUOTED_SHEET.sub(lambda m: m.group(1).replace("''", "'") + "!", text)
    return _ONE_CELL_AREA.sub(r"\1", text)


def title_text(text):
    return " ".join(text.split()) if text else None


def is_reference(text):
    return "!" in text or re.fullmatch(r"\$?[A-Z]{1,3}\$?[0-9]+(:\$?[A-Z]{1,3}\$?[0-9]+)?", text) is not None


# ---- openpyxl over LibreOffice's conversion -------------------------------------------------------------


def _ref(data, *names, literals=False):
    """The formula of the first of the named references; with literals, a literal list's points as
    "{a,b}" (as the library's chart lines of XLSX charts give them)."""
    if data is None:
        return ""
    for n in names:
        r = getattr(data, n, None)
        if r is not None and getattr(r, "f", None):
            return formula(r.f)
    for n in ("numLit", "strLit") if literals else ():
        r = getattr(data, n, None)
        if r is not None:
            return "{%s}" % ",".join(_point(p.v) for p in (r.pt or []))
    return ""


def _point(v):
    """A literal point as its XML spells it: a float openpyxl made of an integer without ".0"."""
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v)


def _title(title):
    if title is None or title.tx is None:
        return None
    if title.tx.rich is not None:
        return title_text("\n".join("".join(r.t or "" for r in (p.r or [])) for p in title.tx.rich.p))
    if title.tx.strRef is not None:
        return "=" + formula(title.tx.strRef.f)
    return None


def read_openpyxl(wb, literals=False):
    """The charts of a workbook openpyxl read (LibreOffice's conversion of an XLS file, or an XLSX
    file): a list of (sheet, type, series count, title, [(name, values, categories)]) in sheet and
    drawing order; with literals, literal lists of values and categories as "{a,b}"."""
    charts = []
    for ws in wb._sheets:
        for chart in getattr(ws, "_charts", []):
            groups = getattr(chart, "_charts", None) or [chart]
            series = []
            for group in groups:
                for s in group.series:
                    name = ""
                    if s.tx is not None:
                        name = formula(s.tx.strRef.f) if s.tx.strRef is not None else (s.tx.v or "")
                    values = _ref(s.val, "numRef", literals=literals) or \
                        _ref(getattr(s, "yVal", None), "numRef", literals=literals)
                    cats = _ref(s.cat, "numRef", "strRef", "multiLvlStrRef", literals=literals) or \
                        _ref(getattr(s, "xVal", None), "numRef", "strRef", literals=literals)
                    series.append((name, values, cats))
            charts.append((ws.title, _KINDS.get(type(groups[0]).__name__, "unknown"), len(series),
                           _title(chart.title), series))
    return charts


# ---- Apache POI --------------------------------------------------------------------------------------------


def run_poi(files, workdir):
    """path -> POI's lines for the charts of each XLS file (path, plain bytes), or None for a file
    POI refuses; {} when POI cannot run (no JDK or no POI)."""
    return poi_reader.run("ChartPoi", files, workdir)


def from_poi(lines, sheets):
    """POI's lines as (sheet, type, series count, title, [(name, values, categories, points)])."""
    charts = []
    for line in lines:
        f = line.split("\t")
        if f[0] == "chart" and len(f) >= 6:
            charts.append([_sheet_name(sheets, f[1]), f[3], int(f[4]), title_text(f[5]), []])
        elif f[0] == "series" and len(f) >= 8 and charts:
            charts[-1][4].append((formula(f[4]) if is_reference(formula(f[4])) else f[4], formula(f[5]),
                                  formula(f[6]), f[7]))
    return [tuple(c) for c in charts]


def _sheet_name(sheets, index):
    i = int(index)
    return sheets[i][1] if sheets and 0 <= i < len(sheets) else "#%d" % i


# ---- The library's chart lines ------------------------------------------------------------------------


def from_dump(lines, sheets):
    """The chart and series lines of xls-dump as (sheet, type, series count, title, [(name, values,
    categories)])."""
    charts, by_key = [], {}
    for line in lines:
        o = json.loads(line) if isinstance(line, str) else line
        if o.get("kind") == "chart":
            c = [_sheet_name(sheets, o["sheet"]), o["type"], o["series"], title_text(o["title"]), []]
            by_key[(o["sheet"], o["chart"])] = c
            charts.append(c)
        elif o.get("kind") == "series" and (o["sheet"], o["chart"]) in by_key:
            name = o["name"]
            by_key[(o["sheet"], o["chart"])][4].append(
                (formula(name) if name.startswith("=") else name, formula(o["values"]), formula(o["categories"])))
    return [tuple(c) for c in charts]


# ---- Chart blocks in the workbook stream ------------------------------------------------------------------

BOF, EOF, CHART, BEGIN, END, LINEFORMAT, CHARTFORMAT = 0x0809, 0x000A, 0x1002, 0x1033, 0x1034, 0x1007, 0x1014
BOPPOP = 0x1061


def workbook_stream(data):
    import olefile
    ole = olefile.OleFileIO(io.BytesIO(data))
    return ole.openstream("Workbook" if ole.exists("Workbook") else "Book").read()


def normalised(rid, body):
    """A record as the library keeps it after loading: the two normalisations."""
    if rid == LINEFORMAT and len(body) >= 12:
        b = bytearray(body)
        if b[8] & 0x08:
            b[10:12] = struct.pack("<H", 77)
        elif struct.unpack_from("<H", b, 10)[0] == 77:
            b[8] |= 0x08
        return bytes(b)
    if rid == CHARTFORMAT and len(body) >= 18:
        b = bytearray(body)
        b[0:16] = bytes(16)
        b[16] &= 1
        b[17] = 0
        return bytes(b)
    return body


def chart_blocks(data, facts=None):
    """Each chart substream's chart block (its CHART record to the END that closes it) in stream
    order, as a list of (record id, body) normalised; a substream without one gives []. None when
    olefile cannot walk the file. Gnumeric opens a chart sheet's substream with its BOF twice and
    closes it once: the repetition opens no substream of its own. With facts (a dict), its
    "repeated" gets the 0-based sheets whose BOF repeats and "biff5" whether the stream is BIFF5
    or BIFF7 (BOF version 0x0500)."""
    try:
        stream = workbook_stream(data)
    except Exception:
        return None
    blocks = []
    # One entry per open substream: whether it is a chart's, its block so far and its depth.
    stack = []
    repeated, sheets, previous = [], -1, None
    p = 0
    while p + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, p)
        body = stream[p + 4:p + 4 + size]
        p += 4 + size
        if rid == BOF:
            kind = struct.unpack_from("<H", body, 2)[0] if len(body) >= 4 else 0
            if facts is not None and not stack and sheets < 0:
                facts["biff5"] = len(body) >= 2 and struct.unpack_from("<H", body, 0)[0] == 0x0500
            if kind == 0x0020 and previous == (BOF, 0x0020) and len(stack) == 1:
                repeated.append(sheets)
                previous = None
                continue
            if not stack:
                sheets += 1
            previous = (BOF, kind) if not stack else None
            stack.append({"chart": kind == 0x0020, "block": None, "depth": 0, "done": False})
            if kind == 0x0020:
                blocks.append([])
                stack[-1]["index"] = len(blocks) - 1
            continue
        previous = None
        if rid == EOF:
            if stack:
                stack.pop()
            continue
        if not stack or not stack[-1]["chart"] or stack[-1]["done"]:
            continue
        top = stack[-1]
        if top["block"] is None:
            if rid != CHART:
                continue
            top["block"] = blocks[top["index"]]
        top["block"].append((rid, normalised(rid, body)))
        if rid == BEGIN:
            top["depth"] += 1
        elif rid == END:
            top["depth"] -= 1
            if top["depth"] <= 0:
                top["done"] = True
    if facts is not None:
        # Sheets count from the first substream after the globals.
        facts["repeated"] = [k - 1 for k in repeated]
    return blocks


def first_block_difference(a, b):
    """Where two chart blocks first differ: a text, or None when they are the same."""
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            at = next((k for k in range(min(len(x[1]), len(y[1]))) if x[1][k] != y[1][k]), min(len(x[1]), len(y[1])))
            return "record %d 0x%04X/0x%04X (%d/%d bytes) differs at byte %d" % (i, x[0], y[0], len(x[1]), len(y[1]), at)
    if len(a) != len(b):
        return "%d records != %d" % (len(a), len(b))
    return None


# ---- Reading and comparing ---------------------------------------------------------------------------------


def read_xls(data, model):
    """The chart blocks of an XLS file (model.chart_blocks), the sheets whose chart substream
    repeats its BOF (model.chart_repeated_bof) and whether it is a BIFF5 or BIFF7 file
    (model.charts_biff5)."""
    facts = {}
    model.chart_blocks = chart_blocks(data, facts)
    model.chart_repeated_bof = facts.get("repeated", [])
    model.charts_biff5 = facts.get("biff5", False)
    model.chart_kind = "xls"


def read_xlsx(wb, data, model):
    """What openpyxl reads of the charts of an XLSX file (model.charts_xlsx) and the numCache
    points of its chart parts that are no numbers (model.chart_cache_problems)."""
    model.chart_kind = "xlsx"
    model.charts_xlsx = read_openpyxl(wb, True)
    model.chart_cache_problems = numcache_problems(data)


_NUMBER = re.compile(r"\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*$")


def numcache_problems(data):
    """Each numCache point of the package's chart parts whose value is no number: (part, index,
    value), in part order."""
    import zipfile
    from xml.etree import ElementTree
    problems = []
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            for name in sorted(n for n in z.namelist() if n.startswith("xl/charts/") and n.endswith(".xml")):
                root = ElementTree.fromstring(z.read(name))
                for cache in root.iter():
                    if not cache.tag.endswith("}numCache"):
                        continue
                    for pt in cache:
                        if not pt.tag.endswith("}pt"):
                            continue
                        v = next((c.text or "" for c in pt if c.tag.endswith("}v")), "")
                        if not _NUMBER.match(v):
                            problems.append((name, pt.get("idx"), v))
    except Exception as e:
        problems.append(("package", None, "%s: %s" % (type(e).__name__, e)))
    return problems


def xlsx_chart_parts(data):
    """The number of chart parts of an XLSX package; 0 for one that cannot be read."""
    import zipfile
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return sum(1 for n in z.namelist() if re.fullmatch(r"xl/charts/chart[^/]*\.xml", n))
    except Exception:
        return 0


def read_conversion(wb, model):
    """What openpyxl reads of the charts of LibreOffice's conversion (model.charts_lo)."""
    model.charts_lo = read_openpyxl(wb)


def chart_kind(model):
    """The format whose charts a model read: "xls", "xlsx" or None."""
    return getattr(model, "chart_kind", None)


def not_read(model):
    """Whether the library leaves the model's charts out of both saves unread: those of BIFF5 and
    BIFF7 files, each with an entry of its own."""
    return chart_kind(model) == "xls" and getattr(model, "charts_biff5", False)


def lo_missed(orig):
    """The sheets whose chart LibreOffice does not read in an XLS original: chart sheets whose BOF
    repeats (Gnumeric's), whose chart Gnumeric and the library read, and LibreOffice too once a
    save writes the BOF once. Only sheets where LibreOffice's reading holds no chart."""
    read = {c[0] for c in getattr(orig, "charts_lo", None) or []}
    return {_sheet_name(orig.sheets, k) for k in getattr(orig, "chart_repeated_bof", None) or []} - read


def chart_count(model):
    if chart_kind(model) == "xlsx":
        return len(getattr(model, "charts_xlsx", None) or [])
    blocks = getattr(model, "chart_blocks", None)
    return len(blocks) if blocks else 0


def _without_made_titles(charts, model):
    """LibreOffice's conversion's charts without the titles it makes: a chart without a title of its
    own gets its series' name as one when the package names the application's 2007 version
    (XlsxWriter's and Excel::Writer::XLSX's do, the saves' do not). Where the file itself, read by
    openpyxl, has no title for a chart of the same sheet and kind in the same place, the
    conversion's title is none."""
    own = getattr(model, "charts_xlsx", None)
    if charts is None or own is None or len(own) != len(charts):
        return charts
    return [c[:3] + (None,) + c[4:] if o[:2] == c[:2] and o[3] is None else c for c, o in zip(charts, own)]


def compare(orig, save, add, shown=SHOWN):
    """A save against its original in the same format (charts go only into their own format): each
    reader's charts; between XLS files the chart blocks byte for byte, of an XLSX save the numbers
    of its caches."""
    if chart_kind(orig) != chart_kind(save):
        return
    if not_read(orig):
        # Left out of the save with an entry each (unreported): a chart sheet keeps an empty chart,
        # and nothing of the original's charts may be invented in its place.
        for c in [c for c in getattr(save, "charts_lo", None) or [] if c[2] or c[3]][:shown]:
            add("charts", "the save of a BIFF5/7 file holds a chart with series or a title: %r" % (c,))
        return
    if chart_kind(save) == "xlsx":
        for name, idx, v in (getattr(save, "chart_cache_problems", None) or [])[:shown]:
            add("charts", "%s numCache point %s %r is no number" % (name, idx, v))
        if getattr(orig, "chart_converted", False) and getattr(save, "chart_converted", None) is False:
            add("charts", "LibreOffice cannot convert the save, or openpyxl cannot read its conversion")
    for reader, key in (("openpyxl of the file", "charts_xlsx"), ("openpyxl", "charts_lo"), ("POI", "charts_poi")):
        a, b = getattr(orig, key, None), getattr(save, key, None)
        if key == "charts_lo" and b is not None:
            missed = lo_missed(orig)
            b = [c for c in b if c[0] not in missed]
        if key == "charts_lo":
            a, b = _without_made_titles(a, orig), _without_made_titles(b, save)
        if a is None or b is None or a == b:
            continue
        add("charts", "%s %r != %r" % (reader, [x for x in a if x not in b][:shown], [x for x in b if x not in a][:shown]))
    a, b = getattr(orig, "chart_blocks", None), getattr(save, "chart_blocks", None)
    if a is None or b is None:
        return
    if len(a) != len(b):
        add("charts", "chart blocks %d != %d" % (len(a), len(b)))
        return
    for i, (x, y) in enumerate(zip(a, b)):
        where = first_block_difference(x, y)
        if where:
            add("charts", "chart block %d: %s" % (i, where))


def compare_xlsx_with_library(orig, lines, add, shown=SHOWN):
    """The library's chart and series lines of an XLSX original against openpyxl's reading of it:
    the same charts, each with its sheet, type, series count and title, and its series in order."""
    ours = from_dump(lines, orig.sheets)
    theirs = orig.charts_xlsx
    if len(ours) != len(theirs):
        add("charts", "library %d charts != openpyxl %d" % (len(ours), len(theirs)))
        return
    for k, (x, y) in enumerate(zip(ours, theirs)):
        if x != y:
            add("charts", "chart %d of %s: library %r != openpyxl %r" % (k, x[0], x, y))


def compare_with_library(orig, lines, add, shown=SHOWN):
    """The library's chart and series lines of the original against openpyxl's reading of
    LibreOffice's conversion: sheet, type, series count, the sorted series formulas, the names
    where both give references, the title where the library gives one."""
    if chart_kind(orig) == "xlsx":
        if lines is not None and getattr(orig, "charts_xlsx", None) is not None:
            compare_xlsx_with_library(orig, lines, add, shown)
        return
    lo = getattr(orig, "charts_lo", None)
    if lo is None or lines is None:
        return
    missed = lo_missed(orig)
    ours = [c for c in from_dump(lines, orig.sheets) if c[0] not in missed]
    if len(ours) != len(lo):
        add("charts", "library %d charts != openpyxl %d" % (len(ours), len(lo)))
        return
    blocks = getattr(orig, "chart_blocks", None) or []
    for k, (x, y) in enumerate(zip(ours, lo)):
        problems = []
        if x[0] != y[0]:
            problems.append("sheet %r != %r" % (x[0], y[0]))
        pie_of_pie = len(blocks) == len(ours) and any(r == BOPPOP for r, _ in blocks[k])
        if x[1] != y[1] and not (pie_of_pie and (x[1], y[1]) == ("unknown", "pie")):
            problems.append("type %s != %s" % (x[1], y[1]))
        if x[2] != y[2]:
            problems.append("series %d != %d" % (x[2], y[2]))
        if x[3] is not None and x[3] != y[3]:
            problems.append("title %r != %r" % (x[3], y[3]))
        if sorted(s[1:] for s in x[4]) != sorted(s[1:] for s in y[4]):
            problems.append("formulas %r != %r" % (sorted(s[1:] for s in x[4])[:shown], sorted(s[1:] for s in y[4])[:shown]))
        # Names only where neither side gives a text of its own.
        names, lo_names = sorted(s[0] for s in x[4]), sorted(s[0] for s in y[4])
        if all(not n or is_reference(n) for n in names + lo_names) and names != lo_names:
            problems.append("names %r != %r" % (names[:shown], lo_names[:shown]))
        if problems:
            add("charts", "chart %d of %s: library and openpyxl differ: %s" % (k, x[0], "; ".join(problems)))


# ---- The edit check ---------------------------------------------------------------------------------------

_REFERENCE = re.compile(r"((?:'(?:[^']|'')*'|[^'!:,()=\s]+)!)?(\$?)([A-Z]{1,3})(\$?)([0-9]+)(?::(\$?)([A-Z]{1,3})(\$?)([0-9]+))?")


def inserted_rows(text, sheet, row, count):
    """A formula with count rows inserted before the 1-based row of the named sheet: references
    into that sheet at or below the row move down, areas across it grow."""
    def move(m):
        name = m.group(1)
        if not name or formula(name + "A1")[:-3] != sheet:
            return m.group(0)
        top = int(m.group(5))
        bottom = int(m.group(9)) if m.group(9) else None
        if bottom is None:
            return "%s%s%s%s%d" % (name, m.group(2), m.group(3), m.group(4), top + count if top >= row else top)
        new_top = top + count if top >= row else top
        new_bottom = bottom + count if bottom >= row else bottom
        return "%s%s%s%s%d:%s%s%s%d" % (name, m.group(2), m.group(3), m.group(4), new_top, m.group(6), m.group(7),
                                         m.group(8), new_bottom)
    return _REFERENCE.sub(move, text) if text else text


def edit_arguments(orig):
    """The rows an edit check inserts in a workbook with charts: 3 rows (2 in an XLSX file) before
    row 2 of the sheet the first series' values lie in, as (sheet index from 1, row, count); None
    without series."""
    xlsx = chart_kind(orig) == "xlsx"
    for _, _, _, _, series in getattr(orig, "charts_xlsx" if xlsx else "charts_lo", None) or []:
        for s in series:
            m = _REFERENCE.match(s[1])
            if m and m.group(1):
                name = formula(m.group(1) + "A1")[:-3]
                for i, (_, sheet_name, _) in enumerate(orig.sheets):
                    if sheet_name == name:
                        return (i + 1, 2, 2 if xlsx else 3)
    return None


def compare_edit(orig, edited, args, add, shown=SHOWN, saved=None):
    """POI's series formulas of the edited save against the original's moved by the edit; at least
    one must have moved. Where POI cannot read the original (Gnumeric's repeated BOF), its reading
    of the XLS save (saved), whose chart blocks are compared with the original's, stands for it."""
    base = orig.charts_poi if orig.charts_poi is not None else saved
    if base is None or edited is None:
        add("charts", "edit: POI cannot read %s" % ("the edited save" if edited is None else "the original"))
        return 0
    sheet = orig.sheets[args[0] - 1][1]
    expected = [(c[0], c[1], c[2], c[3], [tuple(inserted_rows(v, sheet, args[1], args[2]) if k in (1, 2) else v
                                                for k, v in enumerate(s)) for s in c[4]]) for c in base]
    moved = sum(1 for a, b in zip(base, expected) for s, t in zip(a[4], b[4]) if s != t)
    if expected != edited:
        add("charts", "edit --insert-rows %d %d %d: %r != %r" % (args + ([x for x in expected if x not in edited][:shown],
                                                                    [x for x in edited if x not in expected][:shown])))
    elif not moved:
        add("charts", "edit --insert-rows %d %d %d moved no series formula" % args)
    return moved


def compare_xlsx_edit(orig, edited, args, add, shown=SHOWN):
    """openpyxl's reading of the edited XLSX save against the original's charts with every series
    formula moved by the edit; at least one must have moved. The number of moved formulas."""
    if edited is None:
        add("charts", "edit: openpyxl cannot read the edited save")
        return 0
    sheet = orig.sheets[args[0] - 1][1]
    # Names that are references move too; a literal name is no reference into the sheet.
    expected = [(c[0], c[1], c[2], c[3], [tuple(inserted_rows(v, sheet, args[1], args[2]) for v in s) for s in c[4]])
                for c in orig.charts_xlsx]
    moved = sum(1 for a, b in zip(orig.charts_xlsx, expected) for s, t in zip(a[4], b[4]) if s != t)
    if expected != edited:
        add("charts", "edit --insert-rows %d %d %d: %r != %r" % (args + ([x for x in expected if x not in edited][:shown],
                                                                    [x for x in edited if x not in expected][:shown])))
    elif not moved:
        add("charts", "edit --insert-rows %d %d %d moved no series formula" % args)
    return moved


# ---- LibreOffice's conversion of XLSX files ----------------------------------------------------------


def convert_xlsx(files, workdir, seconds):
    """LibreOffice converts each XLSX file (path, bytes) to XLSX in one process with a profile of
    its own; openpyxl reads the charts of each conversion. path -> the charts, or None where there
    is no conversion or openpyxl cannot read it."""
    import openpyxl
    import warnings
    if not files:
        return {}
    workdir = os.path.abspath(workdir)
    src, dst = os.path.join(workdir, "lo-in-charts"), os.path.join(workdir, "lo-out-charts")
    os.makedirs(src, exist_ok=True)
    os.makedirs(dst, exist_ok=True)
    out = {}
    for i, (path, data) in enumerate(files):
        with open(os.path.join(src, "c%04d.xlsx" % i), "wb") as f:
            f.write(data)
        out[path] = os.path.join(dst, "c%04d.xlsx" % i)
    cmd = ["soffice", "-env:UserInstallation=file://" + os.path.join(workdir, "lo-profile-charts"), "--headless",
           "--norestore", "--convert-to", "xlsx", "--outdir", dst] + \
        [os.path.join(src, "c%04d.xlsx" % i) for i in range(len(files))]
    try:
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=seconds)
    except subprocess.TimeoutExpired:
        pass
    charts = {}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for path, converted in out.items():
            try:
                charts[path] = read_openpyxl(openpyxl.load_workbook(converted), True) \
                    if os.path.exists(converted) else None
            except Exception:
                charts[path] = None
    return charts


# ---- By hand -------------------------------------------------------------------------------------------


def main(paths):
    import warnings
    import openpyxl
    warnings.simplefilter("ignore")
    work = tempfile.mkdtemp(prefix="chart-roundtrip-")
    try:
        out = os.path.join(work, "out")
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                        "--norestore", "--convert-to", "xlsx", "--outdir", out] + paths,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
        files = []
        for path in paths:
            with open(path, "rb") as f:
                files.append((path, f.read()))
        poi = run_poi(files, work)
        for path, data in files:
            print("file\t%s" % path)
            converted = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".xlsx")
            if os.path.exists(converted):
                for c in read_openpyxl(openpyxl.load_workbook(converted)):
                    print("openpyxl\t%s\t%s\t%d\t%s" % c[:4])
                    for s in c[4]:
                        print("openpyxl-series\t%s\t%s\t%s" % s)
            else:
                print("openpyxl\tLibreOffice cannot convert it")
            for line in poi.get(path) or ["POI\tcannot read it"]:
                print("poi-" + line if not line.startswith("POI") else line)
            blocks = chart_blocks(data)
            print("blocks\t%s" % (len(blocks) if blocks is not None else "olefile cannot walk it"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
