# Prints each cell of each workbook named in the list file, as one of Perl's readers reads it, in
# the line format of readings.md:  perl perl_readers.pl READER LIST
# READER: parseexcel (Spreadsheet::ParseExcel, XLS), parsexlsx (Spreadsheet::ParseXLSX, XLSX) or
# xlsx (Spreadsheet::XLSX, XLSX).
# The three know three cell types: Text, Numeric and Date. A boolean or an error is a Text cell
# holding "TRUE", "FALSE" or the error's name, printed as the text it is. A Date cell's unformatted
# value is its serial, except in Spreadsheet::XLSX, which keeps only the formatted date (and a time
# under one day as a Text cell): its Date cells are printed with kind "t", the formatted text.
# Spreadsheet::XLSX keeps a value as the bytes of its XML, entities unresolved; they are resolved
# here.
use strict;
use warnings;
use Encode qw(encode_utf8);

my ($reader, $list) = @ARGV;
if ($reader eq 'parseexcel') {
    require Spreadsheet::ParseExcel;
} elsif ($reader eq 'parsexlsx') {
    require Spreadsheet::ParseXLSX;
} elsif ($reader eq 'xlsx') {
    require Spreadsheet::XLSX;
} else {
    die "unknown reader $reader\n";
}

sub esc {
    my ($text) = @_;
    $text = '' unless defined $text;
    # ParseExcel and ParseXLSX give character strings (an 8-bit XLS text is Latin-1, the low byte of
    # UTF-16); Spreadsheet::XLSX gives the UTF-8 bytes of the XML.
    if ($reader ne 'xlsx') {
        utf8::upgrade($text);
        $text = encode_utf8($text);
    }
    $text =~ s/([\\\t\n\r\x00-\x1f])/
        $1 eq "\\" ? "\\\\" : $1 eq "\t" ? "\\t" : $1 eq "\n" ? "\\n" : $1 eq "\r" ? "\\r" : sprintf("\\x%02x", ord $1)/ge;
    return $text;
}

sub column {
    my ($c) = @_;
    my $name = '';
    for (my $n = $c + 1; $n > 0; $n = int(($n - 1) / 26)) {
        $name = chr(65 + ($n - 1) % 26) . $name;
    }
    return $name;
}

sub unescape_xml {
    my ($text) = @_;
    $text =~ s/&#x([0-9a-fA-F]+);/encode_utf8(chr hex $1)/ge;
    $text =~ s/&#([0-9]+);/encode_utf8(chr $1)/ge;
    my %named = (lt => '<', gt => '>', quot => '"', apos => "'", amp => '&');
    $text =~ s/&(lt|gt|quot|apos|amp);/$named{$1}/g;
    return $text;
}

sub open_book {
    my ($path) = @_;
    if ($reader eq 'xlsx') {
        return Spreadsheet::XLSX->new($path);
    }
    my $parser = $reader eq 'parseexcel' ? Spreadsheet::ParseExcel->new : Spreadsheet::ParseXLSX->new;
    my $book = $parser->parse($path);
    die(($parser->can('error') ? $parser->error : 'refused') . "\n") unless $book;
    return $book;
}

sub read_book {
    my ($path) = @_;
    my @lines;
    my $book = open_book($path);
    for my $sheet ($book->worksheets) {
        my $name = esc($sheet->get_name);
        push @lines, "S\t$name";
        my ($rmin, $rmax) = $sheet->row_range;
        my ($cmin, $cmax) = $sheet->col_range;
        for my $r ($rmin .. $rmax) {
            for my $c ($cmin .. $cmax) {
                my $cell = $sheet->get_cell($r, $c) or next;
                my $type = $cell->type // 'Text';
                my ($kind, $text);
                if ($reader eq 'xlsx') {
                    my $value = $cell->{Val};
                    next unless defined $value;
                    $kind = $type eq 'Numeric' ? 'n' : $type eq 'Date' ? 't' : 's';
                    $text = unescape_xml($value);
                } else {
                    $kind = $type eq 'Numeric' ? 'n' : $type eq 'Date' ? 'd' : 's';
                    # A text's value is the text decoded; a number's unformatted value is the number.
                    my $value = $kind eq 's' ? $cell->value : $cell->unformatted;
                    next unless defined $value;
                    $text = $kind eq 's' ? $value : sprintf('%.17g', $value);
                }
                next if $kind eq 's' && $text eq '';
                push @lines, join("\t", 'C', $name, column($c) . ($r + 1), $kind, esc($text));
            }
        }
    }
    return @lines;
}

binmode STDOUT;
open(my $in, '<', $list) or die "$list: $!\n";
while (my $path = <$in>) {
    chomp $path;
    next if $path eq '';
    print "F\t$path\n";
    my @lines = eval { read_book($path) };
    if ($@) {
        my $why = $@;
        $why =~ s/\s+$//;
        @lines = ("X\t$path\t" . esc($why =~ s/\n/ /gr));
    }
    print "$_\n" for @lines;
}
