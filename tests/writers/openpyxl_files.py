#!/usr/bin/python3
"""Workbooks written by openpyxl, one per group of features it offers.

  openpyxl_files.py OUTDIR IMAGEDIR
"""
import datetime
import os
import sys

from openpyxl import Workbook
from openpyxl.chart import AreaChart, BarChart, LineChart, PieChart, Reference, ScatterChart, Series
from openpyxl.comments import Comment
from openpyxl.drawing.image import Image
from openpyxl.formatting.rule import (CellIsRule, ColorScaleRule, DataBarRule, FormulaRule, IconSetRule, Rule)
from openpyxl.styles import Alignment, Border, Font, NamedStyle, PatternFill, Protection, Side
from openpyxl.styles.differential import DifferentialStyle
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.workbook.protection import WorkbookProtection
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.table import Table, TableColumn, TableFormula, TableStyleInfo

out, images = sys.argv[1], sys.argv[2]


def save(wb, name):
    wb.properties.creator = "Morvaine Tests"
    wb.properties.title = "Morvaine " + name
    wb.properties.keywords = "writers, openpyxl"
    # Fixed times keep the files the same from one run to the next (openpyxl writes the save time
    # as modified unless it is set).
    wb.properties.created = datetime.datetime(2024, 1, 1, 12, 0, 0)
    wb.properties.modified = datetime.datetime(2024, 1, 2, 12, 0, 0)
    wb.save(os.path.join(out, name + ".xlsx"))


def table(ws, rows):
    ws.append(["Region", "Item", "Units", "Price"])
    regions = ["East", "West", "North", "South"]
    for r in range(1, rows + 1):
        ws.append([regions[r % 4], "Item %d" % r, (r * 7) % 23 + 1, r * 1.25])


# ---- Cells, formats, formulas, names, merges, hyperlinks, notes, panes, page setup, protection ----
wb = Workbook()
ws = wb.active
ws.title = "Cells"
ws.sheet_properties.tabColor = "FF9900"
ws.column_dimensions["A"].width = 28
ws.column_dimensions["B"].width = 14
ws.column_dimensions["F"].hidden = True
ws.row_dimensions[1].height = 30
ws.row_dimensions[30].hidden = True
thin, thick = Side(style="thin"), Side(style="thick", color="0000FF")
styles = [
    {"font": Font(bold=True, size=14)},
    {"font": Font(italic=True, underline="single", color="FF0000")},
    {"font": Font(name="Courier New", strike=True)},
    {"number_format": "#,##0.00"},
    {"number_format": "0.00%"},
    {"number_format": '#,##0.00 "\u20ac";[Red]-#,##0.00 "\u20ac"'},
    {"number_format": "0.00E+00"},
    {"fill": PatternFill("solid", fgColor="FFFF00"), "border": Border(top=thick, bottom=Side(style="double"),
                                                                       left=Side(style="dashed"), right=thin)},
    {"alignment": Alignment(horizontal="center", vertical="center", wrap_text=True)},
    {"alignment": Alignment(text_rotation=45, indent=2)},
    {"fill": PatternFill("lightGrid", fgColor="C0C0C0", bgColor="00FF00")},
    {"font": Font(vertAlign="superscript", color="FF00B050"), "alignment": Alignment(shrink_to_fit=True)},
]
for i, style in enumerate(styles):
    for col, value in ((1, "format %d" % i), (2, (i + 1) * -1234.5678)):
        cell = ws.cell(row=i + 2, column=col, value=value)
        for k, v in style.items():
            setattr(cell, k, v)
highlight = NamedStyle(name="Highlight", font=Font(bold=True, color="9C0006"), fill=PatternFill("solid", fgColor="FFC7CE"))
wb.add_named_style(highlight)
ws["C2"] = "a named style"
ws["C2"].style = "Highlight"
ws["A15"], ws["B15"], ws["D15"] = True, False, 0.1 + 0.2
ws["A16"] = "Unicode \u00e9\u00e8 \u03b1\u03b2 \u65e5\u672c\u8a9e"
ws["A18"] = datetime.datetime(2024, 2, 29, 13, 45)
ws["A18"].number_format = "yyyy-mm-dd hh:mm"
ws["B18"] = datetime.date(1900, 3, 1)
ws["C18"] = datetime.time(23, 59, 30)
ws["D18"] = datetime.timedelta(days=1, hours=6)
ws["D2"] = "merged text"
ws.merge_cells("D2:F3")
ws["D5"] = 42
ws.merge_cells("D5:D8")
ws.merge_cells(start_row=10, start_column=5, end_row=10, end_column=7)
ws["A20"] = "web link"
ws["A20"].hyperlink = "https://example.com/report?id=7"
ws["A21"] = "mail link"
ws["A21"].hyperlink = "mailto:statements@example.com"
ws["A22"] = "inside the workbook"
ws["A22"].hyperlink = "#Formulas!B2"
ws["A23"].hyperlink = "../statements/March.xlsx"
ws["B2"].comment = Comment("a plain note", "Morvaine Tests")
ws["B3"].comment = Comment("a sized note", "Reviewer", height=120, width=240)
ws["B4"].comment = Comment("Unicode \u03b1\u03b2 \u65e5\u672c", "Morvaine Tests")
ws.freeze_panes = "B2"
ws.page_setup.orientation = "landscape"
ws.page_setup.paperSize = ws.PAPERSIZE_A4
ws.page_setup.fitToWidth = 1
ws.page_setup.fitToHeight = 0
ws.sheet_properties.pageSetUpPr.fitToPage = True
ws.page_margins.left = ws.page_margins.right = 0.5
ws.oddHeader.center.text = "Page &P of &N"
ws.oddHeader.left.text = "Statements"
ws.oddHeader.left.font = "Arial,Bold"
ws.oddFooter.right.text = "&D"
ws.print_options.horizontalCentered = True
ws.print_title_rows = "1:1"
ws.print_area = "A1:G24"
ws.sheet_view.zoomScale = 90
ws.protection.sheet = True
ws.protection.password = "morvaine"
ws.protection.formatColumns = False
ws["C20"] = "unlocked"
ws["C20"].protection = Protection(locked=False)
ws["C21"] = "=B2*2"
ws["C21"].protection = Protection(hidden=True)

fs = wb.create_sheet("Formulas")
table(fs, 6)
fs["F2"] = "=SUM(C2:C7)"
fs["F3"] = "=AVERAGE($D$2:$D$7)"
fs["F4"] = '=IF(C2>10,"many","few")'
fs["F5"] = '=VLOOKUP("Item 3",B2:D7,2,FALSE)'
fs["F6"] = "=Cells!B3+Rate"
fs["F7"] = "=ISERROR(1/0)"
fs["F8"] = "=1/0"
fs["F9"] = '=CONCATENATE(A2," ",B2)'
fs["F10"] = '=SUMPRODUCT((A2:A7="East")*C2:C7)'
fs["F11"] = "=Total*2"
fs["F12"] = "=SUM(Formulas:Cells!A1)"
fs["F13"] = "=Cells!$B$2:$B$5"
# An array formula over three cells and one over a single cell.
fs["G2"] = "=C2:C4*D2:D4"
fs.formula_attributes["G2"] = {"t": "array", "ref": "G2:G4"}
fs["H2"] = "=SUM(C2:C7*D2:D7)"
fs.formula_attributes["H2"] = {"t": "array", "ref": "H2"}
for name, text in (("Rate", "0.25"), ("Total", "Formulas!$F$2"), ("Units", "Formulas!$C$2:$C$7")):
    wb.defined_names.append(DefinedName(name, attr_text=text))
wb.defined_names.append(DefinedName("Local", localSheetId=1, attr_text="Formulas!$A$1:$D$7", comment="a sheet's own name"))
wb.defined_names.append(DefinedName("HiddenName", hidden=True, attr_text="Cells!$A$1"))
hidden = wb.create_sheet("Hidden")
hidden.sheet_state = "hidden"
hidden["A1"] = "a hidden sheet"
wb.security = WorkbookProtection(workbookPassword="morvaine", lockStructure=True)
save(wb, "cells-formulas")

# ---- Tables, conditional formats, data validations -------------------------------------------------
wb = Workbook()
ws = wb.active
ws.title = "Sales"
ws.append(["Region", "Item", "Units", "Price", "Amount"])
for r in range(1, 9):
    ws.append(["East", "Item %d" % r, (r * 7) % 23 + 1, r * 1.25, "=Sales[[#This Row],[Units]]*Sales[[#This Row],[Price]]"])
ws.append(["Totals", None, "=SUBTOTAL(109,Sales[Units])", None, "=SUBTOTAL(109,Sales[Amount])"])
sales = Table(displayName="Sales", ref="A1:E10", totalsRowCount=1)
sales._initialise_columns()
# Columns take their names from the heading cells (openpyxl names them Column1... otherwise).
for column, heading in zip(sales.tableColumns, ("Region", "Item", "Units", "Price", "Amount")):
    column.name = heading
sales.tableColumns[0].totalsRowLabel = "Totals"
sales.tableColumns[2].totalsRowFunction = "sum"
sales.tableColumns[4].totalsRowFunction = "sum"
sales.tableColumns[4].calculatedColumnFormula = TableFormula(attr_text="Sales[[#This Row],[Units]]*Sales[[#This Row],[Price]]")
sales.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showRowStripes=True)
sales.autoFilter.ref = "A1:E9"
ws.add_table(sales)
ws["G2"] = "=SUM(Sales[Units])"
ws["G3"] = "=Sales[[#Totals],[Amount]]"
ws["H1"], ws["I1"] = "Unit Price", "Count"
for r, (p, c) in enumerate(((2.5, 4), (1.25, 8), (10, 1)), start=2):
    ws.cell(row=r, column=8, value=p)
    ws.cell(row=r, column=9, value=c)
plain = Table(displayName="Spaced", ref="H1:I4")
plain._initialise_columns()
for column, heading in zip(plain.tableColumns, ("Unit Price", "Count")):
    column.name = heading
plain.tableStyleInfo = TableStyleInfo(name="TableStyleLight11", showColumnStripes=True, showFirstColumn=True)
ws.add_table(plain)

cf = wb.create_sheet("Formats")
for r in range(1, 21):
    cf.append([(r * 37) % 101 - 20, r * 1.5, "item %d" % (r % 7), (r * 13) % 17, None, r, r * r, 20 - r])
cf["E1"] = datetime.date(2024, 1, 5)
red = DifferentialStyle(font=Font(color="9C0006"), fill=PatternFill(bgColor="FFC7CE"))
green_fill = PatternFill(start_color="C6EFCE", end_color="C6EFCE", fill_type="solid")
cf.conditional_formatting.add("A1:A20", CellIsRule(operator="between", formula=["0", "30"], fill=green_fill))
cf.conditional_formatting.add("A1:A20", CellIsRule(operator="greaterThan", formula=["60"], font=Font(bold=True), stopIfTrue=True))
cf.conditional_formatting.add("A1:D1", FormulaRule(formula=["$A$1>$D$1"], border=Border(bottom=thin)))
cf.conditional_formatting.add("C1:C20", Rule(type="containsText", operator="containsText", text="item 3", dxf=red,
                                             formula=['NOT(ISERROR(SEARCH("item 3",C1)))']))
cf.conditional_formatting.add("E1:E5", Rule(type="timePeriod", timePeriod="last7Days", dxf=red,
                                            formula=["AND(TODAY()-FLOOR(E1,1)<=6,FLOOR(E1,1)<=TODAY())"]))
cf.conditional_formatting.add("B1:B20", Rule(type="top10", rank=3, dxf=red))
cf.conditional_formatting.add("B1:B20", Rule(type="top10", rank=10, percent=True, bottom=True, dxf=red))
cf.conditional_formatting.add("D1:D20", Rule(type="aboveAverage", aboveAverage=False, dxf=red))
cf.conditional_formatting.add("D1:D20", Rule(type="duplicateValues", dxf=red))
cf.conditional_formatting.add("F1:F20", ColorScaleRule(start_type="min", start_color="FFFFFF", end_type="max", end_color="63BE7B"))
cf.conditional_formatting.add("G1:G20", ColorScaleRule(start_type="num", start_value=0, start_color="F8696B",
                                                       mid_type="percentile", mid_value=50, mid_color="FFEB84",
                                                       end_type="percent", end_value=100, end_color="63BE7B"))
cf.conditional_formatting.add("H1:H20", DataBarRule(start_type="min", end_type="max", color="638EC6", showValue=True))
cf.conditional_formatting.add("F1:F20", IconSetRule("3TrafficLights1", "percent", [0, 33, 67]))
cf.conditional_formatting.add("G1:G20", IconSetRule("5Arrows", "num", [0, 1, 2, 3, 4], reverse=True, showValue=False))

dv = wb.create_sheet("Validations")
lists = wb.create_sheet("Lists")
for r, v in enumerate(("Open", "Pending", "Closed"), start=1):
    lists.cell(row=r, column=1, value=v)
dv.append(["whole", "decimal", "list", "other sheet", "date", "time", "length", "custom"])
for kind, ref, extra in (
        ("whole", "A2:A10", {"operator": "between", "formula1": "1", "formula2": "100", "promptTitle": "Whole number",
                             "prompt": "1 to 100", "errorTitle": "Out of range", "error": "Enter 1 to 100"}),
        ("decimal", "B2:B10", {"operator": "greaterThan", "formula1": "0.5", "errorStyle": "warning"}),
        ("list", "C2:C10", {"formula1": '"Yes,No,Maybe"'}),
        ("list", "D2:D10", {"formula1": "Lists!$A$1:$A$3", "errorStyle": "information"}),
        ("date", "E2:E10", {"operator": "between", "formula1": "45292", "formula2": "45657"}),
        ("time", "F2:F10", {"operator": "lessThan", "formula1": "0.75"}),
        ("textLength", "G2:G10", {"operator": "lessThanOrEqual", "formula1": "10", "allow_blank": False}),
        ("custom", "H2:H10", {"formula1": "ISNUMBER(H2)", "showErrorMessage": False})):
    rule = DataValidation(type=kind, allow_blank=extra.pop("allow_blank", True), **extra)
    rule.showInputMessage = "prompt" in extra
    rule.showErrorMessage = extra.get("showErrorMessage", True)
    dv.add_data_validation(rule)
    rule.add(ref)
save(wb, "tables-condfmts-validations")

# ---- Charts, pictures and notes --------------------------------------------------------------------
wb = Workbook()
ws = wb.active
ws.title = "Data"
ws.append(["Month", "East", "West", "Total"])
for r in range(1, 7):
    ws.append(["M%d" % r, r * 3 + 1, 20 - r * 2, "=B%d+C%d" % (r + 1, r + 1)])
cats = Reference(ws, min_col=1, min_row=2, max_row=7)
data = Reference(ws, min_col=2, max_col=3, min_row=1, max_row=7)
bar = BarChart()
bar.type = "col"
bar.title = "Columns"
bar.x_axis.title = "Month"
bar.y_axis.title = "Units"
bar.add_data(data, titles_from_data=True)
bar.set_categories(cats)
bar.series[0].graphicalProperties.solidFill = "FFC000"
ws.add_chart(bar, "F2")
line = LineChart()
line.title = "Lines"
line.add_data(data, titles_from_data=True)
line.set_categories(cats)
line.series[0].marker.symbol = "triangle"
line.series[1].smooth = True
ws.add_chart(line, "F18")
pie = PieChart()
pie.title = "Share"
pie.add_data(Reference(ws, min_col=4, min_row=1, max_row=7), titles_from_data=True)
pie.set_categories(cats)
ws.add_chart(pie, "N2")
scatter = ScatterChart()
scatter.title = "West by East"
scatter.style = 13
scatter.series.append(Series(Reference(ws, min_col=3, min_row=2, max_row=7),
                             Reference(ws, min_col=2, min_row=2, max_row=7), title="West"))
ws.add_chart(scatter, "N18")
area = AreaChart()
area.grouping = "stacked"
area.add_data(data, titles_from_data=True)
area.set_categories(cats)
charts = wb.create_sheet("Charts")
charts.add_chart(area, "A1")
stacked = BarChart()
stacked.type = "bar"
stacked.grouping = "percentStacked"
stacked.overlap = 100
stacked.add_data(data, titles_from_data=True)
stacked.set_categories(cats)
charts.add_chart(stacked, "J1")
chartsheet = wb.create_chartsheet("Chart Sheet")
sheet_chart = LineChart()
sheet_chart.add_data(data, titles_from_data=True)
chartsheet.add_chart(sheet_chart)

pictures = wb.create_sheet("Pictures")
pictures.add_image(Image(os.path.join(images, "picture.png")), "B2")
big = Image(os.path.join(images, "picture.jpg"))
big.width, big.height = 48, 32
pictures.add_image(big, "E2")
pictures["A1"] = "pictures"
pictures["A1"].comment = Comment("a note beside the pictures", "Morvaine Tests")
save(wb, "charts-pictures")
