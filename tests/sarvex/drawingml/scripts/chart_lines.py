"""Prints the charts python3-openpyxl reads from an XLSX file, one line per chart and per series:
"<sheet> chart <plot element> <series count>" and "<sheet> series <tx> <values> <categories>",
each a formula or literal text ("-" for none). Worksheets first, then chart sheets."""
import sys

import openpyxl


def ref(data):
    if data is None:
        return "-"
    for name in ("numRef", "strRef", "multiLvlStrRef"):
        r = getattr(data, name, None)
        if r is not None and r.f:
            return r.f
    value = getattr(data, "v", None)
    return str(value) if value else "-"


def main(path):
    book = openpyxl.load_workbook(path)
    for sheet in list(book.worksheets) + list(book.chartsheets):
        for chart in sheet._charts:
            print(sheet.title, "chart", chart.tagname, len(chart.series))
            for s in chart.series:
                values = s.val if s.val is not None else s.yVal
                categories = s.cat if s.cat is not None else s.xVal
                print(sheet.title, "series", ref(s.tx), ref(values), ref(categories))


if __name__ == "__main__":
    main(sys.argv[1])
