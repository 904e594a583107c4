#!/usr/bin/python3
"""Workbooks saved by LibreOffice Calc as XLS and as XLSX: each is written as a flat ODF
spreadsheet, loaded into LibreOffice through UNO (python3-uno), given its charts there, and saved in
both formats (NAME.xls and NAME.xlsx).

  libreoffice.py OUTDIR IMAGEDIR
"""
import base64
import datetime
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from xml.sax.saxutils import escape, quoteattr

import uno
from com.sun.star.awt import Rectangle
from com.sun.star.beans import PropertyValue
from com.sun.star.table import CellRangeAddress

NAMESPACES = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
    "svg": "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0",
    "of": "urn:oasis:names:tc:opendocument:xmlns:of:1.2",
    "meta": "urn:oasis:names:tc:opendocument:xmlns:meta:1.0",
    "dc": "http://purl.org/dc/elements/1.1/",
    "calcext": "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0",
}

# The cell styles conditional formats apply.
STYLES = """ <office:styles>
  <style:style style:name="Good" style:family="table-cell"><style:table-cell-properties fo:background-color="#c6efce"/><style:text-properties fo:color="#006100"/></style:style>
  <style:style style:name="Bad" style:family="table-cell"><style:table-cell-properties fo:background-color="#ffc7ce"/><style:text-properties fo:color="#9c0006"/></style:style>
  <style:style style:name="Strong" style:family="table-cell"><style:text-properties fo:font-weight="bold"/></style:style>
 </office:styles>
"""


def document(title, body):
    head = " ".join('xmlns:%s="%s"' % kv for kv in NAMESPACES.items())
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<office:document %s office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">\n'
            ' <office:meta><dc:title>%s</dc:title><meta:initial-creator>Morvaine Tests</meta:initial-creator>'
            '<meta:creation-date>2024-01-01T12:00:00</meta:creation-date></office:meta>\n'
            '%s <office:body>\n  <office:spreadsheet>\n%s  </office:spreadsheet>\n </office:body>\n</office:document>\n'
            % (head, escape(title), STYLES, body))


def cell(value, attrs=""):
    """A cell: a number, a text, a formula ("=..." in OpenFormula) or None for an empty one."""
    if value is None:
        return "<table:table-cell%s/>" % attrs
    if isinstance(value, str) and value.startswith("="):
        return '<table:table-cell table:formula=%s%s/>' % (quoteattr("of:" + value), attrs)
    if isinstance(value, datetime.date):
        return '<table:table-cell office:value-type="date" office:date-value="%s"%s/>' % (value.isoformat(), attrs)
    if isinstance(value, str):
        return '<table:table-cell office:value-type="string"%s><text:p>%s</text:p></table:table-cell>' % (attrs, escape(value))
    return '<table:table-cell office:value-type="float" office:value="%r"%s/>' % (value, attrs)


def rows(data):
    return "".join("<table:table-row>%s</table:table-row>\n" % "".join(
        c if isinstance(c, str) and c.startswith("<") else cell(c) for c in row) for row in data)


def table(name, content, extra=""):
    return '   <table:table table:name=%s>\n%s%s   </table:table>\n' % (quoteattr(name), content, extra)


def sales(rows_count):
    regions = ["East", "West", "North", "South"]
    return [["Region", "Item", "Units", "Price"]] + [
        [regions[r % 4], "Item %d" % r, (r * 7) % 23 + 1, r * 1.25] for r in range(1, rows_count + 1)]


# ---- Tables (database ranges), defined names, data validations ------------------------------------
def tables_names_validations():
    validations = [
        ("whole", "of:cell-content-is-whole-number() and cell-content-is-between(1,100)",
         ("Whole number", "1 to 100"), ("stop", "Out of range", "Enter 1 to 100")),
        ("decimal", "of:cell-content-is-decimal-number() and cell-content()>0.5", None, ("warning", "", "more than 0.5")),
        ("values", 'of:cell-content-is-in-list("Yes";"No";"Maybe")', None, None),
        ("other-sheet", "of:cell-content-is-in-list([$Lists.$A$1:.$A$3])", None, ("information", "", "a state")),
        ("date", "of:cell-content-is-date() and cell-content-is-between(45292,45657)", None, None),
        ("length", "of:cell-content-text-length()<=10", None, None),
        ("custom", "of:is-true-formula(ISNUMBER([.G2]))", None, None),
        ("names", "of:cell-content-is-in-list(States)", None, None),
    ]
    out = ["   <table:content-validations>\n"]
    for i, (name, condition, help_message, error) in enumerate(validations):
        out.append('    <table:content-validation table:name="%s" table:condition=%s table:allow-empty-cell="true" '
                   'table:base-cell-address="Validations.%s2" table:display-list="unsorted">' % (name, quoteattr(condition), "ABCDEFGH"[i]))
        if help_message:
            out.append('<table:help-message table:title=%s table:display="true"><text:p>%s</text:p></table:help-message>'
                       % (quoteattr(help_message[0]), escape(help_message[1])))
        if error:
            out.append('<table:error-message table:message-type="%s" table:title=%s table:display="true"><text:p>%s</text:p>'
                       '</table:error-message>' % (error[0], quoteattr(error[1]), escape(error[2])))
        out.append("</table:content-validation>\n")
    out.append("   </table:content-validations>\n")
    data = sales(8)
    for r in range(1, 9):
        data[r].append("=[.C%d]*[.D%d]*Rate" % (r + 1, r + 1))
    data[0].append("Amount")
    data.append([None, "Totals", "=SUM(Units)", None, "=SUBTOTAL(109;[.E2:.E9])"])
    out.append(table("Data", rows(data) + rows([[None], ["=SUM([.C2:.C9])", "=COUNTA(Local)", "=Rate*2"]]),
                     '    <table:named-expressions><table:named-range table:name="Local" table:base-cell-address="$Data.$A$1" '
                     'table:cell-range-address="$Data.$A$1:.$B$9"/></table:named-expressions>\n'))
    heading = ["whole", "decimal", "values", "other sheet", "date", "length", "custom", "names"]
    validated = "".join('<table:table-cell table:content-validation-name="%s"/>' % v[0] for v in validations)
    out.append(table("Validations", rows([heading]) + "".join(
        "<table:table-row>%s</table:table-row>\n" % validated for _ in range(4))))
    out.append(table("Lists", rows([["Open"], ["Pending"], ["Closed"]]) + rows([[None], [1, 2], [3, 4], [5, 6]])))
    out.append('   <table:named-expressions>\n'
               '    <table:named-range table:name="Units" table:base-cell-address="$Data.$A$1" table:cell-range-address="$Data.$C$2:.$C$9"/>\n'
               '    <table:named-range table:name="States" table:base-cell-address="$Lists.$A$1" table:cell-range-address="$Lists.$A$1:.$A$3"/>\n'
               '    <table:named-expression table:name="Rate" table:base-cell-address="$Data.$A$1" table:expression="of:=0.25"/>\n'
               '    <table:named-expression table:name="Twice" table:base-cell-address="$Data.$A$1" table:expression="of:=[$Data.$C$2]*2"/>\n'
               '   </table:named-expressions>\n')
    out.append('   <table:database-ranges>\n'
               '    <table:database-range table:name="Sales" table:target-range-address="Data.A1:Data.E9" '
               'table:display-filter-buttons="true" table:contains-header="true"/>\n'
               '    <table:database-range table:name="Pairs" table:target-range-address="Lists.A5:Lists.B7" '
               'table:contains-header="false"/>\n'
               '   </table:database-ranges>\n')
    return document("Morvaine tables, names and validations", "".join(out))


# ---- Conditional formats of every kind ------------------------------------------------------------
def condfmts():
    # A to G numbers and texts, H errors and numbers, I and J dates (the "time period" rules look at
    # them).
    first = datetime.date(2024, 1, 1)
    data = [[(r * 37) % 101 - 20, r * 1.5, "item %d" % (r % 7), (r * 13) % 17, r, r * r, 20 - r,
             "=1/0" if r < 2 else r, first + datetime.timedelta(days=r * 3), first + datetime.timedelta(days=r * 5)]
            for r in range(20)]
    conditions = [
        ("A1:A20", ["between(0,30)", "not-between(40,50)", "=5", "!=7", ">60", "<-10", ">=70", "<=-15"]),
        ("B1:B20", ["top-elements(3)", "bottom-elements(2)", "top-percent(10)", "bottom-percent(10)"]),
        ("D1:D20", ["above-average", "below-average", "above-equal-average", "below-equal-average", "duplicate", "unique"]),
        ("C1:C20", ['begins-with("item 1")', 'ends-with("3")', 'contains-text("m 4")', 'not-contains-text("5")']),
        ("H1:H3", ["is-error", "is-no-error"]),
        ("A1:D1", ["formula-is($A$1>$D$1)"]),
    ]
    styles = ["Good", "Bad", "Strong"]
    out = []

    def target(ref):
        a, b = ref.split(":")
        return "Formats.%s:Formats.%s" % (a, b)

    for ref, values in conditions:
        out.append('<calcext:conditional-format calcext:target-range-address="%s">' % target(ref))
        for i, v in enumerate(values):
            out.append('<calcext:condition calcext:apply-style-name="%s" calcext:value=%s '
                       'calcext:base-cell-address="Formats.%s"/>' % (styles[i % 3], quoteattr(v), ref.split(":")[0]))
        out.append("</calcext:conditional-format>\n")
    # Dates, one "time period" rule per kind.
    periods = ["today", "yesterday", "tomorrow", "last-7-days", "this-week", "last-week", "next-week",
               "this-month", "last-month", "next-month", "this-year", "last-year", "next-year"]
    out.append('<calcext:conditional-format calcext:target-range-address="%s">' % target("I1:I20"))
    out.extend('<calcext:date-is calcext:style="%s" calcext:date="%s"/>' % (styles[i % 2], p) for i, p in enumerate(periods))
    out.append("</calcext:conditional-format>\n")
    # A date rule after a cell-value rule, as a user adds one to another.
    out.append('<calcext:conditional-format calcext:target-range-address="%s">'
               '<calcext:condition calcext:apply-style-name="Good" calcext:value="&gt;45300" calcext:base-cell-address="Formats.J1"/>'
               '<calcext:date-is calcext:style="Bad" calcext:date="last-month"/></calcext:conditional-format>\n' % target("J1:J20"))
    out.append('<calcext:conditional-format calcext:target-range-address="%s"><calcext:color-scale>'
               '<calcext:color-scale-entry calcext:value="0" calcext:type="minimum" calcext:color="#ffffff"/>'
               '<calcext:color-scale-entry calcext:value="0" calcext:type="maximum" calcext:color="#63be7b"/>'
               '</calcext:color-scale></calcext:conditional-format>\n' % target("E1:E20"))
    out.append('<calcext:conditional-format calcext:target-range-address="%s"><calcext:color-scale>'
               '<calcext:color-scale-entry calcext:value="0" calcext:type="minimum" calcext:color="#f8696b"/>'
               '<calcext:color-scale-entry calcext:value="50" calcext:type="percentile" calcext:color="#ffeb84"/>'
               '<calcext:color-scale-entry calcext:value="300" calcext:type="number" calcext:color="#63be7b"/>'
               '</calcext:color-scale></calcext:conditional-format>\n' % target("F1:F20"))
    out.append('<calcext:conditional-format calcext:target-range-address="%s"><calcext:data-bar calcext:max-length="100" '
               'calcext:positive-color="#638ec6" calcext:negative-color="#ff0000" calcext:axis-color="#000000">'
               '<calcext:formatting-entry calcext:value="0" calcext:type="auto-minimum"/>'
               '<calcext:formatting-entry calcext:value="0" calcext:type="auto-maximum"/>'
               '</calcext:data-bar></calcext:conditional-format>\n' % target("G1:G20"))
    out.append('<calcext:conditional-format calcext:target-range-address="%s"><calcext:icon-set calcext:icon-set-type="3Arrows">'
               '<calcext:formatting-entry calcext:value="0" calcext:type="percent"/>'
               '<calcext:formatting-entry calcext:value="33" calcext:type="percent"/>'
               '<calcext:formatting-entry calcext:value="67" calcext:type="percent"/>'
               '</calcext:icon-set></calcext:conditional-format>\n' % target("E1:E20"))
    out.append('<calcext:conditional-format calcext:target-range-address="%s"><calcext:icon-set calcext:icon-set-type="5Quarters">'
               % target("D1:D20")
               + "".join('<calcext:formatting-entry calcext:value="%d" calcext:type="number"/>' % v for v in (0, 2, 4, 6, 8))
               + '</calcext:icon-set></calcext:conditional-format>\n')
    content = table("Formats", rows(data), "    <calcext:conditional-formats>\n%s    </calcext:conditional-formats>\n"
                    % "".join(out))
    return document("Morvaine conditional formats", content)


# ---- Formulas with reference operators -------------------------------------------------------------
def formulas_union():
    """The union (~, which LibreOffice writes in XLSX formula text too) and intersection (!) of
    references, on the formula's sheet and another."""
    data = [[1, 2, "=SUM([.A1:.A2]~[.B1:.B2])", "=SUM([$Other.A1:.A2]~[$Other.B1:.B2])"],
            [3, 4, "=SUM([.A1:.B1]![.B1:.B2])", "=COUNT(([.A1]~[.B2]~[.A2]))"]]
    return document("Morvaine reference operators",
                    table("Data", rows(data)) + table("Other", rows([[5, 6], [7, 8]])))


# ---- Charts and pictures ---------------------------------------------------------------------------
def charts_pictures(images):
    data = [["Month", "East", "West", "Total"]] + [["M%d" % r, r * 3 + 1, 20 - r * 2, "=[.B%d]+[.C%d]" % (r + 1, r + 1)]
                                                    for r in range(1, 7)]
    frames = []
    for i, (name, at, end) in enumerate((("picture.png", "B2", "D6"), ("picture.jpg", "F2", "H9"))):
        with open(os.path.join(images, name), "rb") as f:
            picture = base64.b64encode(f.read()).decode("ascii")
        frames.append('<table:table-row><table:table-cell><draw:frame draw:z-index="%d" draw:name="Picture %d" '
                      'svg:width="2.5cm" svg:height="1.7cm" svg:x="0.1cm" svg:y="0.1cm" table:end-cell-address="Pictures.%s" '
                      'table:end-x="0cm" table:end-y="0cm"><draw:image><office:binary-data>%s</office:binary-data>'
                      '</draw:image></draw:frame></table:table-cell></table:table-row>\n' % (i, i + 1, end, picture))
    return document("Morvaine charts and pictures",
                    table("Data", rows(data)) + table("Charts", rows([["charts of the data"]])) +
                    table("Pictures", "".join(frames)))


def add_charts(doc):
    """Charts of several kinds on the Data and Charts sheets."""
    def area(sheet, c1, r1, c2, r2):
        a = CellRangeAddress()
        a.Sheet, a.StartColumn, a.StartRow, a.EndColumn, a.EndRow = sheet, c1, r1, c2, r2
        return a

    kinds = [(0, "Columns", "com.sun.star.chart.BarDiagram", (0, 0, 2, 6), (6000, 500)),
             (0, "Lines", "com.sun.star.chart.LineDiagram", (0, 0, 2, 6), (6000, 8500)),
             (1, "Share", "com.sun.star.chart.PieDiagram", (0, 0, 1, 6), (500, 1500)),
             (1, "Scatter", "com.sun.star.chart.XYDiagram", (1, 0, 2, 6), (11000, 1500)),
             (1, "Areas", "com.sun.star.chart.AreaDiagram", (0, 0, 2, 6), (500, 9500))]
    for sheet, name, diagram, (c1, r1, c2, r2), (x, y) in kinds:
        rect = Rectangle()
        rect.X, rect.Y, rect.Width, rect.Height = x, y, 10000, 7000
        charts = doc.Sheets.getByIndex(sheet).Charts
        # The Share and Scatter charts read their data from the Data sheet.
        charts.addNewByName(name, rect, (area(0, c1, r1, c2, r2),), True, name != "Scatter")
        chart = charts.getByName(name).EmbeddedObject
        chart.Diagram = chart.createInstance(diagram)
        chart.HasMainTitle = True
        chart.Title.String = name
        if name == "Columns":
            chart.Diagram.Vertical = False
            chart.Diagram.getDataRowProperties(0).FillColor = 0xFFFF00


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def main(out, images):
    work = tempfile.mkdtemp()
    pipe = "morvaine_writers_%d" % os.getpid()
    office = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + work + "/profile", "--headless", "--invisible",
                               "--norestore", "--nologo", "--nodefault", "--nolockcheck", "--accept=pipe,name=%s;urp;" % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(300):
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                if office.poll() is not None:
                    raise SystemExit("LibreOffice stopped before it took connections")
                time.sleep(0.2)
        else:
            raise SystemExit("LibreOffice took no connection")
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        for name, text, finish in (("tables-names-validations", tables_names_validations(), None),
                                   ("condfmts", condfmts(), None),
                                   ("formulas-union", formulas_union(), None),
                                   ("charts-pictures", charts_pictures(images), add_charts)):
            source = os.path.join(work, name + ".fods")
            with open(source, "w", encoding="utf-8") as f:
                f.write(text)
            doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, (prop("Hidden", True),))
            if doc is None:
                raise SystemExit("LibreOffice did not load " + name)
            if finish:
                finish(doc)
            for ext, filter_name in (("xls", "MS Excel 97"), ("xlsx", "Calc MS Excel 2007 XML")):
                doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(os.path.join(out, name + "." + ext))),
                               (prop("FilterName", filter_name),))
            doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes down with LibreOffice
        office.wait(timeout=60)
    finally:
        # soffice starts the office in a process of its own: the whole group goes.
        try:
            os.killpg(office.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        office.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1], sys.argv[2])
