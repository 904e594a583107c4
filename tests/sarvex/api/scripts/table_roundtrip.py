"""What the round-trip check compares of tables (list objects).

An XLSX file: openpyxl's ws.tables, each table by its name: display name, range, style
information (name and the four switches), header and totals row counts, the columns (name and
totals function) and the auto-filter's range. An XLS file holds no tables (an XLS save leaves
them out, one trace entry each): its model has none read, and nothing is compared with it.
"""

KINDS = ("tables",)


def _style(info):
    if info is None:
        return None
    return (info.name, bool(info.showFirstColumn), bool(info.showLastColumn), bool(info.showRowStripes),
            bool(info.showColumnStripes))


def _table(t):
    columns = tuple((c.name, c.totalsRowFunction or "none") for c in (t.tableColumns or []))
    header = 1 if t.headerRowCount is None else int(t.headerRowCount)
    totals = int(t.totalsRowCount or 0)
    auto = t.autoFilter.ref if t.autoFilter is not None else None
    return (t.displayName, t.ref, _style(t.tableStyleInfo), header, totals, columns, auto)


def read_xlsx(wb, model):
    """Fills model.tables: sheet -> sorted [(name, table summary)]."""
    model.tables = {}
    for ws in wb.worksheets:
        found = sorted((t.name, _table(t)) for t in ws.tables.values())
        if found:
            model.tables[ws.title] = found


def compare(orig, save, add, shown=3):
    a, b = getattr(orig, "tables", None), getattr(save, "tables", None)
    if a is None or b is None or a == b:
        return
    for sheet in sorted(set(a) | set(b)):
        x, y = a.get(sheet, []), b.get(sheet, [])
        if x != y:
            add("tables", "%s %r != %r" % (sheet, [t for t in x if t not in y][:shown], [t for t in y if t not in x][:shown]))
