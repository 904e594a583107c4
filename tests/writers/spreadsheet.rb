#!/usr/bin/ruby
# Workbooks written by the spreadsheet gem, one per group of features it offers, and copies of
# sample workbooks it reads and writes back (with one cell added, as a program editing a user's
# file does).
#   spreadsheet.rb OUTDIR [SAMPLE.xls...]
require 'date'
require 'spreadsheet'

out = ARGV.shift or abort 'usage: spreadsheet.rb OUTDIR [SAMPLE.xls...]'

def book(out, name)
  book = Spreadsheet::Workbook.new
  yield book
  book.write File.join(out, name + '.xls')
end

# A heading row over a small table of numbers.
def table(sheet, rows)
  sheet.row(0).replace %w[Region Item Units Price]
  regions = %w[East West North South]
  (1..rows).each { |r| sheet.row(r).replace [regions[r % 4], "Item #{r}", (r * 7) % 23 + 1, r * 1.25] }
end

# Column widths, row heights (a hidden row and column too) and cell formats of many kinds.
book(out, 'cells-formats') do |b|
  sheet = b.create_worksheet name: 'Formats'
  sheet.column(0).width = 30
  sheet.column(1).width = 14
  sheet.column(4).hidden = true
  sheet.row(0).height = 30
  sheet.row(7).hidden = true
  formats = [
    { weight: :bold, size: 14 },
    { italic: true, underline: :single, color: :red },
    { name: 'Courier New', strikeout: true },
    { number_format: '#,##0.00' },
    { number_format: '0.00%' },
    { number_format: '#,##0.00 [$€-407];[RED]-#,##0.00 [$€-407]' },
    { number_format: '0.00E+00' },
    { pattern: 1, pattern_fg_color: :yellow, border: :thick, border_color: :blue },
    { horizontal_align: :center, vertical_align: :middle, text_wrap: true },
    { rotation: 45, indent_level: 2 },
    { shrink: true, horizontal_align: :right },
  ]
  formats.each_with_index do |f, i|
    row = sheet.row(i + 1)
    row.replace ["format #{i}", (i + 1) * -1234.5678]
    row.set_format 0, Spreadsheet::Format.new(f)
    row.set_format 1, Spreadsheet::Format.new(f)
  end
  sheet.row(13).replace [true, false, nil, 'text', 0.1 + 0.2, 2**40]
  sheet.row(14).replace ["Unicode é è αβ 日本語"]
  hidden = b.create_worksheet name: 'Hidden'
  hidden.row(0).push 'a hidden sheet'
  hidden.visibility = :hidden
  very = b.create_worksheet name: 'Very hidden'
  very.row(0).push 'very hidden'
  very.visibility = :strong_hidden
end

# Dates, times and date-times, with their formats.
book(out, 'dates') do |b|
  sheet = b.create_worksheet name: 'Dates'
  sheet.column(0).width = 24
  cells = [
    [Date.new(2024, 2, 29), 'YYYY-MM-DD'],
    [Date.new(1900, 3, 1), 'D MMMM YYYY'],
    [DateTime.new(2000, 1, 1, 12, 30, 15), 'DD/MM/YYYY hh:mm:ss'],
    [DateTime.new(2010, 12, 31, 23, 59, 59), 'DDD, MMM D YYYY h:mm AM/PM'],
    [Date.new(1999, 7, 4), 'M/D/YY'],
  ]
  cells.each_with_index do |(value, format), i|
    sheet.row(i).push value
    sheet.row(i).set_format 0, Spreadsheet::Format.new(number_format: format)
  end
end

# Merged areas.
book(out, 'merges') do |b|
  sheet = b.create_worksheet name: 'Merges'
  centre = Spreadsheet::Format.new horizontal_align: :center, vertical_align: :middle, border: :thin
  sheet.row(1)[1] = 'Across three columns'
  sheet.row(1).set_format 1, centre
  sheet.merge_cells 1, 1, 1, 3
  sheet.row(3)[1] = 'Down'
  sheet.merge_cells 3, 1, 6, 1
  sheet.row(3)[2] = 12345.678
  sheet.merge_cells 3, 2, 6, 3
end

# Outlines of rows and columns, collapsed ones hidden.
book(out, 'outlines') do |b|
  sheet = b.create_worksheet name: 'Outlines'
  table(sheet, 14)
  (1..10).each { |r| sheet.row(r).outline_level = 1 }
  (2..5).each { |r| sheet.row(r).outline_level = 2; sheet.row(r).hidden = true }
  (1..2).each { |c| sheet.column(c).outline_level = 1 }
  sheet.column(3).outline_level = 2
  sheet.column(3).hidden = true
end

# Sheet protection, with and without a password.
book(out, 'protection') do |b|
  open = b.create_worksheet name: 'Protected'
  open.row(0).push 'locked'
  open.protect!
  password = b.create_worksheet name: 'Password'
  password.row(0).push 'protected with a password'
  password.protect! 'morvaine'
end

# Hyperlinks to the web, mail, a file and inside the workbook.
book(out, 'hyperlinks') do |b|
  sheet = b.create_worksheet name: 'Links'
  target = b.create_worksheet name: 'Target'
  target.row(2)[1] = 'target cell'
  sheet.column(0).width = 40
  sheet.row(0)[0] = Spreadsheet::Link.new('http://www.example.com/')
  sheet.row(1)[0] = Spreadsheet::Link.new('https://www.example.com/a?b=1', 'Shown text')
  sheet.row(2)[0] = Spreadsheet::Link.new('mailto:someone@example.com', 'Mail')
  sheet.row(3)[0] = Spreadsheet::Link.new('', 'Inside the workbook', 'Target!B3')
  sheet.row(4)[0] = Spreadsheet::Link.new('http://www.example.org/page', 'With a fragment', 'part')
end

# Page setup: orientation, margins and the print scale.
book(out, 'page-setup') do |b|
  sheet = b.create_worksheet name: 'Setup'
  table(sheet, 40)
  sheet.pagesetup[:orientation] = :landscape
  sheet.pagesetup[:adjust_to] = 85
  sheet.margins[:top] = 1.2
  sheet.margins[:left] = 0.5
end

# Code pages: the workbook's code page record and its fonts (text is written as UTF-16).
[['UTF-16LE', 'utf16'], ['WINDOWS-1252', 'cp1252'], ['WINDOWS-1251', 'cp1251'],
 ['Windows-31J', 'cp932']].each do |encoding, name|
  book(out, "codepage-#{name}") do |b|
    b.encoding = encoding
    sheet = b.create_worksheet name: 'Sheet éè'
    sheet.row(0).push 'Café crème brûlée'
    sheet.row(1).push '€100 £50 ¥30'
    sheet.row(2).push 'Cyrillic да нет'
    sheet.row(3).push '日本語'
  end
end

# Sample workbooks read and written back, with one cell added.
ARGV.each do |path|
  name = File.basename(path, '.xls')
  begin
    b = Spreadsheet.open path
    sheet = b.worksheet 0
    sheet.row(0).push 'added by the copy'
    b.write File.join(out, "copy-#{name}.xls")
  rescue StandardError => e
    warn "spreadsheet cannot copy #{name}: #{e.class}: #{e.message}"
    File.delete File.join(out, "copy-#{name}.xls") if File.exist? File.join(out, "copy-#{name}.xls")
  end
end
