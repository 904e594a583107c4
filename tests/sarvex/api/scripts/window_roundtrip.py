"""What the round-trip check compares of each sheet's window and of the protection settings:

- panes: per sheet, the frozen rows and columns, or a split's positions (twentieths of a point in
  both formats), read by python3-xlrd from an XLS file (panes_are_frozen, horz_split_pos,
  vert_split_pos) and by python3-openpyxl from an XLSX file (sheet_view.pane: its state, ySplit
  and xSplit; freeze_panes gives the pane's first visible cell, which scrolling moves, so the
  split counts are read instead); compared across formats;
- selection: per sheet, the selected ranges with their pane, by openpyxl (sheet_view.selection);
  xlrd does not read selections, so only XLSX files are compared; of a frozen window only the pane
  that keeps its selection;
- protection: per sheet, openpyxl's sheet protection flags and password hash (of a protected
  sheet; an unprotected one's flags restrict nothing), and the workbook's structure and window
  locks (workbook security); XLSX files only, for the same reason.
- a frozen window that freezes no row and no column is no frozen window.

A side that did not read a member is not compared.
"""

# The comparisons this module adds, in the order the summary names them.
KINDS = ("panes", "selection", "protection")

_SHEET_FLAGS = ("sheet", "objects", "scenarios", "formatCells", "formatColumns", "formatRows", "insertColumns",
                "insertRows", "insertHyperlinks", "deleteColumns", "deleteRows", "selectLockedCells",
                "selectUnlockedCells", "sort", "autoFilter", "pivotTables")


def read_xls(book, model):
    panes = {}
    for sheet in book.sheets():
        if sheet.panes_are_frozen and (sheet.horz_split_pos or sheet.vert_split_pos):
            panes[sheet.name] = ("frozen", sheet.horz_split_pos, sheet.vert_split_pos)
        elif getattr(sheet, "has_pane_record", 0) and (sheet.horz_split_pos or sheet.vert_split_pos):
            panes[sheet.name] = ("split", sheet.horz_split_pos, sheet.vert_split_pos)
        else:
            panes[sheet.name] = None
    model.panes = panes
    model.selection = None
    model.protection = None


def _pane(ws):
    pane = ws.sheet_view.pane
    if pane is None:
        return None
    rows, cols = pane.ySplit or 0, pane.xSplit or 0
    if not rows and not cols:
        return None
    if pane.state in ("frozen", "frozenSplit"):
        return ("frozen", int(rows), int(cols))
    return ("split", int(round(rows)), int(round(cols)))


def _sheet_protection(p):
    # The flags of an unprotected sheet restrict nothing: only whether it is protected counts.
    if not p.sheet:
        return (False,)
    return tuple(bool(getattr(p, f)) for f in _SHEET_FLAGS) + ((p.password or "").upper(),)


# The pane in which a frozen window keeps its selection, by whether rows and columns are frozen.
_FROZEN_SELECTION_PANE = {(True, True): "bottomRight", (True, False): "bottomLeft", (False, True): "topRight"}


def _selection(ws):
    """The selected ranges with their pane. A frozen window keeps its selection in one pane only
    (bottom right with rows and columns frozen, bottom left with rows, top right with columns);
    the selections a writer gives the panes a frozen window scrolls with (XlsxWriter writes one
    for each) are no selection the application shows, and the saves keep the one pane's only."""
    selection = [(s.pane or "topLeft", str(s.sqref or "A1")) for s in ws.sheet_view.selection]
    pane = _pane(ws)
    if pane and pane[0] == "frozen":
        keep = _FROZEN_SELECTION_PANE[(bool(pane[1]), bool(pane[2]))]
        selection = [x for x in selection if x[0] == keep]
    return sorted(selection)


def read_xlsx(wb, model):
    model.panes = {ws.title: _pane(ws) for ws in wb.worksheets}
    model.selection = {ws.title: _selection(ws) for ws in wb.worksheets}
    protection = {ws.title: _sheet_protection(ws.protection) for ws in wb.worksheets}
    security = wb.security
    protection[""] = (bool(security and security.lockStructure), bool(security and security.lockWindows),
                      ((security and security.workbookPassword) or "").upper())
    model.protection = protection


def compare(orig, save, add, shown):
    for kind in KINDS:
        a, b = getattr(orig, kind, None), getattr(save, kind, None)
        if a is None or b is None:
            continue
        for s in sorted(set(a) | set(b)):
            if a.get(s) != b.get(s):
                add(kind, "%s %r != %r" % (s or "workbook", a.get(s), b.get(s)))
