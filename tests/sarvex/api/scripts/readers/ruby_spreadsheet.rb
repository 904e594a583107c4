# Prints each cell of each XLS workbook named in the list file, as Ruby's spreadsheet gem reads it,
# in the line format of readings.md:  ruby ruby_spreadsheet.rb LIST
# The gem gives a cell with a date format as a Date (whole days) or, with a time in the format, a
# DateTime rounded to the second; a formula as a Formula holding its cached value; a linked cell as
# a Link, a String of the link's text. Sheet names and texts are printed byte for byte, so a name
# the gem decoded wrong shows as what it gave.
require 'date'
require 'spreadsheet'

Spreadsheet.client_encoding = 'UTF-8'

EPOCH = Date.new(1899, 12, 30)

def esc(text)
  text.to_s.b.gsub(/[\\\t\n\r\x00-\x1f]/n) do |ch|
    case ch
    when '\\' then '\\\\'
    when "\t" then '\\t'
    when "\n" then '\\n'
    when "\r" then '\\r'
    else format('\\x%02x', ch.ord)
    end
  end
end

def number(value)
  value.is_a?(Float) ? format('%.17g', value) : value.to_s
end

def column(index)
  name = +''
  index += 1
  while index.positive?
    index, rest = (index - 1).divmod(26)
    name.prepend((65 + rest).chr)
  end
  name
end

def cell(value)
  value = value.value if value.is_a?(Spreadsheet::Formula)
  case value
  when nil then nil
  when true, false then ['b', value ? 'TRUE' : 'FALSE']
  when DateTime then ['d', number((value - DateTime.new(1899, 12, 30)).to_f)]
  when Date then ['d', (value - EPOCH).to_i.to_s]
  when Numeric then ['n', number(value)]
  when Spreadsheet::Excel::Error then ['e', value.value]
  else ['s', esc(value)]
  end
end

def read_book(path)
  lines = []
  book = Spreadsheet.open(path)
  book.worksheets.each do |sheet|
    name = esc(sheet.name)
    lines << "S\t#{name}"
    sheet.each do |row|
      row.size.times do |c|
        kind, text = cell(row[c])
        next unless kind
        lines << "C\t#{name}\t#{column(c)}#{row.idx + 1}\t#{kind}\t#{text}"
      end
    end
  end
  lines
end

$stdout.binmode
File.readlines(ARGV[0], chomp: true).each do |path|
  next if path.empty?
  $stdout.write("F\t#{path}\n".b)
  begin
    lines = read_book(path)
  rescue StandardError, SystemStackError => e
    lines = ["X\t#{path}\t#{esc(e.message.lines.first)}"]
  end
  lines.each { |line| $stdout.write(line.b, "\n") }
end
