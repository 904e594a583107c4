#!/usr/bin/python3
"""Workbooks written by pandas' DataFrame.to_excel through one of its engines, one per group of
features it offers.

  pandas_files.py OUTDIR ENGINE      (ENGINE: openpyxl or xlsxwriter)
"""
import datetime
import os
import sys

import numpy as np
import pandas as pd

out, engine = sys.argv[1], sys.argv[2]


def writer(name, **options):
    """An ExcelWriter whose document properties do not depend on the clock."""
    w = pd.ExcelWriter(os.path.join(out, name + ".xlsx"), engine=engine, **options)
    created = datetime.datetime(2024, 1, 1, 12, 0, 0)
    title = "Morvaine " + name
    if engine == "openpyxl":
        w.book.properties.creator = "Morvaine Tests"
        w.book.properties.title = title
        w.book.properties.keywords = "writers, pandas"
        # openpyxl writes the save time as modified unless it is set.
        w.book.properties.created = created
        w.book.properties.modified = created
    else:
        w.book.set_properties({"title": title, "author": "Morvaine Tests", "keywords": "writers, pandas",
                               "created": created})
    return w


# ---- MultiIndex rows and columns, merged and not ----------------------------------------------
rows = pd.MultiIndex.from_product([["East", "West"], [2023, 2024], ["Q1", "Q2"]], names=["Region", "Year", "Quarter"])
columns = pd.MultiIndex.from_tuples([("Units", "sold"), ("Units", "returned"), ("Amount", "net"), ("Amount", "tax"),
                                     ("Note", "")], names=["Measure", "Kind"])
frame = pd.DataFrame([[r * 10 + 1, r % 3, r * 12.5, r * 1.25, "row %d" % r] for r in range(8)], index=rows,
                     columns=columns)
# Three levels of columns over an unnamed two-level index.
deep = pd.DataFrame(np.arange(24, dtype=float).reshape(3, 8) / 4,
                    index=pd.MultiIndex.from_tuples([("a", 1), ("a", 2), ("b", 1)]),
                    columns=pd.MultiIndex.from_product([["x", "y"], ["p", "q"], ["1", "2"]]))
with writer("multiindex") as w:
    frame.to_excel(w, sheet_name="Merged")
    frame.to_excel(w, sheet_name="Unmerged", merge_cells=False)
    frame.to_excel(w, sheet_name="Offset", startrow=3, startcol=2, index_label=["R", "Y", "Q"])
    deep.to_excel(w, sheet_name="Three levels")
    # Rows only: a flat column index under a MultiIndex of rows.
    frame.droplevel(1, axis=1).reset_index(level=2).to_excel(w, sheet_name="Rows only")

# ---- Datetimes ------------------------------------------------------------------------------------
stamps = pd.to_datetime(["2024-01-01 00:00", "2024-02-29 13:45:30", "1900-03-01 06:00", "1999-12-31 23:59:59.5",
                         None, "2038-01-19 03:14:07"])
dates = pd.DataFrame({
    "timestamp": stamps,
    "date": [datetime.date(2024, 1, 1), datetime.date(2024, 2, 29), datetime.date(1900, 3, 1),
             datetime.date(1999, 12, 31), None, datetime.date(2038, 1, 19)],
    "datetime": [datetime.datetime(2024, 1, 1, 9, 30), datetime.datetime(2024, 2, 29, 23, 59, 59),
                 datetime.datetime(1904, 1, 1), datetime.datetime(2000, 1, 1, 12), None,
                 datetime.datetime(9999, 12, 31, 23, 59)],
    "time": [datetime.time(0, 0), datetime.time(12, 30), datetime.time(23, 59, 59), datetime.time(6, 0, 0, 500000),
             None, datetime.time(18, 15)],
    "amount": [1.5, -2.25, 0.0, 1e10, None, 3.0],
}, index=pd.date_range("2024-03-01", periods=6, freq="D", name="day"))
with writer("datetimes") as w:
    dates.to_excel(w, sheet_name="Default formats")
with writer("datetimes-formats", date_format="dd/mm/yyyy", datetime_format="yyyy-mm-dd hh:mm:ss") as w:
    dates.to_excel(w, sheet_name="Given formats")
    # A DatetimeIndex over the columns, and periods as the index.
    wide = pd.DataFrame(np.arange(12, dtype=float).reshape(3, 4), index=["a", "b", "c"],
                        columns=pd.date_range("2024-01-31", periods=4, freq="M"))
    wide.to_excel(w, sheet_name="Dated columns")
    periods = pd.DataFrame({"value": [1.0, 2.0, 3.0]}, index=pd.period_range("2024-01", periods=3, freq="M"))
    periods.to_excel(w, sheet_name="Periods")

# ---- NaN and infinity -------------------------------------------------------------------------------
special = pd.DataFrame({
    "float": [1.5, np.nan, np.inf, -np.inf, 0.0, -0.0],
    "int": [1, 2, 3, 4, 5, -(2 ** 53)],
    "nullable": pd.array([1, None, 3, None, 5, 6], dtype="Int64"),
    "bool": [True, False, True, False, True, False],
    "object": ["text", None, np.nan, "", "  spaced  ", "\u00e9\u03b1\u65e5"],
    "extreme": [1.7976931348623157e308, 5e-324, -1.7976931348623157e308, 2.2250738585072014e-308, 1e-300, 123456789012345.6],
})
with writer("nan-infinity") as w:
    special.to_excel(w, sheet_name="Defaults")
    special.to_excel(w, sheet_name="Given texts", na_rep="NA", inf_rep="INF", index=False)
    special.to_excel(w, sheet_name="Float format", float_format="%.2f", columns=["float", "extreme"])

# ---- Many sheets -----------------------------------------------------------------------------------
names = ["Sheet %d" % i for i in range(1, 31)] + ["Ünïcödé αβγ", "It's quoted", "x" * 31, "2024", "A1"]
with writer("many-sheets") as w:
    for i, name in enumerate(names):
        data = pd.DataFrame({"n": range(i, i + 5), "square": [v * v for v in range(i, i + 5)],
                             "label": ["%s/%d" % (name, v) for v in range(5)]})
        if i % 4 == 0:
            data.to_excel(w, sheet_name=name, index=False, freeze_panes=(1, 0))
        elif i % 4 == 1:
            data.to_excel(w, sheet_name=name, header=False, startrow=2)
        elif i % 4 == 2:
            data.to_excel(w, sheet_name=name, columns=["label", "n"], freeze_panes=(1, 1))
        else:
            data.to_excel(w, sheet_name=name)
    # A second frame written onto the first sheet, beside the first.
    pd.DataFrame({"extra": [1, 2, 3]}).to_excel(w, sheet_name=names[0], startcol=5, index=False)
