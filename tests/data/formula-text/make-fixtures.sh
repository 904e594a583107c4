#!/bin/sh
# Makes the workbooks of this folder with the writers that make them (Debian packages
# python3-xlsxwriter and libreoffice-calc):
#   sh tests/data/formula-text/make-fixtures.sh [OUTDIR]
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "${1:-$here}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$out" <<'PY'
import sys, xlsxwriter
out = sys.argv[1]

# A table's calculated columns written with "[@N]" and "[@[Unit Price]]": XlsxWriter turns "@"
# into "[#This Row]," and leaves the column as written. Beside it, references in other forms
# the formula grammar allows, passed through as given.
wb = xlsxwriter.Workbook(out + "/xlsxwriter-table-columns.xlsx")
ws = wb.add_worksheet("Data")
ws.add_table("A1:D4", {"name": "Table1", "data": [[1, 10], [2, 20], [3, 30]], "columns": [
    {"header": "N"}, {"header": "Unit Price"},
    {"header": "Twice", "formula": "[@N]*2"},
    {"header": "Total", "formula": "Table1[@N]*[@Unit Price]"}]})
ws.write_formula("F2", "=SUM(Table1[[#Data],N:[Unit Price]])", None, 66)
ws.write_formula("F3", "=Table1[ [#This Row], [N] ]+0", None, 2)
ws.write_formula("F4", "=COUNTA(Table1[[#Headers],[N]:[Unit Price]])", None, 2)
ws.write_formula("F5", "=SUM(Table1[N:Twice])", None, 18)
wb.close()

# Column names that hold ":" in their own brackets, as the spreadsheet application writes them:
# XlsxWriter passes the formulas through as given ("[@[Q1: Sales]]" in a calculated column
# becomes "[[#This Row],[Q1: Sales]]").
wb = xlsxwriter.Workbook(out + "/xlsxwriter-table-punctuation.xlsx")
ws = wb.add_worksheet("Data")
ws.add_table("A1:D4", {"name": "Table1", "data": [["x", 1, 10], ["y", 2, 20], ["z", 3, 30]], "columns": [
    {"header": "Item"}, {"header": "Q1: Sales"}, {"header": "a:b"},
    {"header": "Twice", "formula": "[@[Q1: Sales]]*2"}]})
ws.write_formula("F2", "=SUM(Table1[[Q1: Sales]])", None, 6)
ws.write_formula("F3", "=SUM(Table1[[a:b]])", None, 60)
ws.write_formula("F4", "=SUM(Table1[[Q1: Sales]:[a:b]])", None, 66)
ws.write_formula("F5", "=COUNTA(Table1[[#Headers],[a:b]])", None, 1)
wb.define_name("Sales", "=Table1[[Q1: Sales]]")
wb.close()

# A formula whose array constant is not closed, passed through as given.
wb = xlsxwriter.Workbook(out + "/xlsxwriter-unclosed-array.xlsx")
ws = wb.add_worksheet("Sums")
ws.write_number("A1", 5)
ws.write_formula("B1", "=SUM({1,2;3,4", None, 10)
ws.write_formula("B2", "=A1*2", None, 10)
wb.close()
PY

# LibreOffice's XLSX save keeps its union operator "~", also as a function's argument.
cp "$here/libreoffice-union.fods" "$work/"
soffice --headless --convert-to xlsx --outdir "$work" "$work/libreoffice-union.fods" >/dev/null 2>&1
cp "$work/libreoffice-union.xlsx" "$out/"
