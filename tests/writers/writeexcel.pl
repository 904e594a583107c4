#!/usr/bin/perl
# Workbooks written by Spreadsheet::WriteExcel, one per group of features it offers.
#   writeexcel.pl OUTDIR IMAGEDIR
# IMAGEDIR holds picture.png, picture.jpg and picture.bmp (make-corpus.sh makes them).
use strict;
use warnings;
use utf8;
use Spreadsheet::WriteExcel;

my ($out, $images) = @ARGV;
die "usage: writeexcel.pl OUTDIR IMAGEDIR\n" unless defined $images;

sub book {
    my ($name) = @_;
    my $book = Spreadsheet::WriteExcel->new("$out/$name.xls") or die "$name: $!\n";
    return $book;
}

# A small table of numbers under a heading row, used by several workbooks.
sub table {
    my ($sheet, $rows) = @_;
    $sheet->write_row(0, 0, ['Region', 'Item', 'Units', 'Price']);
    my @regions = ('East', 'West', 'North', 'South');
    for my $r (1 .. $rows) {
        $sheet->write_row($r, 0, [$regions[$r % 4], "Item $r", ($r * 7) % 23 + 1, $r * 1.25]);
    }
}

# Column widths, row heights (hidden ones too) and cell formats of many kinds.
{
    my $book = book('cells-formats');
    my $sheet = $book->add_worksheet('Formats');
    $sheet->set_column('A:A', 30);
    $sheet->set_column('B:C', 14);
    $sheet->set_column('E:E', 8, undef, 1);
    $sheet->set_row(0, 30);
    $sheet->set_row(5, 6);
    $sheet->set_row(7, undef, undef, 1);
    my @formats = (
        [{bold => 1, size => 14}, 'bold 14'],
        [{italic => 1, underline => 1, color => 'red'}, 'italic underlined red'],
        [{font => 'Courier New', font_strikeout => 1}, 'Courier struck'],
        [{num_format => '#,##0.00'}, 1234.5],
        [{num_format => '0.00%'}, 0.125],
        [{num_format => '$#,##0.00;[Red]-$#,##0.00'}, -42.5],
        [{num_format => '0.00E+00'}, 123456789],
        [{num_format => '# ?/?'}, 0.75],
        [{bg_color => 'yellow', pattern => 1, border => 2, border_color => 'blue'}, 'filled and bordered'],
        [{align => 'center', valign => 'vcenter', text_wrap => 1}, "wrapped\ntext"],
        [{rotation => 45}, 'rotated'],
        [{indent => 2}, 'indented'],
        [{align => 'right', shrink => 1}, 'shrunk to fit'],
        [{num_format => '@'}, '00123'],
        [{diag_type => 3, diag_border => 1}, 'diagonal'],
    );
    my $row = 1;
    for my $f (@formats) {
        $sheet->write($row, 0, $f->[1], $book->add_format(%{$f->[0]}));
        $sheet->write_number($row, 1, $row * 3.5);
        $row++;
    }
    $sheet->write_blank($row, 0, $book->add_format(bg_color => 'green', pattern => 1));
    $sheet->write_string($row + 1, 0, 'text that looks like 12');
    $sheet->write_number($row + 2, 0, 0.1 + 0.2);
    $sheet->write_boolean($row + 3, 0, 1) if $sheet->can('write_boolean');
    $sheet->set_tab_color('orange');
    $sheet->set_zoom(85);
    $sheet->hide_gridlines(2);
    my $other = $book->add_worksheet('Hidden');
    $other->write('A1', 'a hidden sheet');
    $other->hide();
    $book->close();
}

# Dates and times in the 1900 and the 1904 date systems.
for my $system (1900, 1904) {
    my $book = book("dates-$system");
    $book->set_1904() if $system == 1904;
    my $sheet = $book->add_worksheet();
    $sheet->set_column('A:B', 22);
    my @cells = (
        ['2024-02-29T', 'yyyy-mm-dd'],
        ['1900-03-01T', 'd mmmm yyyy'],
        ['2000-01-01T12:30:15', 'dd/mm/yyyy hh:mm:ss'],
        ['T17:45:00.500', 'hh:mm:ss.000'],
        ['2010-12-31T23:59:59', 'ddd, mmm d yyyy h:mm AM/PM'],
        ['1999-07-04T', '[$-409]mmmm d, yyyy;@'],
    );
    my $row = 0;
    for my $c (@cells) {
        $sheet->write_string($row, 0, $c->[0]);
        $sheet->write_date_time($row, 1, $c->[0], $book->add_format(num_format => $c->[1]));
        $row++;
    }
    $sheet->write_formula($row, 1, '=B1+30', $book->add_format(num_format => 'yyyy-mm-dd'));
    $book->close();
}

# Formulas: references of every kind, other sheets, functions, and repeated ones.
{
    my $book = book('formulas');
    my $data = $book->add_worksheet('Data');
    my $calc = $book->add_worksheet('Calc sheet');
    for my $r (0 .. 9) {
        $data->write_number($r, 0, $r + 1);
        $data->write_number($r, 1, ($r + 1) * ($r + 1));
        $data->write_string($r, 2, "name $r");
    }
    my @formulas = (
        '=Data!A1*2',
        '=$A$1+Data!$B$2-Data!A$3',
        '=SUM(Data!A1:A10)/COUNT(Data!A1:A10)',
        '=IF(Data!A2>1,"big","small")',
        '=CONCATENATE(Data!C1," & ",Data!C2)',
        '=VLOOKUP(4,Data!A1:C10,3,FALSE)',
        '=ROUND(PI()*2,3)',
        '=DATE(2024,1,31)+1',
        '=ISERROR(1/0)',
        '=AND(TRUE,NOT(FALSE))',
        '=2^3-B1*-1',
        '=SUMPRODUCT(Data!A1:A10,Data!B1:B10)',
        '=INDEX(Data!A1:B10,3,2)',
        '=COUNTIF(Data!B1:B10,">10")',
        '=NA()',
        '=TEXT(1234.5,"#,##0.0")',
        '=\'Calc sheet\'!A1+1',
    );
    my $row = 0;
    for my $f (@formulas) {
        $calc->write_formula($row, 0, $f);
        $calc->write_string($row, 1, $f);
        $row++;
    }
    my $stored = $calc->store_formula('=Data!A1*3');
    for my $r (1 .. 5) {
        $calc->repeat_formula($row + $r, 0, $stored, undef, 'A1', 'A' . $r);
    }
    $book->close();
}

# Defined names: workbook and sheet names, a print area, print titles and a constant.
{
    my $book = book('names');
    my $first = $book->add_worksheet('First');
    my $second = $book->add_worksheet('Second');
    table($first, 8);
    table($second, 4);
    $book->define_name('Units', '=First!$C$2:$C$9');
    $book->define_name('Rate', '=0.175');
    $book->define_name('Second!Local', '=Second!$A$1:$B$2');
    $book->define_name('Total', '=SUM(First!$C$2:$C$9)');
    $first->write_formula('F1', '=SUM(Units)*Rate');
    $first->write_formula('F2', '=Total');
    $first->print_area('A1:D9');
    $first->repeat_rows(0);
    $second->repeat_columns('A:B');
    $book->close();
}

# Merged areas: text, numbers and formats across rows and columns.
{
    my $book = book('merges');
    my $sheet = $book->add_worksheet();
    $sheet->set_column('B:D', 12);
    my $centre = $book->add_format(align => 'center', valign => 'vcenter', border => 1, bold => 1);
    $sheet->merge_range('B2:D2', 'Across three columns', $centre);
    $sheet->merge_range('B4:B7', 'Down', $centre);
    $sheet->merge_range('C4:D7', 12345.678, $book->add_format(num_format => '0.0', border => 6));
    $sheet->merge_range('F2:H3', 'unicode \x{263a} merge', $book->add_format(align => 'center', text_wrap => 1));
    $book->close();
}

# Cell notes: author, visible and hidden, resized, in Unicode, on two sheets.
{
    my $book = book('notes');
    my $sheet = $book->add_worksheet();
    my $second = $book->add_worksheet('More notes');
    $sheet->write('B2', 'note');
    $sheet->write_comment('B2', 'A plain note.');
    $sheet->write_comment('B4', 'Visible, by an author', visible => 1, author => 'Morvaine Tests');
    $sheet->write_comment('D2', "Two lines\nof text", x_scale => 2, y_scale => 0.8);
    $sheet->write_comment('D6', "Unicode: \x{20ac} \x{3b1}\x{3b2}\x{3b3} \x{65e5}\x{672c}");
    $sheet->write_comment('F8', 'Coloured', color => 'green', start_cell => 'H2');
    $second->write_comment('A1', 'On the second sheet');
    $second->show_comments();
    $book->close();
}

# Pictures: PNG, JPEG and BMP, scaled and offset, on two sheets.
{
    my $book = book('pictures');
    my $sheet = $book->add_worksheet();
    my $second = $book->add_worksheet();
    $sheet->write('A1', 'pictures');
    $sheet->insert_image('B2', "$images/picture.png");
    $sheet->insert_image('E2', "$images/picture.jpg", 10, 5, 2, 1.5);
    $sheet->insert_image('B12', "$images/picture.bmp");
    $second->insert_image('C3', "$images/picture.png", 0, 0, 0.5, 0.5);
    $book->close();
}

# Charts of every kind the writer offers: embedded ones and a chart sheet.
{
    my $book = book('charts');
    my $sheet = $book->add_worksheet('Data');
    $sheet->write_row(0, 0, ['Cat', 'One', 'Two', 'Low', 'Close']);
    for my $r (1 .. 6) {
        $sheet->write_row($r, 0, ["c$r", $r * 2, 10 - $r, $r, $r + 1.5]);
    }
    my $row = 8;
    for my $type ('column', 'bar', 'line', 'area', 'pie', 'scatter') {
        my $chart = $book->add_chart(type => $type, embedded => 1);
        $chart->add_series(categories => '=Data!$A$2:$A$7', values => '=Data!$B$2:$B$7', name => 'One');
        $chart->add_series(categories => '=Data!$A$2:$A$7', values => '=Data!$C$2:$C$7', name => 'Two')
            unless $type eq 'pie';
        $chart->set_title(name => "A $type chart");
        $chart->set_x_axis(name => 'Categories') unless $type eq 'pie';
        $sheet->insert_chart("A$row", $chart);
        $row += 16;
    }
    my $sheetChart = $book->add_chart(type => 'line', name => 'Chart sheet');
    $sheetChart->add_series(values => '=Data!$D$2:$D$7', name => 'Low');
    $sheetChart->add_series(values => '=Data!$E$2:$E$7', name => 'Close');
    $book->close();
}

# Data validations of every kind, with prompts and error messages.
{
    my $book = book('validations');
    my $sheet = $book->add_worksheet();
    $sheet->write_col(0, 5, ['apple', 'pear', 'plum']);
    my @rules = (
        {validate => 'integer', criteria => 'between', minimum => 1, maximum => 10,
         input_title => 'Whole number', input_message => 'From 1 to 10'},
        {validate => 'integer', criteria => 'not between', minimum => '=F1', maximum => '=F2'},
        {validate => 'decimal', criteria => '>', value => 0.5, error_title => 'Too small',
         error_message => 'More than 0.5', error_type => 'warning'},
        {validate => 'list', source => ['open', 'high', 'close']},
        {validate => 'list', source => '=$F$1:$F$3', dropdown => 0},
        {validate => 'date', criteria => 'between', minimum => '2024-01-01T', maximum => '2024-12-31T'},
        {validate => 'time', criteria => '<', value => 'T12:00:00'},
        {validate => 'length', criteria => '<=', value => 5, error_type => 'information'},
        {validate => 'custom', value => '=ISNUMBER(A9)', ignore_blank => 0},
        {validate => 'any', input_title => 'Anything', input_message => 'Only a prompt'},
    );
    my $row = 0;
    for my $rule (@rules) {
        $sheet->write($row, 0, $rule->{validate});
        $sheet->data_validation($row, 1, $rule);
        $row++;
    }
    $sheet->data_validation('C1:D10', {validate => 'integer', criteria => '>=', value => 0});
    $book->close();
}

# Auto-filters with criteria of each kind the writer offers.
{
    my $book = book('filters');
    my @criteria = (undef, ['A', 'x eq East'], ['A', 'x eq East or x eq South'],
                    ['C', 'x > 5 and x < 20'], ['A', 'x == Blanks'], ['D', 'x >= 2.5']);
    my $n = 0;
    for my $c (@criteria) {
        my $sheet = $book->add_worksheet('Filter' . $n++);
        table($sheet, 12);
        $sheet->autofilter('A1:D13');
        $sheet->filter_column($c->[0], $c->[1]) if defined $c;
    }
    $book->close();
}

# Frozen and split panes, a selection and the first visible row.
{
    my $book = book('panes');
    my @panes = (['freeze_panes', 1, 0], ['freeze_panes', 0, 2], ['freeze_panes', 3, 1, 10, 4],
                 ['split_panes', 15, 8.43], ['split_panes', 30, 0]);
    my $n = 0;
    for my $p (@panes) {
        my ($how, @at) = @$p;
        my $sheet = $book->add_worksheet('Panes' . $n++);
        table($sheet, 30);
        $sheet->$how(@at);
    }
    my $sheet = $book->add_worksheet('Selected');
    table($sheet, 30);
    $sheet->set_selection('C3:D8');
    $sheet->set_first_row(10) if $sheet->can('set_first_row');
    $book->close();
}

# Outlines of rows and columns, collapsed and open, with the summary settings.
{
    my $book = book('outlines');
    my $sheet = $book->add_worksheet('Rows');
    table($sheet, 12);
    $sheet->set_row($_, undef, undef, 0, 1) for 1 .. 11;
    $sheet->set_row($_, undef, undef, 0, 2) for 2 .. 5;
    $sheet->write_formula('C13', '=SUBTOTAL(9,C2:C12)');
    my $cols = $book->add_worksheet('Columns');
    table($cols, 4);
    $cols->set_column('B:C', 10, undef, 0, 1);
    $cols->set_column('D:D', 10, undef, 1, 2);
    $cols->set_column('E:E', undef, undef, 0, 0, 1);
    my $collapsed = $book->add_worksheet('Collapsed');
    table($collapsed, 8);
    $collapsed->set_row($_, undef, undef, 1, 1) for 2 .. 7;
    $collapsed->set_row(8, undef, undef, 0, 0, 1);
    $collapsed->outline_settings(1, 0, 0, 1);
    $book->close();
}

# Sheet protection with and without a password, unlocked and hidden cells, a hidden sheet.
{
    my $book = book('protection');
    my $open = $book->add_worksheet('Unlocked cells');
    my $unlocked = $book->add_format(locked => 0);
    my $hidden = $book->add_format(hidden => 1);
    $open->write('A1', 'locked');
    $open->write('A2', 'unlocked', $unlocked);
    $open->write_formula('A3', '=1+2', $hidden);
    $open->protect();
    my $password = $book->add_worksheet('Password');
    $password->write('A1', 'protected with a password');
    $password->protect('morvaine');
    my $veryHidden = $book->add_worksheet('Very hidden');
    $veryHidden->write('A1', 'x');
    $veryHidden->hide();
    $book->close();
}

# Document properties in ANSI and in Unicode.
{
    my $book = book('properties');
    $book->set_properties(
        title    => 'Properties of a workbook',
        subject  => 'Written by Spreadsheet::WriteExcel',
        author   => 'Morvaine Tests',
        manager  => 'The lead',
        company  => 'Morvaine',
        category => 'Fixtures',
        keywords => 'writer, corpus, properties',
        comments => "Unicode: \x{20ac}\x{3b1}\x{3b2}",
    );
    $book->add_worksheet()->write('A1', 'properties');
    $book->close();
}

# Hyperlinks: web, mail, internal, external files and a range.
{
    my $book = book('hyperlinks');
    my $sheet = $book->add_worksheet('Links');
    my $target = $book->add_worksheet('Target');
    $target->write('B3', 'target cell');
    $sheet->set_column('A:A', 40);
    $sheet->write_url('A1', 'http://www.example.com/');
    $sheet->write_url('A2', 'https://www.example.com/path?q=1#frag', 'Shown text');
    $sheet->write_url('A3', 'mailto:someone@example.com', 'Mail');
    $sheet->write_url('A4', 'internal:Target!B3', 'Inside the workbook');
    $sheet->write_url('A5', 'external:c:\temp\other.xls#Sheet1!A1', 'Another workbook');
    $sheet->write_url('A6', 'external:\\\\server\share\file.xls', 'A network file');
    $sheet->write_url('A7', 'ftp://ftp.example.com/file.txt');
    $sheet->write_url_range('A8:B9', 'http://www.example.org/range');
    $book->close();
}

# Page setup: headers and footers (empty ones too), margins, orientation, breaks and fitting.
{
    my $book = book('page-setup');
    my $sheet = $book->add_worksheet('Setup');
    table($sheet, 40);
    $sheet->set_landscape();
    $sheet->set_paper(9);
    $sheet->set_header('&LLeft&CPage &P of &N&R&D', 0.4);
    $sheet->set_footer('&C&"Arial,Bold"&F', 0.35);
    $sheet->set_margins_LR(0.5);
    $sheet->set_margin_top(1.2);
    $sheet->center_horizontally();
    $sheet->set_h_pagebreaks(20, 30);
    $sheet->set_v_pagebreaks(2);
    $sheet->print_row_col_headers();
    $sheet->hide_gridlines(0);
    my $fit = $book->add_worksheet('Fit');
    table($fit, 10);
    $fit->fit_to_pages(1, 0);
    $fit->set_header('');
    $fit->set_footer('');
    $book->close();
}

# The code pages the writer offers (ANSI and Macintosh) with text in UTF-8 and UTF-16.
for my $page ([1, 'ansi'], [2, 'mac']) {
    my $book = book("codepage-$page->[1]");
    $book->set_codepage($page->[0]);
    my $sheet = $book->add_worksheet("Sheet \x{e9}\x{e8}");
    $sheet->write('A1', "Caf\x{e9} cr\x{e8}me br\x{fb}l\x{e9}e");
    $sheet->write('A2', "\x{20ac}100 \x{a3}50 \x{a5}30");
    $sheet->write('A3', "Greek \x{3b1}\x{3b2}\x{3b3} Cyrillic \x{434}\x{430}");
    $sheet->write_utf16be_string('A4', pack('n*', 0x65e5, 0x672c, 0x8a9e));
    $sheet->write_utf16le_string('A5', pack('v*', 0x05e9, 0x05dc, 0x05d5, 0x05dd));
    $sheet->write('A6', 'plain ASCII');
    $book->close();
}
