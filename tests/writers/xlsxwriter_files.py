#!/usr/bin/python3
"""Workbooks written by XlsxWriter, one per group of features it offers.

  xlsxwriter_files.py OUTDIR IMAGEDIR
"""
import datetime
import os
import sys

import xlsxwriter

out, images = sys.argv[1], sys.argv[2]


def book(name):
    workbook = xlsxwriter.Workbook(os.path.join(out, name + ".xlsx"))
    # A fixed creation time keeps the files the same from one run to the next.
    workbook.set_properties({"title": "Morvaine " + name, "subject": "XlsxWriter workbook", "author": "Morvaine Tests",
                             "company": "Morvaine", "keywords": "writers, xlsxwriter", "comments": "made by make-corpus.sh",
                             "created": datetime.datetime(2024, 1, 1, 12, 0, 0)})
    return workbook


def table(sheet, rows, top=0, left=0):
    """A heading row over a small table of numbers; returns the last row."""
    sheet.write_row(top, left, ["Region", "Item", "Units", "Price"])
    regions = ["East", "West", "North", "South"]
    for r in range(1, rows + 1):
        sheet.write_row(top + r, left, [regions[r % 4], "Item %d" % r, (r * 7) % 23 + 1, r * 1.25])
    return top + rows


# ---- Cells, formats, formulas, names, merges, hyperlinks, notes, panes, page setup, protection ----
wb = book("cells-formulas")
wb.set_custom_property("Checked by", "Morvaine")
wb.set_custom_property("Revision", 7)
cells = wb.add_worksheet("Cells")
cells.set_column("A:A", 28)
cells.set_column("B:C", 14)
cells.set_column("F:F", 8, None, {"hidden": True})
cells.set_row(0, 30)
cells.set_tab_color("#FF9900")
formats = [
    {"bold": True, "font_size": 14},
    {"italic": True, "underline": 1, "font_color": "red"},
    {"font_name": "Courier New", "font_strikeout": True},
    {"num_format": "#,##0.00"},
    {"num_format": "0.00%"},
    {"num_format": '#,##0.00 "\u20ac";[Red]-#,##0.00 "\u20ac"'},
    {"num_format": "0.00E+00"},
    {"bg_color": "#FFFF00", "top": 5, "top_color": "#0000FF", "bottom": 6, "left": 3, "right": 1},
    {"align": "center", "valign": "vcenter", "text_wrap": True},
    {"rotation": 45, "indent": 2},
    {"pattern": 11, "fg_color": "#C0C0C0", "bg_color": "#00FF00"},
    {"font_script": 1, "shrink": True},
]
for i, spec in enumerate(formats):
    f = wb.add_format(spec)
    cells.write(i + 1, 0, "format %d" % i, f)
    cells.write_number(i + 1, 1, (i + 1) * -1234.5678, f)
cells.write_boolean("A15", True)
cells.write_boolean("B15", False)
cells.write_blank("C15", None, wb.add_format({"bg_color": "#DDEBF7"}))
cells.write_number("D15", 0.1 + 0.2)
cells.write_string("A16", "Unicode \u00e9\u00e8 \u03b1\u03b2 \u65e5\u672c\u8a9e")
cells.write_rich_string("A17", "rich ", wb.add_format({"bold": True}), "text", wb.add_format({"italic": True, "font_color": "green"}), " end")
date = wb.add_format({"num_format": "yyyy-mm-dd hh:mm"})
cells.write_datetime("A18", datetime.datetime(2024, 2, 29, 13, 45), date)
cells.write_datetime("B18", datetime.date(1900, 3, 1), wb.add_format({"num_format": "d mmm yyyy"}))
cells.write_datetime("C18", datetime.time(23, 59, 30), wb.add_format({"num_format": "hh:mm:ss"}))
# Merged areas: text, a number and an empty one.
merged = wb.add_format({"align": "center", "valign": "vcenter", "border": 1, "bg_color": "#FCE4D6"})
cells.merge_range("D2:F3", "merged text", merged)
cells.merge_range("D5:D8", 42, merged)
cells.merge_range("E10:G10", "", merged)
# Hyperlinks of each kind.
cells.write_url("A20", "https://example.com/report?id=7", string="web link", tip="opens the report")
cells.write_url("A21", "mailto:statements@example.com", string="mail link")
cells.write_url("A22", "internal:Formulas!B2", string="inside the workbook")
cells.write_url("A23", "external:..\\statements\\March.xlsx", string="another file")
cells.write_url("A24", "external:c:\\temp\\statement.xlsx#Sheet1!A1", string="a cell of another file")
# Notes: plain, visible, sized, another author, Unicode.
cells.write_comment("B2", "a plain note")
cells.write_comment("B3", "a visible note", {"visible": True, "author": "Reviewer"})
cells.write_comment("B4", "a wide note", {"x_scale": 2, "y_scale": 1.5, "color": "#CCFFCC"})
cells.write_comment("B5", "Unicode \u03b1\u03b2 \u65e5\u672c", {"font_name": "Arial", "font_size": 10})
cells.set_comments_author("Morvaine Tests")
cells.freeze_panes(1, 1)
# Page setup.
cells.set_landscape()
cells.set_paper(9)
cells.set_margins(left=0.5, right=0.5, top=0.75, bottom=0.75)
cells.set_header("&L&\"Arial,Bold\"Statements&CPage &P of &N&R&D", {"margin": 0.3})
cells.set_footer("&C&F &A")
cells.repeat_rows(0)
cells.repeat_columns("A:A")
cells.print_area("A1:G24")
cells.fit_to_pages(1, 0)
cells.set_h_pagebreaks([12])
cells.center_horizontally()
cells.hide_gridlines(0)
cells.set_zoom(90)
cells.protect("morvaine", {"format_columns": True, "sort": True, "autofilter": True})
cells.write("C20", "unlocked", wb.add_format({"locked": False}))
cells.write_formula("C21", "=B2*2", wb.add_format({"hidden": True}), -2469.1356)

formulas = wb.add_worksheet("Formulas")
table(formulas, 6)
formulas.write_formula("F2", "=SUM(C2:C7)", None, sum(((r * 7) % 23 + 1) for r in range(1, 7)))
formulas.write_formula("F3", "=AVERAGE($D$2:$D$7)", None, 4.375)
formulas.write_formula("F4", '=IF(C2>10,"many","few")', None, "few")
formulas.write_formula("F5", '=VLOOKUP("Item 3",B2:D7,2,FALSE)', None, 22)
formulas.write_formula("F6", "=Cells!B3+Rate", None, -2469.0)
formulas.write_formula("F7", "=ISERROR(1/0)", None, True)
formulas.write_formula("F8", "=1/0", None, "#DIV/0!")
formulas.write_formula("F9", '=CONCATENATE(A2," ",B2)', None, "West Item 1")
formulas.write_formula("F10", "=SUMPRODUCT((A2:A7=\"East\")*C2:C7)", None, 11)
formulas.write_formula("F11", "=Total*2")
formulas.write_formula("F12", "=_xlfn.STDEV.S(C2:C7)")
formulas.write_formula("F13", "=SUM(Formulas:Cells!A1)")
# Array formulas, over several cells and one, and a dynamic array.
formulas.write_array_formula("G2:G7", "{=C2:C7*D2:D7}")
formulas.write_array_formula("H2", "{=SUM(C2:C7*D2:D7)}", None, 150.0)
formulas.write_array_formula("H3:I4", "{=TRANSPOSE({1,2;3,4})}")
formulas.write_dynamic_array_formula("J2:J7", "=_xlfn._xlws.SORT(C2:C7)")
formulas.write("B1", "Item", wb.add_format({"bold": True}))
# Defined names: workbook and sheet level, a constant, a hidden one.
wb.define_name("Rate", "=0.25")
wb.define_name("Total", "=Formulas!$F$2")
wb.define_name("Units", "=Formulas!$C$2:$C$7")
wb.define_name("Formulas!Local", "=Formulas!$A$1:$D$7")
wb.define_name("_Hidden", "=Cells!$A$1")
formulas.set_selection("F2")
formulas.split_panes(30, 40)
wb.add_worksheet("Hidden").hide()
wb.close()

# ---- Tables with calculated columns and totals ----------------------------------------------------
wb = book("tables")
sales = wb.add_worksheet("Sales")
money = wb.add_format({"num_format": "#,##0.00"})
data = [["East", "Item %d" % r, (r * 7) % 23 + 1, r * 1.25] for r in range(1, 9)]
sales.add_table("A1:F10", {
    "name": "Sales", "data": data, "total_row": True, "style": "Table Style Medium 9",
    "columns": [
        {"header": "Region", "total_string": "Totals"},
        {"header": "Item"},
        {"header": "Units", "total_function": "sum"},
        {"header": "Price", "total_function": "average", "format": money},
        {"header": "Amount", "formula": "=[@Units]*[@Price]", "total_function": "sum", "format": money},
        {"header": "Share", "formula": "=[@Amount]/SUM([Amount])", "total_function": "max"},
    ]})
sales.write_formula("H2", "=SUM(Sales[Units])")
sales.write_formula("H3", "=Sales[[#Totals],[Amount]]")
sales.write_formula("H4", "=COUNTA(Sales[[#Data],[Region]:[Item]])")
sales.write_formula("H5", "=SUM(Sales[[#This Row],[Units]:[Price]])")
sales.write_formula("H6", "=ROWS(Sales[#All])")
# A table without a heading row or a filter button, and one with a space in its column names.
sales.add_table("J1:K4", {"header_row": False, "autofilter": False, "name": "Plain",
                          "data": [[1, 2], [3, 4], [5, 6], [7, 8]]})
sales.add_table("M1:O5", {"name": "Spaced", "style": "Table Style Light 11", "banded_columns": True,
                          "first_column": True,
                          "columns": [{"header": "Unit Price"}, {"header": "Count"},
                                      {"header": "Line Total", "formula": "=[@[Unit Price]]*[@Count]"}],
                          "data": [[2.5, 4], [1.25, 8], [10, 1], [0.5, 20]]})
wb.close()

# ---- Conditional formats and data validations -----------------------------------------------------
wb = book("condfmts-validations")
cf = wb.add_worksheet("Formats")
for r in range(20):
    cf.write_row(r, 0, [(r * 37) % 101 - 20, r * 1.5, "item %d" % (r % 7), (r * 13) % 17])
cf.write_datetime("E1", datetime.date(2024, 1, 5), wb.add_format({"num_format": "yyyy-mm-dd"}))
cf.write_formula("F1", "=1/0")
red = wb.add_format({"bg_color": "#FFC7CE", "font_color": "#9C0006"})
green = wb.add_format({"bg_color": "#C6EFCE", "font_color": "#006100"})
bold = wb.add_format({"bold": True, "border": 1})
cf.conditional_format("A1:A20", {"type": "cell", "criteria": "between", "minimum": 0, "maximum": 30, "format": green})
cf.conditional_format("A1:A20", {"type": "cell", "criteria": ">", "value": 60, "format": red, "stop_if_true": True})
cf.conditional_format("C1:C20", {"type": "text", "criteria": "containing", "value": "item 3", "format": bold})
cf.conditional_format("C1:C20", {"type": "text", "criteria": "begins with", "value": "item 1", "format": green})
cf.conditional_format("E1:E5", {"type": "time_period", "criteria": "last 7 days", "format": red})
cf.conditional_format("B1:B20", {"type": "top", "value": 3, "format": green})
cf.conditional_format("B1:B20", {"type": "bottom", "value": 10, "criteria": "%", "format": red})
cf.conditional_format("D1:D20", {"type": "average", "criteria": "above", "format": bold})
cf.conditional_format("D1:D20", {"type": "duplicate", "format": red})
cf.conditional_format("G1:G20", {"type": "blanks", "format": green})
cf.conditional_format("F1:F3", {"type": "errors", "format": red})
cf.conditional_format("A1:D1", {"type": "formula", "criteria": "=$A$1>$D$1", "format": bold})
cf.conditional_format("H1:H20", {"type": "unique", "format": green})
for r in range(20):
    cf.write_row(r, 9, [r, r * r, 20 - r, r % 5])
cf.conditional_format("J1:J20", {"type": "2_color_scale", "min_color": "#FFFFFF", "max_color": "#63BE7B"})
cf.conditional_format("K1:K20", {"type": "3_color_scale", "mid_type": "percentile", "mid_value": 50})
cf.conditional_format("L1:L20", {"type": "data_bar", "bar_color": "#638EC6"})
cf.conditional_format("L1:L20", {"type": "data_bar", "bar_solid": True, "bar_negative_color": "#FF0000",
                                 "bar_direction": "right", "data_bar_2010": True})
cf.conditional_format("M1:M20", {"type": "icon_set", "icon_style": "3_traffic_lights"})
cf.conditional_format("M1:M20", {"type": "icon_set", "icon_style": "5_arrows", "reverse_icons": True,
                                 "icons_only": True})
cf.conditional_format("N1:N20", {"type": "no_errors", "format": green, "multi_range": "N1:N20 P1:P5"})

dv = wb.add_worksheet("Validations")
lists = wb.add_worksheet("Lists")
lists.write_column("A1", ["Open", "Pending", "Closed"])
dv.write_row("A1", ["whole", "decimal", "list", "other sheet", "date", "time", "length", "custom", "any"])
dv.data_validation("A2:A10", {"validate": "integer", "criteria": "between", "minimum": 1, "maximum": 100,
                              "input_title": "Whole number", "input_message": "1 to 100",
                              "error_title": "Out of range", "error_message": "Enter 1 to 100", "error_type": "stop"})
dv.data_validation("B2:B10", {"validate": "decimal", "criteria": ">", "value": 0.5, "error_type": "warning"})
dv.data_validation("C2:C10", {"validate": "list", "source": ["Yes", "No", "Maybe"], "dropdown": True})
dv.data_validation("D2:D10", {"validate": "list", "source": "=Lists!$A$1:$A$3", "error_type": "information"})
dv.data_validation("E2:E10", {"validate": "date", "criteria": "between", "minimum": datetime.date(2024, 1, 1),
                              "maximum": datetime.date(2024, 12, 31)})
dv.data_validation("F2:F10", {"validate": "time", "criteria": "<", "value": datetime.time(18, 0)})
dv.data_validation("G2:G10", {"validate": "length", "criteria": "<=", "value": 10, "ignore_blank": False})
dv.data_validation("H2:H10", {"validate": "custom", "value": "=ISNUMBER(H2)", "show_error": False})
dv.data_validation("I2:I10", {"validate": "any", "input_title": "Note", "input_message": "anything goes"})
dv.data_validation("J2", {"validate": "list", "source": "=$A$1:$C$1"})
wb.close()

# ---- Charts, pictures and a text box --------------------------------------------------------------
wb = book("charts-pictures")
sheet = wb.add_worksheet("Data")
sheet.write_row("A1", ["Month", "East", "West", "Total"])
for r in range(1, 7):
    sheet.write_row(r, 0, ["M%d" % r, r * 3 + 1, 20 - r * 2, None])
    sheet.write_formula(r, 3, "=B%d+C%d" % (r + 1, r + 1), None, r * 3 + 1 + 20 - r * 2)


def series(chart, col, **extra):
    chart.add_series(dict({"name": ["Data", 0, col], "categories": ["Data", 1, 0, 6, 0],
                           "values": ["Data", 1, col, 6, col]}, **extra))


column = wb.add_chart({"type": "column"})
series(column, 1, fill={"color": "yellow"}, border={"color": "black"})
series(column, 2, data_labels={"value": True})
column.set_title({"name": "Columns"})
column.set_x_axis({"name": "Month"})
column.set_y_axis({"name": "Units", "major_gridlines": {"visible": True, "line": {"color": "#D9D9D9"}}})
column.set_legend({"position": "bottom"})
sheet.insert_chart("F2", column)
line = wb.add_chart({"type": "line"})
series(line, 1, marker={"type": "diamond"}, trendline={"type": "linear"})
series(line, 2, line={"dash_type": "dash", "color": "red"}, y2_axis=True)
line.set_title({"name": "Lines on two axes"})
sheet.insert_chart("F18", line, {"x_scale": 1.2, "y_scale": 0.8})
pie = wb.add_chart({"type": "pie"})
series(pie, 3, points=[{"fill": {"color": "#FF0000"}}, {"fill": {"color": "#00B050"}}])
pie.set_title({"name": "Share"})
sheet.insert_chart("N2", pie)
scatter = wb.add_chart({"type": "scatter", "subtype": "smooth_with_markers"})
scatter.add_series({"categories": "=Data!$B$2:$B$7", "values": "=Data!$C$2:$C$7", "name": "West by East"})
sheet.insert_chart("N18", scatter)
bar = wb.add_chart({"type": "bar", "subtype": "stacked"})
series(bar, 1)
series(bar, 2)
area = wb.add_chart({"type": "area"})
series(area, 3, pattern={"pattern": "percent_20", "fg_color": "navy", "bg_color": "white"})
doughnut = wb.add_chart({"type": "doughnut"})
series(doughnut, 1)
radar = wb.add_chart({"type": "radar", "subtype": "filled"})
series(radar, 2)
charts = wb.add_worksheet("Charts")
charts.insert_chart("A1", bar)
charts.insert_chart("I1", area)
charts.insert_chart("A17", doughnut)
charts.insert_chart("I17", radar)
# A column chart with a line over it, on a chart sheet of its own.
combined = wb.add_chart({"type": "column"})
series(combined, 1)
over = wb.add_chart({"type": "line"})
series(over, 3)
combined.combine(over)
combined.set_title({"name": "Combined"})
chartsheet = wb.add_chartsheet("Chart Sheet")
chartsheet.set_chart(combined)

pictures = wb.add_worksheet("Pictures")
pictures.insert_image("B2", os.path.join(images, "picture.png"))
pictures.insert_image("E2", os.path.join(images, "picture.jpg"), {"x_scale": 2, "y_scale": 2, "x_offset": 5, "y_offset": 3})
pictures.insert_image("B10", os.path.join(images, "picture.bmp"), {"url": "https://example.com/picture"})
pictures.insert_image("E10", os.path.join(images, "picture.gif"), {"object_position": 3, "description": "a GIF picture"})
pictures.insert_textbox("H2", "a text box\nover two lines", {"width": 200, "height": 60, "fill": {"color": "#DDEBF7"},
                                                              "font": {"bold": True, "color": "red"}})
pictures.write_comment("A1", "a note beside the pictures")
wb.close()

# ---- Merged areas and hyperlinks past the last row and column of an XLS sheet ---------------------
wb = book("beyond-xls-grid")
grid = wb.add_worksheet("Grid")
grid.write("A1", "merged areas and hyperlinks past the XLS grid")
centred = wb.add_format({"align": "center"})
grid.merge_range("B3:D4", "inside", centred)
grid.merge_range("IU10:IX11", "across the last column", centred)
grid.merge_range("C65535:D65538", "across the last row", centred)
grid.merge_range("JA5:JB6", "past the last column", centred)
grid.merge_range("A70001:B70002", "past the last row", centred)
grid.write_url("B6", "https://example.com/inside", string="inside")
grid.write_url("IW20", "https://example.com/past-column", string="past the last column")
grid.write_url("A70010", "https://example.com/past-row", string="past the last row")
wb.close()
