"""What the round-trip check compares of pivot tables.

An XLSX file: openpyxl's ws._pivots, each pivot table by its sheet and name: cache id, location
and its cache's worksheet source (sheet, ref and name). A saved cache must ask for a refresh on
load (refreshOnLoad), since its records are not written. An XLS file holds no pivot tables the
library reads: nothing is compared with it.
"""

KINDS = ("pivots",)


def _source(cache):
    src = getattr(cache, "cacheSource", None) if cache is not None else None
    ws = getattr(src, "worksheetSource", None) if src is not None else None
    if ws is None:
        return None
    return (ws.sheet, ws.ref, ws.name)


def read_xlsx(wb, model):
    """Fills model.pivots: sheet -> sorted [(name, cacheId, location, source)] and
    model.pivot_refresh: the refreshOnLoad of each table's cache, in the same order."""
    model.pivots, model.pivot_refresh = {}, {}
    for ws in wb.worksheets:
        found = []
        for p in getattr(ws, "_pivots", []):
            cache = getattr(p, "cache", None)
            location = p.location.ref if p.location is not None else None
            found.append(((p.name, int(p.cacheId), location, _source(cache)),
                          bool(getattr(cache, "refreshOnLoad", False))))
        if found:
            found.sort()
            model.pivots[ws.title] = [f[0] for f in found]
            model.pivot_refresh[ws.title] = [f[1] for f in found]


def compare(orig, save, add, shown=3):
    a, b = getattr(orig, "pivots", None), getattr(save, "pivots", None)
    if a is None or b is None:
        return
    for sheet in sorted(set(a) | set(b)):
        x, y = a.get(sheet, []), b.get(sheet, [])
        if x != y:
            add("pivots", "%s %r != %r" % (sheet, [t for t in x if t not in y][:shown], [t for t in y if t not in x][:shown]))
        elif not all(save.pivot_refresh.get(sheet, [])):
            add("pivots", "%s: a saved cache does not refresh on load" % sheet)
