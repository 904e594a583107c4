#!/usr/bin/perl
# Workbooks written by Excel::Writer::XLSX, one per group of features it offers.
#   perl excel-writer-xlsx.pl OUTDIR IMAGEDIR
use strict;
use warnings;
use utf8;
use POSIX qw(DBL_MAX DBL_MIN);
use Excel::Writer::XLSX;

my ($out, $images) = @ARGV;

sub book {
    my ($name) = @_;
    my $workbook = Excel::Writer::XLSX->new("$out/$name.xlsx") or die "$name: $!";
    # A fixed creation time keeps the files the same from one run to the next.
    $workbook->set_properties(title => "Morvaine $name", author => 'Morvaine Tests', company => 'Morvaine',
                              keywords => 'writers, Excel::Writer::XLSX', created => [0, 0, 12, 1, 0, 124]);
    return $workbook;
}

# A heading row over a small table of numbers.
sub table {
    my ($sheet, $rows) = @_;
    $sheet->write_row(0, 0, ['Region', 'Item', 'Units', 'Price']);
    my @regions = ('East', 'West', 'North', 'South');
    $sheet->write_row($_, 0, [$regions[$_ % 4], "Item $_", ($_ * 7) % 23 + 1, $_ * 1.25]) for 1 .. $rows;
}

# ---- Cells, formats, formulas, names, merges, hyperlinks, notes, panes, page setup, protection ----
{
    my $wb = book('cells-formulas');
    my $cells = $wb->add_worksheet('Cells');
    $cells->set_column('A:A', 28);
    $cells->set_column('B:C', 14);
    $cells->set_column('F:F', 8, undef, 1);
    $cells->set_row(0, 30);
    $cells->set_tab_color('orange');
    my @formats = (
        {bold => 1, size => 14},
        {italic => 1, underline => 2, color => 'red'},
        {font => 'Courier New', font_strikeout => 1},
        {num_format => '#,##0.00'},
        {num_format => '0.00%'},
        {num_format => "#,##0.00 \"\x{20ac}\";[Red]-#,##0.00 \"\x{20ac}\""},
        {num_format => 0x0b},
        {bg_color => 'yellow', top => 5, top_color => 'blue', bottom => 6, left => 3, right => 1},
        {align => 'center', valign => 'vcenter', text_wrap => 1},
        {rotation => 90, indent => 1, align => 'left'},
        {pattern => 6, fg_color => 'silver', bg_color => 'lime'},
        {font_script => 2, shrink => 1, color => 'purple'},
    );
    for my $i (0 .. $#formats) {
        my $f = $wb->add_format(%{$formats[$i]});
        $cells->write($i + 1, 0, "format $i", $f);
        $cells->write_number($i + 1, 1, ($i + 1) * -1234.5678, $f);
    }
    $cells->write_boolean('A15', 1);
    $cells->write_boolean('B15', 0);
    $cells->write_blank('C15', $wb->add_format(bg_color => 'cyan'));
    $cells->write_string('A16', "Unicode \x{e9}\x{e8} \x{3b1}\x{3b2} \x{65e5}\x{672c}\x{8a9e}");
    $cells->write_rich_string('A17', 'rich ', $wb->add_format(bold => 1), 'text', $wb->add_format(italic => 1), ' end');
    $cells->write_date_time('A18', '2024-02-29T13:45:00', $wb->add_format(num_format => 'yyyy-mm-dd hh:mm'));
    $cells->write_date_time('B18', 'T23:59:30', $wb->add_format(num_format => 'hh:mm:ss'));
    my $merged = $wb->add_format(align => 'center', valign => 'vcenter', border => 1, bg_color => '#FCE4D6');
    $cells->merge_range('D2:F3', 'merged text', $merged);
    $cells->merge_range_type('number', 'D5:D8', 42, $merged);
    $cells->merge_range('E10:G10', '', $merged);
    $cells->write_url('A20', 'https://example.com/report?id=7', undef, 'web link', 'opens the report');
    $cells->write_url('A21', 'mailto:statements@example.com', undef, 'mail link');
    $cells->write_url('A22', 'internal:Formulas!B2', undef, 'inside the workbook');
    $cells->write_url('A23', 'external:..\\statements\\March.xlsx', undef, 'another file');
    $cells->write_comment('B2', 'a plain note');
    $cells->write_comment('B3', 'a visible note', visible => 1, author => 'Reviewer');
    $cells->write_comment('B4', 'a wide note', x_scale => 2, color => 'green');
    $cells->write_comment('B5', "Unicode \x{3b1}\x{3b2}");
    $cells->freeze_panes(1, 0);
    $cells->set_landscape();
    $cells->set_paper(9);
    $cells->set_margins_LR(0.5);
    $cells->set_header('&L&"Arial,Bold"Statements&CPage &P of &N&R&D');
    $cells->set_footer('&C&F &A');
    $cells->repeat_rows(0);
    $cells->print_area('A1:G24');
    $cells->fit_to_pages(1, 0);
    $cells->set_v_pagebreaks(3);
    $cells->set_zoom(90);
    $cells->protect('morvaine', {select_locked_cells => 0, insert_rows => 1});
    $cells->write('C20', 'unlocked', $wb->add_format(locked => 0));

    my $formulas = $wb->add_worksheet('Formulas');
    table($formulas, 6);
    $formulas->write_formula('F2', '=SUM(C2:C7)', undef, 99);
    $formulas->write_formula('F3', '=AVERAGE($D$2:$D$7)');
    $formulas->write_formula('F4', '=IF(C2>10,"many","few")', undef, 'few');
    $formulas->write_formula('F5', '=VLOOKUP("Item 3",B2:D7,2,FALSE)');
    $formulas->write_formula('F6', '=Cells!B3+Rate');
    $formulas->write_formula('F7', '=ISNA(#N/A)', undef, 'TRUE');
    $formulas->write_formula('F8', '=COUNTIF(A2:A7,"East")+Total');
    $formulas->write_formula('F9', '=SUM(Formulas:Cells!A1)');
    $formulas->write_formula('F10', '=_xlfn.CONCAT(A2,B2)');
    # Array formulas: their cached values are left empty.
    $formulas->write_array_formula('G2:G7', '{=C2:C7*D2:D7}');
    $formulas->write_array_formula('H2', '{=SUM(C2:C7*D2:D7)}');
    $formulas->write_array_formula('H3:I4', '{=MMULT({1,2;3,4},{1;1})}');
    $wb->define_name('Rate', '=0.25');
    $wb->define_name('Total', '=Formulas!$F$2');
    $wb->define_name('Formulas!Local', '=Formulas!$A$1:$D$7');
    $wb->add_worksheet('Hidden')->hide();
    $wb->close();
}

# ---- Tables with calculated columns and totals ----------------------------------------------------
{
    my $wb = book('tables');
    my $sheet = $wb->add_worksheet('Sales');
    my @data = map { ['East', "Item $_", ($_ * 7) % 23 + 1, $_ * 1.25] } 1 .. 8;
    $sheet->add_table('A1:E10', {
        name => 'Sales', data => \@data, total_row => 1, style => 'Table Style Light 9',
        columns => [
            {header => 'Region', total_string => 'Totals'},
            {header => 'Item'},
            {header => 'N', total_function => 'count'},
            {header => 'Price', total_function => 'std_dev'},
            {header => 'Amount', formula => '=[@N]*[@Price]', total_function => 'sum'},
        ]});
    $sheet->write_formula('G2', '=SUM(Sales[N])');
    $sheet->write_formula('G3', '=Sales[[#Totals],[Amount]]');
    $sheet->add_table('I2:J5', {name => 'Second', header_row => 1, autofilter => 0,
                                columns => [{header => 'Code'}, {header => 'Twice', formula => '=[@Code]*2'}],
                                data => [[1], [2], [3]]});
    $wb->close();
}

# ---- Conditional formats and data validations -----------------------------------------------------
{
    my $wb = book('condfmts-validations');
    my $cf = $wb->add_worksheet('Formats');
    $cf->write_row($_, 0, [($_ * 37) % 101 - 20, $_ * 1.5, 'item ' . ($_ % 7), ($_ * 13) % 17, $_, $_ * $_]) for 0 .. 19;
    my $red = $wb->add_format(bg_color => '#FFC7CE', color => '#9C0006');
    my $green = $wb->add_format(bg_color => 'green', color => 'white');
    $cf->conditional_formatting('A1:A20', {type => 'cell', criteria => 'not between', minimum => 0, maximum => 30,
                                           format => $red});
    $cf->conditional_formatting('A1:A20', {type => 'cell', criteria => '<=', value => '$D$1', format => $green});
    $cf->conditional_formatting('C1:C20', {type => 'text', criteria => 'not containing', value => 'item', format => $red});
    $cf->conditional_formatting('C1:C20', {type => 'text', criteria => 'ends with', value => '6', format => $green});
    $cf->conditional_formatting('G1:G5', {type => 'date', criteria => 'between', minimum => '2024-01-01T',
                                          maximum => '2024-12-31T', format => $green});
    $cf->conditional_formatting('G1:G5', {type => 'time_period', criteria => 'next month', format => $red});
    $cf->conditional_formatting('B1:B20', {type => 'top', value => 10, criteria => '%', format => $green});
    $cf->conditional_formatting('D1:D20', {type => 'average', criteria => '1 std dev below', format => $red});
    $cf->conditional_formatting('D1:D20', {type => 'unique', format => $green});
    $cf->conditional_formatting('H1:H20', {type => 'no_blanks', format => $red});
    $cf->conditional_formatting('A1:D1', {type => 'formula', criteria => '=ISODD($A$1)', format => $green});
    $cf->conditional_formatting('E1:E20', {type => '3_color_scale', min_color => '#F8696B', mid_color => '#FFEB84',
                                           max_color => '#63BE7B'});
    $cf->conditional_formatting('F1:F20', {type => 'data_bar', bar_color => '#FFB628', bar_only => 1});
    $cf->conditional_formatting('F1:F20', {type => 'data_bar', data_bar_2010 => 1, bar_border_color => '#000080',
                                           bar_axis_position => 'middle', min_type => 'num', min_value => 0});
    $cf->conditional_formatting('E1:E20', {type => 'icon_set', icon_style => '4_ratings'});
    $cf->conditional_formatting('E1:E20', {type => 'icon_set', icon_style => '3_flags',
                                           icons => [{criteria => '>', type => 'number', value => 50},
                                                     {criteria => '>=', type => 'percent', value => 25}]});

    my $dv = $wb->add_worksheet('Validations');
    my $lists = $wb->add_worksheet('Lists');
    $lists->write_col('A1', ['Open', 'Pending', 'Closed']);
    $dv->data_validation('A2:A10', {validate => 'integer', criteria => 'not between', minimum => -5, maximum => 5,
                                    input_title => 'Whole number', input_message => 'not -5 to 5',
                                    error_title => 'Out of range', error_message => 'try again'});
    $dv->data_validation('B2:B10', {validate => 'decimal', criteria => '<>', value => 0.5, error_type => 'warning'});
    $dv->data_validation('C2:C10', {validate => 'list', source => ['Yes', 'No', 'Maybe'], dropdown => 0});
    $dv->data_validation('D2:D10', {validate => 'list', source => '=Lists!$A$1:$A$3'});
    $dv->data_validation('E2:E10', {validate => 'date', criteria => '>=', value => '2024-01-01T'});
    $dv->data_validation('F2:F10', {validate => 'length', criteria => 'between', minimum => 2, maximum => 8});
    $dv->data_validation('G2:G10', {validate => 'custom', value => '=AND(G2>0,G2<H2)'});
    $wb->close();
}

# ---- Charts with named colours, pictures and a shape -----------------------------------------------
{
    my $wb = book('charts-pictures');
    my $sheet = $wb->add_worksheet('Data');
    $sheet->write_row('A1', ['Month', 'East', 'West', 'Total']);
    for my $r (1 .. 6) {
        $sheet->write_row($r, 0, ["M$r", $r * 3 + 1, 20 - $r * 2]);
        $sheet->write_formula($r, 3, '=B' . ($r + 1) . '+C' . ($r + 1), undef, 21 + $r);
    }
    my $series = sub {
        my ($chart, $col, %extra) = @_;
        $chart->add_series(name => ['Data', 0, $col], categories => ['Data', 1, 6, 0, 0],
                           values => ['Data', 1, 6, $col, $col], %extra);
    };
    my $column = $wb->add_chart(type => 'column', embedded => 1);
    $series->($column, 1, fill => {color => 'yellow'}, border => {color => 'black'});
    $series->($column, 2, fill => {color => 'navy'}, data_labels => {value => 1});
    $column->set_title(name => 'Named colours');
    $column->set_chartarea(color => 'silver', border => {color => 'gray'});
    $column->set_plotarea(fill => {color => 'white'});
    $sheet->insert_chart('F2', $column);
    my $line = $wb->add_chart(type => 'line', embedded => 1);
    $series->($line, 1, line => {color => 'red', dash_type => 'round_dot'}, marker => {type => 'square', fill => {color => 'lime'}});
    $series->($line, 3, y2_axis => 1, smooth => 1);
    $line->set_x_axis(name => 'Month', num_font => {rotation => -45});
    $sheet->insert_chart('F18', $line);
    my $pie = $wb->add_chart(type => 'pie', embedded => 1);
    $series->($pie, 3, points => [{fill => {color => 'magenta'}}, undef, {fill => {color => 'brown'}}]);
    $sheet->insert_chart('N2', $pie);
    my $stock = $wb->add_chart(type => 'scatter', subtype => 'straight', embedded => 1);
    $stock->add_series(categories => '=Data!$B$2:$B$7', values => '=Data!$C$2:$C$7', name => 'West by East',
                       line => {color => 'purple'});
    $sheet->insert_chart('N18', $stock);
    my $area = $wb->add_chart(type => 'area', subtype => 'percent_stacked', name => 'Chart Sheet');
    $series->($area, 1, fill => {color => 'cyan'});
    $series->($area, 2, gradient => {colors => ['#DDEBCF', '#9CB86E', '#156B13']});

    my $pictures = $wb->add_worksheet('Pictures');
    $pictures->insert_image('B2', "$images/picture.png");
    $pictures->insert_image('E2', "$images/picture.jpg", 5, 3, 2, 2);
    $pictures->insert_image('B10', "$images/picture.bmp");
    $pictures->insert_image('E10', "$images/picture.gif", {url => 'https://example.com/picture'});
    my $shape = $wb->add_shape(type => 'rect', text => 'a shape', fill => 'yellow', line => 'blue');
    $pictures->insert_shape('H2', $shape);
    $pictures->write_comment('A1', 'a note beside the pictures');
    $wb->close();
}

# ---- Numbers at the ends of the double range, as Perl prints them ------------------------------------
{
    my $wb = book('numbers-extreme');
    my $sheet = $wb->add_worksheet('Numbers');
    my @numbers = (DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, 1e308, -1e-300, 5e-324, 2**53, -(2**53) - 2, 0.1,
                   1 / 3, 123456789012345678);
    $sheet->write_row(0, 0, ['number', 'twice']);
    for my $i (0 .. $#numbers) {
        $sheet->write_number($i + 1, 0, $numbers[$i]);
        $sheet->write_formula($i + 1, 1, '=A' . ($i + 2) . '*1', undef, $numbers[$i]);
    }
    $wb->close();
}
