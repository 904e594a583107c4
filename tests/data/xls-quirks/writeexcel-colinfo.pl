# Spreadsheet::WriteExcel (Debian libspreadsheet-writeexcel-perl) workbook whose columns have
# widths, a format and a hidden column: it writes its COLINFO records with 11 bytes.
use strict;
use warnings;
use Spreadsheet::WriteExcel;

my $out = shift // 'writeexcel-colinfo.xls';
my $workbook = Spreadsheet::WriteExcel->new($out) or die "cannot write $out";
my $sheet = $workbook->add_worksheet('Widths');
my $bold = $workbook->add_format(bold => 1);
$sheet->set_column('A:A', 20);
$sheet->set_column('B:C', 12, $bold);
$sheet->set_column('E:E', undef, undef, 1);
$sheet->write('A1', 'Name', $bold);
$sheet->write('B1', 42);
$sheet->write('C1', 1.5);
$sheet->write_formula('D1', '=B1*C1');
$workbook->close;
