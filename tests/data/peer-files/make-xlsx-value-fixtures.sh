#!/bin/sh
# Writes the fixtures of values as XlsxWriter (python3-xlsxwriter), openpyxl (python3-openpyxl)
# and Excel::Writer::XLSX (libexcel-writer-xlsx-perl) write them, each in a form the library once
# refused or misread:
#   openpyxl-formulas.xlsx                  <v></v> after every formula
#   xlsxwriter-empty-results.xlsx           a formula given an empty result, written <v></v>, and
#                                           -DBL_MAX as "-1.797693134862316E+308"
#   excel-writer-xlsx-array-formula.xlsx    an array formula with <v></v>
#   excel-writer-xlsx-largest-numbers.xlsx  -DBL_MAX and DBL_MAX as Perl prints them
#                                           ("-1.79769313486232e+308")
#   excel-writer-xlsx-colour-names.xlsx     shapes whose fills and lines are colour names
#                                           (<a:srgbClr val="yellow"/>), one of them no colour
#
#   sh tests/data/peer-files/make-xlsx-value-fixtures.sh tests/data/peer-files
set -e
out=${1:-.}

/usr/bin/python3 - "$out" <<'PY'
import sys, openpyxl, xlsxwriter
out = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Formulas"
ws["A1"] = 2
ws["A2"] = 3
ws["B1"] = "=SUM(A1:A2)"
ws["B2"] = "=A1>1"
ws["B3"] = '=CONCATENATE("a","b")'
wb.save(out + "/openpyxl-formulas.xlsx")

wb = xlsxwriter.Workbook(out + "/xlsxwriter-empty-results.xlsx")
ws = wb.add_worksheet("Values")
ws.write_number("A1", 2)
ws.write_formula("B1", "=A1*2", None, "")
ws.write_number("C1", -1.7976931348623157e308)
wb.close()
PY

OUT="$out" perl -MExcel::Writer::XLSX -e '
my $out = $ENV{OUT};
my $wb = Excel::Writer::XLSX->new("$out/excel-writer-xlsx-array-formula.xlsx");
my $ws = $wb->add_worksheet("Array");
$ws->write(0, 0, 1);
$ws->write(1, 0, 2);
$ws->write_array_formula("B1:B2", "{=A1:A2*2}");
$wb->close;

$wb = Excel::Writer::XLSX->new("$out/excel-writer-xlsx-largest-numbers.xlsx");
$ws = $wb->add_worksheet("Numbers");
$ws->write_number(0, 0, -1.7976931348623157e308);
$ws->write_number(1, 0, 1.7976931348623157e308);
$wb->close;

$wb = Excel::Writer::XLSX->new("$out/excel-writer-xlsx-colour-names.xlsx");
$ws = $wb->add_worksheet("Shapes");
$ws->write(0, 0, "shapes");
$ws->insert_shape("B2", $wb->add_shape(type => "rect", fill => "yellow", line => "DarkRed", text => "named"));
$ws->insert_shape("B12", $wb->add_shape(type => "ellipse", fill => "sunshine", text => "unknown"));
$wb->close;
'
