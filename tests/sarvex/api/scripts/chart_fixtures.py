#!/usr/bin/python3
"""Workbooks with charts written by other software, originals of the round-trip check:

  chart_fixtures.py OUTDIR

writes OUTDIR/openpyxl-charts.xlsx with python3-openpyxl (chart parts in the default namespace,
without caches) and OUTDIR/libreoffice-charts.xlsx, LibreOffice's conversion of it (prefixed
chart XML with caches). Both hold on sheet "Data" a bar chart of two series with a title and a
scatter chart, and on sheet "Summary" a line chart of Data!$B$2:$B$4 and a pie chart with a title;
the openpyxl file also a chart sheet "Costs" with a pie chart (LibreOffice makes chart sheets
worksheets). Exit status 1 with the reason on stderr when a file cannot be made.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from openpyxl import Workbook
from openpyxl.chart import BarChart, LineChart, PieChart, Reference, ScatterChart, Series


def openpyxl_charts(path):
    wb = Workbook()
    data = wb.active
    data.title = "Data"
    for row in (("Month", "Sales", "Costs"), ("Jan", 10, 4), ("Feb", 12.5, 6), ("Mar", 9, 7)):
        data.append(row)

    bar = BarChart()
    bar.title = "Sales and costs"
    bar.add_data(Reference(data, min_col=2, max_col=3, min_row=1, max_row=4), titles_from_data=True)
    bar.set_categories(Reference(data, min_col=1, min_row=2, max_row=4))
    data.add_chart(bar, "E2")

    scatter = ScatterChart()
    scatter.title = "Costs against sales"
    series = Series(Reference(data, min_col=2, min_row=2, max_row=4), Reference(data, min_col=3, min_row=2, max_row=4),
                    title="Pairs")
    scatter.series.append(series)
    data.add_chart(scatter, "E20")

    summary = wb.create_sheet("Summary")
    summary["A1"] = "Sales by month"
    line = LineChart()
    line.add_data(Reference(data, min_col=2, min_row=2, max_row=4))
    line.set_categories(Reference(data, min_col=1, min_row=2, max_row=4))
    summary.add_chart(line, "B3")

    pie = PieChart()
    pie.title = "Share of sales"
    pie.add_data(Reference(data, min_col=2, min_row=1, max_row=4), titles_from_data=True)
    pie.set_categories(Reference(data, min_col=1, min_row=2, max_row=4))
    summary.add_chart(pie, "J3")

    sheet = wb.create_chartsheet("Costs")
    costs = PieChart()
    costs.title = "Share of costs"
    costs.add_data(Reference(data, min_col=3, min_row=1, max_row=4), titles_from_data=True)
    costs.set_categories(Reference(data, min_col=1, min_row=2, max_row=4))
    sheet.add_chart(costs)
    wb.save(path)


def libreoffice_copy(source, path):
    work = tempfile.mkdtemp(prefix="chart-fixtures-")
    try:
        out = os.path.join(work, "out")
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                        "--norestore", "--convert-to", "xlsx", "--outdir", out, source],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        converted = os.path.join(out, os.path.basename(source))
        if not os.path.exists(converted):
            raise RuntimeError("LibreOffice did not convert %s" % source)
        shutil.copyfile(converted, path)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(outdir):
    try:
        made = os.path.join(outdir, "openpyxl-charts.xlsx")
        openpyxl_charts(made)
        libreoffice_copy(made, os.path.join(outdir, "libreoffice-charts.xlsx"))
    except Exception as e:
        print("chart_fixtures.py: %s: %s" % (type(e).__name__, e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
