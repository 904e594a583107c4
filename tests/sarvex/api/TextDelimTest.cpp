// Delimited and fixed-width text read into and written from a workbook's active sheet.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/TextFixedWidth.h"
#include "sarvex/api/TextWorkbook.h"

namespace sarvex::test {
namespace {

using morvaine::runtime::TMemoryStream;
using morvaine::runtime::Utf16ToUtf8;
using morvaine::runtime::Utf8ToUtf16;

// Feeds short texts to the delimited and fixed-width readers and compares what the writers produce
// with exact strings, using an in-memory workbook whose cells, widths, merges and hidden rows the
// tests set directly. The helpers wrap the streams: ReadDelim and ReadFixed put a text into a
// workbook, while Written collects the bytes of whatever writing call it is given, and WriteDelim
// and WriteFixed build on it. Besides single cells, the reading tests check how many were stored,
// because a field that should leave no cell would otherwise go unnoticed.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The types belong to the fields in order, and an empty list makes each column General. The first
// row and column say where the first field lands on the sheet.
void ReadDelim(TTextWorkbook& book, std::string_view text, std::vector<ColumnImportType> types = {},
               char16_t delimiter = u',', int32_t firstRow = 1, int32_t firstCol = 1) {
  TMemoryStream stream(Bytes(text));
  TSarvexStreamReader reader(stream, true, nullptr);
  TextDelim::Read(reader, book, delimiter, u'"', firstRow, firstCol, types, {});
}

// Starts at the first row and column; the widths are counts of characters, one for each field.
void ReadFixed(TTextWorkbook& book, std::string_view text, std::vector<int32_t> widths,
               std::vector<ColumnImportType> types = {}) {
  TMemoryStream stream(Bytes(text));
  TSarvexStreamReader reader(stream, true, nullptr);
  TextFixedWidth::Read(reader, book, widths, 1, 1, types, {});
}

// Runs the given call on a fresh writer and returns the raw bytes, byte order mark included. The
// writer lives in an inner scope and is flushed there, so nothing is still buffered when the
// stream's memory is copied. Without an encoding the output is UTF-8.
template <class F>
std::string Written(F&& write, const TEncoding* encoding = nullptr, bool bom = false) {
  TMemoryStream stream;
  {
    TXmlStreamWriter writer(stream, encoding, 4096, bom);
    write(writer);
    writer.Flush();
  }
  const auto m = stream.Memory();
  return std::string(m.begin(), m.end());
}

// A null range writes the sheet's used area. The invariant settings keep decimal and thousands
// separators the same on every machine.
std::string WriteDelim(TTextWorkbook& book, char16_t delimiter = u',', TXlsCellRange range = TXlsCellRange::Null(),
                       bool exportHidden = true) {
  return Written([&](TXmlStreamWriter& w) {
    TextDelim::Write(w, book, delimiter, range, exportHidden, TSarvexFormatSettings::Invariant());
  });
}

// ---- Reading delimited text ---------------------------------------------------------------------

TEST(TextDelimRead, QuotedFieldsKeepDelimitersQualifiersAndLineBreaks) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::vector<std::pair<std::pair<int32_t, int32_t>, std::u16string>> Cells;
  };
  const std::vector<TCase> cases = {
      {"mixed fields", "plain,\"a,b\",\"say \"\"hi\"\"\"\nnext",
       {{{1, 1}, u"plain"}, {{1, 2}, u"a,b"}, {{1, 3}, u"say \"hi\""}, {{2, 1}, u"next"}}},
      {"text after the closing quote replaces the value", "\"quoted\"tail,x", {{{1, 1}, u"tail"}, {{1, 2}, u"x"}}},
      {"line feed inside quotes", "\"two\nlines\",b\nc", {{{1, 1}, u"two\nlines"}, {{1, 2}, u"b"}, {{2, 1}, u"c"}}},
      {"unclosed quote swallows the rest", "a,\"open\nb,c\n", {{{1, 1}, u"a"}, {{1, 2}, u"open\nb,c\n"}}},
      {"qualifier inside an unquoted field", "ab\"c,d", {{{1, 1}, u"ab\"c"}, {{1, 2}, u"d"}}},
      {"CR LF, CR and LF each end one line", "a\r\nb\rc\nd", {{{1, 1}, u"a"}, {{2, 1}, u"b"}, {{3, 1}, u"c"}, {{4, 1}, u"d"}}},
      {"two line breaks leave an empty row", "a\n\nb\r\n\r\nc", {{{1, 1}, u"a"}, {{3, 1}, u"b"}, {{5, 1}, u"c"}}},
      {"consecutive delimiters leave cells untouched", "a,,,d", {{{1, 1}, u"a"}, {{1, 4}, u"d"}}},
      {"empty quoted field", "\"\",b", {{{1, 2}, u"b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTextWorkbook book;
    ReadDelim(book, c.Text);
    // The count comes first: skipped delimiters and an empty quoted field must leave no cell
    // behind, which the loop over the expected cells could not show.
    ASSERT_EQ(book.Store.size(), c.Cells.size());
    for (const auto& [pos, text] : c.Cells) EXPECT_EQ(book.Text(pos.first, pos.second), text) << pos.first << "," << pos.second;
  }
}

TEST(TextDelimRead, ColumnImportTypesAndStartCell) {
  TTextWorkbook book;
  // General converts, Skip keeps its place, Text stores the digits as they are; columns beyond the
  // array are General.
  ReadDelim(book, "007\t8\t009\t10", {ColumnImportType::General, ColumnImportType::Skip, ColumnImportType::Text},
            u'\t', 3, 2);
  EXPECT_TRUE(book.GetCellValue(3, 2).IsNumber());
  EXPECT_EQ(book.GetCellValue(3, 2).AsNumber(), 7);
  EXPECT_TRUE(book.GetCellValue(3, 3).IsEmpty());
  EXPECT_EQ(book.GetCellValue(3, 4), TCellValue(u"009"));
  EXPECT_EQ(book.GetCellValue(3, 5), TCellValue(10.0));
  // Four fields were read and three stored; the skipped one makes no cell.
  EXPECT_EQ(book.Store.size(), 3u);
}

// In virtual mode the cells go to the read event instead of the store. The start event offers the
// sheet names and lets the handler choose one, and clearing NextSheet during a cell ends the
// reading.
TEST(TextDelimRead, VirtualModeHandsCellsToTheEventAndStops) {
  TTextWorkbook book;
  book.VirtualCellMode = true;
  std::vector<TVirtualCellValue> seen;
  std::vector<std::u16string> offered;
  book.VirtualCellStartReading = [&](TSarvexObject*, TVirtualCellStartReadingEventArgs& e) { offered = e.SheetNames; };
  book.VirtualCellRead = [&](TSarvexObject*, TVirtualCellReadEventArgs& e) {
    seen.push_back(e.Cell);
    // The third cell is the "2" that opens the second line, so neither "y" nor the third line may
    // arrive.
    if (seen.size() == 3) e.NextSheet.clear();
  };
  ReadDelim(book, "1,x\n2,y\n3,z", {ColumnImportType::General, ColumnImportType::Text});
  EXPECT_EQ(offered, std::vector<std::u16string>{u"Sheet1"});
  EXPECT_TRUE(book.Store.empty());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].Value, TCellValue(1.0));
  EXPECT_EQ(seen[1].Value, TCellValue(u"x"));
  EXPECT_EQ(seen[2].Row, 2);
  EXPECT_EQ(seen[2].Col, 1);

  // A handler that chooses another sheet reads nothing.
  seen.clear();
  book.VirtualCellStartReading = [](TSarvexObject*, TVirtualCellStartReadingEventArgs& e) { e.SheetToRead = u"Other"; };
  // The read handler from above is still attached, so the empty list shows that it was not called.
  ReadDelim(book, "1,2");
  EXPECT_TRUE(seen.empty());
}

// ---- Writing delimited text ---------------------------------------------------------------------

TEST(TextDelimWrite, GapsEmptyRowsAndQuoting) {
  TTextWorkbook book;
  book.Put(1, 1, TCellValue(u"a"));
  book.Put(1, 3, TCellValue(u"c"));
  book.Put(3, 1, TCellValue(u"x,y"));
  book.Put(3, 2, TCellValue(u"say \"hi\""));
  book.Put(3, 3, TCellValue(u"two\nlines"));
  book.Put(4, 2, TCellValue(u"cr\rhere"));
  // The used area is four rows by three columns, so each line has two delimiters, even the empty
  // second row. Quotes are put only around a field that holds the delimiter, a quote or a line
  // break, and inner quotes are doubled.
  EXPECT_EQ(WriteDelim(book), "a,,c\n,,\n\"x,y\",\"say \"\"hi\"\"\",\"two\nlines\"\n,\"cr\rhere\",\n");
  // With TAB, a comma needs no quotes.
  EXPECT_EQ(WriteDelim(book, u'\t', TXlsCellRange(3, 1, 3, 1)), "x,y\n");
}

TEST(TextDelimWrite, RangesAndHiddenRowsAndColumns) {
  TTextWorkbook book;
  // Fills three rows of four with the letters a to l, so a cell's letter tells its place: row 2,
  // column 2 is 'a' + 4 + 1, which is f.
  for (int32_t r = 1; r <= 3; ++r)
    for (int32_t c = 1; c <= 4; ++c) book.Put(r, c, TCellValue(std::u16string(1, char16_t(u'a' + (r - 1) * 4 + c - 1))));
  // A range inside the sheet leaves out the cells around it.
  EXPECT_EQ(WriteDelim(book, u',', TXlsCellRange(2, 2, 3, 3)), "f,g\nj,k\n");
  // A range wider than the cells ends each line with delimiters for the empty columns.
  EXPECT_EQ(WriteDelim(book, u',', TXlsCellRange(1, 3, 1, 6)), "c,d,,\n");

  book.HiddenRows[2] = true;
  book.HiddenCols[2] = true;
  EXPECT_EQ(WriteDelim(book, u',', TXlsCellRange::Null(), true), "a,b,c,d\ne,f,g,h\ni,j,k,l\n");
  // Hidden rows and columns drop out together with their delimiters: row 2 goes entirely, and b
  // and j go from the other two.
  EXPECT_EQ(WriteDelim(book, u',', TXlsCellRange::Null(), false), "a,c,d\ni,k,l\n");
  // A hidden last column leaves the delimiter after the last written one, and the line still ends.
  book.HiddenCols = {{4, true}};
  // Row 2 is still hidden, so only the first and third lines appear. The delimiter follows c
  // before column 4 turns out to be hidden, hence the comma at the end.
  EXPECT_EQ(WriteDelim(book, u',', TXlsCellRange::Null(), false), "a,b,c,\ni,j,k,\n");
  EXPECT_EQ(WriteDelim(book, u',', TXlsCellRange(1, 1, 1, 4), false), "a,b,c,\n");

  // A range beyond the sheet's limits is refused before anything is written.
  for (const TXlsCellRange bad : {TXlsCellRange(1, 1, INT32_MAX, 2), TXlsCellRange(0, 1, 2, 2),
                                  TXlsCellRange(1, 1, 2, INT32_MAX), TXlsCellRange(1, -5, 2, 2)}) {
    // The ranges break one limit each: last row too large, first row zero, last column too large,
    // first column negative. Both writers must refuse all four.
    EXPECT_THROW(WriteDelim(book, u',', bad), ESarvexException);
    EXPECT_THROW(Written([&](TXmlStreamWriter& w) { TextFixedWidth::Write(w, book, bad, {}, 0, true, false); }),
                 ESarvexException);
  }
}

TEST(TextDelimWrite, CellsAreWrittenAsTheirFormatShowsThem) {
  TTextWorkbook book;
  book.Put(1, 1, TCellValue(1234.5), book.AddNumberFormat(u"#,##0.00"));
  book.Put(1, 2, TCellValue(0.25), book.AddNumberFormat(u"0%"));
  book.Put(1, 3, TCellValue(45000.0), book.AddNumberFormat(u"yyyy-mm-dd"));
  book.Put(1, 4, TCellValue(true));
  book.Put(1, 5, TCellValue(2.5));
  // Quoting looks at the text as shown, not at the stored value: 1234.5 has no comma until its
  // format adds one. 45000 is a day count that its format shows as a date, and a number without a
  // format is written plainly.
  EXPECT_EQ(WriteDelim(book), "\"1,234.50\",25%,2023-03-15,TRUE,2.5\n");
}

TEST(TextDelimWrite, EncodingsAndByteOrderMarks) {
  TTextWorkbook book;
  book.Put(1, 1, TCellValue(u"caf\u00e9"));
  book.Put(1, 2, TCellValue(u"x"));
  const TEncoding ansi(1252);
  const auto write = [&](TXmlStreamWriter& w) { TextDelim::Write(w, book, u'\t', true); };
  EXPECT_EQ(Written(write, &ansi, true), "caf\xe9\tx\n");
  // The literal is split because c, a and f are hex digits: joined on, they would be read as part
  // of the last escape.
  EXPECT_EQ(Written(write, nullptr, true), "\xEF\xBB\xBF" "caf\xC3\xA9\tx\n");
}

TEST(TextDelimWrite, WrittenTextReadsBackToTheSameCells) {
  TTextWorkbook book;
  const std::vector<std::u16string> texts = {u"plain", u"a,b", u"q\"uote", u"line\nbreak", u"", u"end\r\n"};
  // The texts alternate between rows 1 and 2 while the column keeps growing: "plain" goes to row
  // 1, column 1, "a,b" to row 2, column 2. Both rows therefore have gaps to be written and read
  // back. The empty text is not stored, since reading it back would give no cell.
  for (size_t i = 0; i < texts.size(); ++i)
    if (!texts[i].empty()) book.Put(1 + int32_t(i % 2), 1 + int32_t(i), TCellValue(texts[i]));
  const std::string text = WriteDelim(book);
  TTextWorkbook back;
  ReadDelim(back, text, std::vector<ColumnImportType>(texts.size(), ColumnImportType::Text));
  // The loop below looks only at cells of the first workbook, so this count is what catches
  // additional ones in the second.
  EXPECT_EQ(back.Store.size(), book.Store.size());
  for (const auto& [pos, cell] : book.Store) EXPECT_EQ(back.Text(pos.first, pos.second), book.Text(pos.first, pos.second));
}

TEST(TextDelimHelpers, ContainsDelimsAndQuotedStr) {
  // A comma is ordinary text when the delimiter is a semicolon; a double quote, CR and LF call for
  // quotes under any delimiter.
  EXPECT_FALSE(TextDelim::ContainsDelims(u';', u"a,b"));
  for (const char16_t* t : {u"a;b", u"\"", u"a\rb", u"a\nb"}) EXPECT_TRUE(TextDelim::ContainsDelims(u';', t));
  // Each inner qualifier is doubled and one is put at either end: the two after b become four, and
  // the closing one makes five.
  EXPECT_EQ(TextDelim::QuotedStr(u"a'b''", u'\''), u"'a''b'''''");
  EXPECT_EQ(TextDelim::QuotedStr(u"", u'"'), u"\"\"");
}

// ---- Fixed width --------------------------------------------------------------------------------

TEST(TextFixedWidthRead, FieldsAreCutAtTheWidths) {
  TTextWorkbook book;
  // The first line is cut into "ab ", "12" and "cd"; spaces inside a text field are kept. "short"
  // runs out within the second field, so the third gets no cell, and the blank line still uses up
  // row 3.
  ReadFixed(book, "ab 12cdXYZ\nshort\n\nq", {3, 2, 2});
  EXPECT_EQ(book.Text(1, 1), u"ab ");
  EXPECT_EQ(book.GetCellValue(1, 2), TCellValue(12.0));
  EXPECT_EQ(book.Text(1, 3), u"cd"); // "XYZ" lies beyond the widths
  EXPECT_EQ(book.Text(2, 1), u"sho");
  EXPECT_EQ(book.Text(2, 2), u"rt");
  EXPECT_TRUE(book.GetCellValue(2, 3).IsEmpty());
  EXPECT_EQ(book.Text(4, 1), u"q");
  EXPECT_EQ(book.Store.size(), 6u);

  // A skipped field moves the later ones left; a Text field keeps its digits.
  TTextWorkbook typed;
  // The cuts are "01", "x " and "03". The skipped field takes no column here, so "03" lands in
  // column 2, whereas the delimited reader leaves a gap for it.
  ReadFixed(typed, "01x 03", {2, 2, 2}, {ColumnImportType::General, ColumnImportType::Skip, ColumnImportType::Text});
  EXPECT_EQ(typed.GetCellValue(1, 1), TCellValue(1.0));
  EXPECT_EQ(typed.GetCellValue(1, 2), TCellValue(u"03"));
  EXPECT_EQ(typed.Store.size(), 2u);
}

// Given widths are used as they are. With none, firstChars sets the width of the left column and
// the others follow from the sheet's column widths; if that is zero too, fields are not padded at
// all.
std::string WriteFixed(TTextWorkbook& book, std::vector<int32_t> widths, int32_t firstChars, bool useFormats,
                       TXlsCellRange range = TXlsCellRange::Null()) {
  return Written([&](TXmlStreamWriter& w) { TextFixedWidth::Write(w, book, range, widths, firstChars, true, useFormats); });
}

TEST(TextFixedWidthWrite, PlainFieldsArePaddedOrCut) {
  TTextWorkbook book;
  book.Put(1, 1, TCellValue(u"abcdef"));
  book.Put(1, 3, TCellValue(u"z"));
  book.Put(2, 2, TCellValue(12.0));
  // Given widths: padded, cut, empty cells as spaces before a later field, none at the end.
  EXPECT_EQ(WriteFixed(book, {4, 3, 2}, 0, false), "abcd   z \n    12 \n");
  // Widths from the sheet: the left column is 4 characters, the others in proportion.
  book.ColWidths = {{1, 1000}, {2, 2000}, {3, 500}};
  // 1000 units stand for 4 characters, so 2000 give 8 and 500 give 2.
  EXPECT_EQ(WriteFixed(book, {}, 4, false), "abcd        z \n    12      \n");
  // No widths and no characters: each field as wide as its text.
  EXPECT_EQ(WriteFixed(book, {}, 0, false), "abcdefz\n12\n");
}

TEST(TextFixedWidthWrite, CellFormatsAlignSpillAndOverflow) {
  TTextWorkbook book;
  book.Put(1, 1, TCellValue(u"long text"));
  book.Put(2, 1, TCellValue(123456.0));
  book.Put(2, 2, TCellValue(u"ab"));
  book.Put(3, 2, TCellValue(u"mid"), book.AddNumberFormat(u"General", THVevAlignment::Center));
  book.Put(4, 1, TCellValue(true));
  // Text spills into empty neighbours; a number too wide shows "#"; a number right-aligns, a
  // Boolean centres.
  EXPECT_EQ(WriteFixed(book, {4, 4, 4}, 0, true), "long text\n####ab  \n    mid \nTRUE\n");
  // A spill stops at a filled neighbour.
  book.Put(1, 2, TCellValue(u"x"));
  // Column 2 now holds "x", so the text is cut to its own four characters.
  EXPECT_EQ(WriteFixed(book, {4, 4}, 0, true, TXlsCellRange(1, 1, 1, 2)), "longx   \n");
}

TEST(TextFixedWidthWrite, MergedRangeCentresAcrossItsColumns) {
  TTextWorkbook book;
  book.Put(1, 1, TCellValue(u"ab"), book.AddNumberFormat(u"General", THVevAlignment::Center));
  book.Merged.push_back(TXlsCellRange(1, 1, 1, 3));
  book.Put(1, 4, TCellValue(u"z"));
  // The merge is 2 + 2 + 2 = 6 characters wide, so "ab" gets two spaces on either side before the
  // "z" of column 4 follows.
  EXPECT_EQ(WriteFixed(book, {2, 2, 2, 1}, 0, true), "  ab  z\n");
}

TEST(TextFixedWidthHelpers, Alignment) {
  EXPECT_EQ(TextFixedWidth::GetGeneralAlign(TCellContentKind::StringValue), THVevAlignment::Left);
  EXPECT_EQ(TextFixedWidth::GetGeneralAlign(TCellContentKind::Empty), THVevAlignment::Left);
  EXPECT_EQ(TextFixedWidth::GetGeneralAlign(TCellContentKind::Number), THVevAlignment::Right);
  EXPECT_EQ(TextFixedWidth::GetGeneralAlign(TCellContentKind::DateTime), THVevAlignment::Right);
  EXPECT_EQ(TextFixedWidth::GetGeneralAlign(TCellContentKind::Error), THVevAlignment::Center);
  // A formula counts as right-aligned by its kind alone, without regard to its result.
  EXPECT_EQ(TextFixedWidth::GetGeneralAlign(TCellContentKind::Formula), THVevAlignment::Right);
  TVevFormat f;
  f.HAlignment = THVevAlignment::CenterAcrossSelection;
  // An alignment set in the format wins over the one the number kind would give. Alignments
  // without a plain-text counterpart fall back: centring across a selection to Center, Justify to
  // Left.
  EXPECT_EQ(TextFixedWidth::GetDataAlign(TCellContentKind::Number, f), THVevAlignment::Center);
  f.HAlignment = THVevAlignment::Justify;
  EXPECT_EQ(TextFixedWidth::GetDataAlign(TCellContentKind::Number, f), THVevAlignment::Left);

  // TextAlign writes only the spaces that go before the text and returns how many must follow it;
  // the caller writes the text itself. In the cases below, the spaces before, the text length and
  // the spaces after add up to the width.
  const auto align = [](THVevAlignment a, int32_t len, int32_t width, int32_t merged, int32_t& after) {
    return Written([&](TXmlStreamWriter& w) { after = TextFixedWidth::TextAlign(w, a, len, width, merged); });
  };
  int32_t after = 0;
  // The text is centred in the merged 6, which leaves (6 - 2) / 2 = 2 after it; the other 8 - 2 -
  // 2 = 4 go in front.
  EXPECT_EQ(align(THVevAlignment::Center, 2, 8, 6, after), "    ");
  EXPECT_EQ(after, 2);
  // The text is longer than the merged width, so the count after it stops at zero instead of
  // turning negative, and the one spare space goes in front.
  EXPECT_EQ(align(THVevAlignment::Center, 5, 6, 3, after), " ");
  EXPECT_EQ(after, 0);
  EXPECT_EQ(align(THVevAlignment::Right, 2, 5, 5, after), "   ");
  EXPECT_EQ(after, 0);
  EXPECT_EQ(align(THVevAlignment::Left, 2, 5, 5, after), "");
  EXPECT_EQ(after, 3);
}

} // namespace
} // namespace sarvex::test
