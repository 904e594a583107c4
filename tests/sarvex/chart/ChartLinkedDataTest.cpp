// Linked chart data (BRAI) and the cached chart values (SIINDEX with its cells).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "TestPaths.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/chart/ChartRecords.h"
#include "sarvex/chart/ChartSIIndexRecord.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/records/CellRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/formula/FormulaBounds.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/MemoryDataStream.h"
#include "sarvex/workbook/RCX.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/xls/CfbBuilder.h"

#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsRecordLoader.h"

using namespace sarvex;
namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<uint8_t>;

// Little-endian: the low byte goes first and bits above the sixteenth are dropped, so 0x0203
// becomes 03 02 and 256 becomes 00 01.
void PutWord(TBytes& b, int32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// The length word counts the body alone, not the four header bytes. Record(0x000A, {}) is
// therefore 0A 00 00 00, and a body of 14 bytes makes a record of 18.
TBytes Record(uint16_t id, const TBytes& body) {
  TBytes out;
  PutWord(out, id);
  PutWord(out, static_cast<int32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A cell record body: row, column, format, then the value bytes.
TBytes CellBody(int32_t row, int32_t col, int32_t xf, const TBytes& value) {
  // Three words come before the value, so the value starts at offset 6, and a cell with an empty
  // value has a body of exactly six bytes.
  TBytes b;
  PutWord(b, row);
  PutWord(b, col);
  PutWord(b, xf);
  b.insert(b.end(), value.begin(), value.end());
  return b;
}

// The double is taken as it lies in memory, so it matches the file's byte order on a little-endian
// host.
TBytes NumberBytes(double v) {
  TBytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}

// A length word, a zero byte for one-byte characters, then the text: "x" gives 01 00 00 78. The
// text must be plain one-byte characters, as its size is used as the character count.
TBytes LabelBytes(const std::string& text) {
  TBytes b;
  PutWord(b, static_cast<int32_t>(text.size()));
  b.push_back(0);
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// Returns the code of the adapter exception the action throws, or -1 if it ends without one, so a
// comparison with a real code fails when nothing was thrown. Exceptions of other types pass
// through and fail the test by themselves.
XlsErr ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexXlsAdapterException& e) {
    return e.ErrorCode();
  }
  return XlsErr{-1};
}

// A workbook stream of the given records opened with the loader, its first header read.
struct TLoaded {
  // Members are initialised in the order they are declared below, not in the order of this list:
  // the file bytes first, then the stream on them, then the OLE file on that stream. Keep Cfb,
  // Input, File and Loader in that order, since each is built from the one before it.
  explicit TLoaded(const TBytes& stream)
      : Cfb(test::BuildCfb({{u"Workbook", 2, stream}}).Bytes), Input(Cfb), File(Input, false) {
    File.SelectStream(u"Workbook");
    Loader = std::make_unique<TXlsRecordLoader>(File, nullptr, nullptr, nullptr);
    // ReadCells starts from the header already held by the loader, so the first one has to be read
    // here. Without it the first cell of a test stream would not be the current record.
    Loader->ReadHeader();
  }
  TBytes Cfb;
  morvaine::runtime::TReadOnlyMemoryStream Input;
  TOle2File File;
  std::unique_ptr<TXlsRecordLoader> Loader;
};

// Saves a record to memory and returns all its bytes, headers included. On the way it compares
// TotalSize with the number of bytes written, so each test that calls it also checks the size
// calculation.
template <class R> TBytes Saved(const R& record, TWorkbookGlobals* globals = nullptr) {
  TMemoryDataStream out;
  TSaveData saveData(0, nullptr, nullptr, globals, 0);
  record.SaveToStream(out, saveData, 0);
  EXPECT_EQ(static_cast<size_t>(record.TotalSize()), out.Bytes.size());
  return out.Bytes;
}

// Cached values: series 0 to 2 on points 0 and 1, the kind of SIINDEX 1 (values).
TBytes CacheStream() {
  // The column of a cell is its series and the row is its point. Series 0 gets 1.5 and "x", series
  // 1 gets 2.5 and nothing on point 1, series 2 gets a boolean and a blank. The formats 21 to 25
  // are all different from zero, so a format that survived saving would show. The final 0x000A is
  // no cell record and ends the read.
  TBytes s;
  for (const TBytes& r : {Record(0x0203, CellBody(0, 0, 21, NumberBytes(1.5))),
                          Record(0x0203, CellBody(0, 1, 22, NumberBytes(2.5))),
                          Record(0x0205, CellBody(0, 2, 23, {1, 0})),
                          Record(0x0204, CellBody(1, 0, 24, LabelBytes("x"))),
                          Record(0x0201, CellBody(1, 2, 25, {})),
                          Record(0x000A, {})})
    s.insert(s.end(), r.begin(), r.end());
  return s;
}

TEST(ChartSIIndex, ReadsItsCellsAndWritesThemWithFormatZero) {
  TLoaded loaded(CacheStream());
  TChartSIIndexRecord cache(TChartSIIndexRecord::Id_SIINDEX, TBytes{1, 0});
  TRCX rcx;
  cache.ReadCells(*loaded.Loader, rcx);
  EXPECT_EQ(loaded.Loader->RecordHeader.Id, 0x000A); // stops at the first record that is no cell

  // The index record comes first with its kind as a word, then the cells row by row. They differ
  // from the stream read only in the format word, which is now 0, and the 0x000A record is not
  // part of the cache.
  TBytes expected = Record(0x1065, {1, 0});
  for (const TBytes& r : {Record(0x0203, CellBody(0, 0, 0, NumberBytes(1.5))),
                          Record(0x0203, CellBody(0, 1, 0, NumberBytes(2.5))),
                          Record(0x0205, CellBody(0, 2, 0, {1, 0})),
                          Record(0x0204, CellBody(1, 0, 0, LabelBytes("x"))),
                          Record(0x0201, CellBody(1, 2, 0, {}))})
    expected.insert(expected.end(), r.begin(), r.end());
  EXPECT_EQ(Saved(cache), expected);

  // The cached data only points at the cache, so the series deleted further down is gone from what
  // it returns without setting Values again.
  TChartCachedData data;
  data.Values = &cache;
  // The arguments are the kind, then the series. Series 0 is column 0, so point 0 is the 1.5 of
  // row 0 and point 1 the "x" of row 1.
  const std::vector<TCellValue> first = data.SeriesValues(1, 0, nullptr);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].Value, 1.5);
  EXPECT_EQ(first[1].Text.Value(), u"x");
  EXPECT_TRUE(data.SeriesValues(2, 0, nullptr).empty()); // no categories cached

  // Deleting series 1 moves series 2 into its column.
  cache.DeleteSeries(1);
  // Column 1 now holds what was series 2. Its blank on point 1 is a stored cell and still counts,
  // so there are two values, the second one empty.
  const std::vector<TCellValue> moved = data.SeriesValues(1, 1, nullptr);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_TRUE(moved[0].IsBoolean());
  EXPECT_TRUE(moved[1].IsEmpty());
  EXPECT_EQ(data.SeriesValues(1, 0, nullptr).at(0).Value, 1.5);
  EXPECT_TRUE(data.SeriesValues(1, 2, nullptr).empty());

  // A copy is independent of its source.
  std::unique_ptr<TBaseRecord> copy = cache.DoCopyTo(nullptr);
  // The source loses column 0 after the copy was made, and the copy must still have it. The number
  // takes 4 header bytes, 6 for position and format and 8 for the double, 18 in all; the label
  // takes 4 + 6 + 4 = 14.
  cache.DeleteSeries(0);
  EXPECT_EQ(Saved(*copy).size(), Saved(cache).size() + 18 + 14); // the number and the label of series 0
}

TEST(ChartSIIndex, MalformedCellsAreInvalid) {
  struct TCase {
    const char* What;
    TBytes Stream;
  };
  const TCase cases[] = {
      {"short number", Record(0x0203, CellBody(0, 0, 0, {1, 2, 3}))},
      {"short boolerr", Record(0x0205, CellBody(0, 0, 0, {}))},
      {"label longer than its body", Record(0x0204, CellBody(0, 0, 0, {50, 0, 0, 'a'}))},
      {"no position", Record(0x0201, {0, 0})},
      // A series past the 256 columns of the format could never be written back.
      {"series 256", Record(0x0203, CellBody(0, 256, 0, NumberBytes(1)))},
      {"series 4096", Record(0x0201, CellBody(0, 4096, 0, {}))},
  };
  for (const TCase& c : cases) {
    TBytes stream = c.Stream;
    // A closing record follows the bad cell, so a reader that accepted the cell would stop there
    // normally. ErrorOf would then return -1 and the case would fail, instead of passing because
    // the stream ran out.
    const TBytes eof = Record(0x000A, {});
    stream.insert(stream.end(), eof.begin(), eof.end());
    TLoaded loaded(stream);
    TChartSIIndexRecord cache(2);
    TRCX rcx;
    EXPECT_EQ(ErrorOf([&] { cache.ReadCells(*loaded.Loader, rcx); }), XlsErr::ErrExcelInvalid) << c.What;
  }
  // The kind is a word, so a body of one byte is refused by the constructor, before any cells are
  // read.
  EXPECT_EQ(ErrorOf([] { TChartSIIndexRecord(TChartSIIndexRecord::Id_SIINDEX, TBytes{1}); }), XlsErr::ErrExcelInvalid);

  // The last column of the format is read and written back.
  TBytes last = Record(0x0203, CellBody(3, 255, 0, NumberBytes(7)));
  // Columns run from 0 to 255, so this is the neighbour of the refused 256. Its format is already
  // 0, which lets the saved cell be compared with the very bytes that were read.
  TLoaded loaded([&] {
    TBytes stream = last;
    const TBytes eof = Record(0x000A, {});
    stream.insert(stream.end(), eof.begin(), eof.end());
    return stream;
  }());
  TChartSIIndexRecord cache(1);
  TRCX rcx;
  cache.ReadCells(*loaded.Loader, rcx);
  TBytes expected = Record(0x1065, {1, 0});
  expected.insert(expected.end(), last.begin(), last.end());
  EXPECT_EQ(Saved(cache), expected);
}

// ---- linked data

struct TBook {
  // Sheet 1, "Data", holds 1 to 5 in A1:E1, "North" and "South" in A2:A3, 7 and 8 in B2:B3 shown
  // with two decimals, and a formula in B4. The expected values of the tests below depend on these
  // cells, so a change here changes their tables too.
  TBook() {
    Xls.NewFile(2);
    Xls.Set_ActiveSheet(1);
    Xls.Set_SheetName(u"Data");
    const int32_t twoDecimals = [&] {
      // Starts from the default format and changes the number format alone, so 7 is shown as
      // "7.00" while its stored value stays 7.
      TVevFormat f = Xls.GetFormat(Xls.Get_DefaultFormatId());
      f.Format = u"0.00";
      return Xls.AddFormat(f);
    }();
    for (int32_t c = 1; c <= 5; ++c) Xls.SetCellValue(1, 1, c, TCellValue(static_cast<double>(c)), -1);
    Xls.SetCellValue(1, 2, 1, TCellValue(std::u16string(u"North")), -1);
    Xls.SetCellValue(1, 3, 1, TCellValue(std::u16string(u"South")), -1);
    Xls.SetCellValue(1, 2, 2, TCellValue(7.0), twoDecimals);
    Xls.SetCellValue(1, 3, 2, TCellValue(8.0), twoDecimals);
    // A formula cell: only its cached result is read.
    Xls.SetCellValue(1, 4, 2, TCellValue(TFormula::Create(u"=A1*40", TSingleFormulaValue(40.0))), -1);
    // "Twice" refers to "Firsts", which refers to the cells, so reading "Twice" has to follow one
    // name through another.
    Xls.SetNamedRange(TXlsNamedRange::Create(u"Firsts", 0, 1, 1, 1, 1, 5, 0, u"=Data!$A$1:$E$1"));
    Xls.SetNamedRange(TXlsNamedRange::Create(u"Twice", 0, 1, 1, 1, 1, 5, 0, u"=Firsts"));
  }
  // The globals stay owned by the workbook inside Xls; the pointer must not outlive this book.
  TWorkbookGlobals* Globals() { return Xls.GetWorkbook().Globals.get(); }
  TXlsFile Xls;
};

// The fixed true and 0 mean that the link has no number format of its own. A test that needs one
// calls CreateFromData itself with false and a format index.
std::unique_ptr<TChartAIRecord> Linked(TBook& book, int32_t linkType, std::u16string_view definition,
                                       TChartCache* cache = nullptr) {
  return TChartAIRecord::CreateFromData(&book.Xls, linkType, definition, true, 0, cache);
}

TEST(ChartAIRecord, LiteralTextIsWrittenAsSeriesTextAfterTheLink) {
  TBook book;
  TChartRecordList top;
  auto link = Linked(book, TChartAIRecord::LinkName, u"=Data!$A$1", top.GetCache());
  link->SetDefinition(&book.Xls, u"Sales", top.GetCache(), 0, true); // the formula goes
  EXPECT_EQ(link->ReferenceType, TChartAIRecord::RefLiteral);
  // No cell list is needed here: a literal is returned as it is, while a formula has to be turned
  // back into text.
  EXPECT_EQ(link->GetDefinition(nullptr), u"Sales");
  // Set twice: still one text.
  link->SetDefinition(&book.Xls, u"Sales", top.GetCache(), 0, true);

  // The link body is the link type 0, the reference type 1, then words for the flags, the format
  // index and the formula length, all 0 here. The text is not in the body but in a 0x100D record
  // behind it: an id word, the length 5, a zero byte and the characters. Together they are 12 + 13
  // = 25 bytes.
  TBytes expected = Record(0x1051, {0, 1, 0, 0, 0, 0, 0, 0});
  const TBytes text = Record(0x100D, {0, 0, 5, 0, 'S', 'a', 'l', 'e', 's'});
  expected.insert(expected.end(), text.begin(), text.end());
  EXPECT_EQ(Saved(*link, book.Globals()), expected);

  // An own number format sets bit 0 of the flags; an empty definition has no data of its own.
  link->SetDefinition(&book.Xls, u"", top.GetCache(), 14, false);
  EXPECT_EQ(link->ReferenceType, TChartAIRecord::RefDefault);
  EXPECT_EQ(Saved(*link, book.Globals()), Record(0x1051, {0, 0, 1, 0, 14, 0, 0, 0}));
}

TEST(ChartAIRecord, FormulaDefinitionsReadBackAsText) {
  TBook book;
  auto link = Linked(book, TChartAIRecord::LinkValues, u"=Data!$A$1:$E$1");
  EXPECT_EQ(link->ReferenceType, TChartAIRecord::RefFormula);
  EXPECT_EQ(link->GetDefinition(book.Xls.GetWorkbook().Sheets->Get_Item(0)->Cells.get()), u"=Data!$A$1:$E$1");
  // The saved body reads back into the same body.
  const TBytes saved = Saved(*link, book.Globals());
  // Skips the four header bytes, since CreateFromBiff8 takes the bare body. Byte 0 of it is then
  // the link type and byte 1 the reference type.
  const TBytes body(saved.begin() + 4, saved.end());
  EXPECT_EQ(body[0], 1);
  EXPECT_EQ(body[1], 2);
  auto again = TChartAIRecord::CreateFromBiff8(book.Globals(), 0x1051, body);
  EXPECT_EQ(again->BuildBody(nullptr), body);
  // A bad formula leaves the record as it was.
  EXPECT_THROW(link->SetDefinition(&book.Xls, u"=Data!$A$1:", nullptr, 0, true), ESarvexException);
  EXPECT_EQ(link->ReferenceType, TChartAIRecord::RefFormula);
  EXPECT_EQ(Saved(*link, book.Globals()), saved);
}

TEST(ChartAIRecord, InsertedRowsMoveTheReference) {
  TBook book;
  auto link = Linked(book, TChartAIRecord::LinkValues, u"=Data!$A$2:$B$3");
  TSheet* sheet = book.Xls.GetWorkbook().Sheets->Get_Item(0);
  TSheetInfo info(0, 1, 1, book.Globals(), book.Globals(), sheet, sheet, false);
  const auto text = [&] { return link->GetDefinition(sheet->Cells.get()); };
  // Rows and columns are zero-based here. One whole row at the top is inserted twice, so both
  // corners go down by two: $A$2:$B$3 becomes $A$4:$B$5.
  link->ArrangeInsertRange(TXlsCellRange(0, 0, 0, TVevConsts::Get_Max_Columns()), 2, 0, info);
  EXPECT_EQ(text(), u"=Data!$A$4:$B$5");
  // Below the reference: nothing moves.
  link->ArrangeInsertRange(TXlsCellRange(20, 0, 20, TVevConsts::Get_Max_Columns()), 3, 0, info);
  EXPECT_EQ(text(), u"=Data!$A$4:$B$5");
  // The moved block, rows 3 to 4 and columns 0 to 1, is exactly A4:B5. Its new corner at row 9,
  // column 2 is C10, and the reference follows the cells to $C$10:$D$11.
  link->ArrangeMoveRange(TXlsCellRange(3, 0, 4, 1), 9, 2, info);
  EXPECT_EQ(text(), u"=Data!$C$10:$D$11");

  // A token the adjusters cannot follow names itself in the chart-formula error.
  struct TNoRef : TBaseParsedToken {
    TNoRef() : TBaseParsedToken(0) {}
    TBaseParsedToken* MemberwiseClone() const override { return new TNoRef(); }
    int32_t Get_GetId() const override { return 0x44; }
  };
  // The tokens are put in directly, not through SetDefinition, so the bounds that went with the
  // old formula are cleared by hand too.
  link->Tokens = std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{new TNoRef()});
  link->Bounds.reset();
  // ErrorOf gives only the code; the message is checked here as well, because it has to carry the
  // id of the token, 0x44. Reaching ADD_FAILURE means that the token was accepted.
  try {
    link->ArrangeInsertRange(TXlsCellRange(0, 0, 0, TVevConsts::Get_Max_Columns()), 1, 0, info);
    ADD_FAILURE() << "no error";
  } catch (const ESarvexXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), XlsErr::ErrBadChartFormula);
    EXPECT_STREQ(e.what(), "Error in Chart formula. Token Id: 0x44");
  }
}

TEST(ChartAIRecord, CopiesToAnotherWorkbookTakeItsFormatIndex) {
  TBook source, dest;
  dest.Globals()->Formats->AddFormat(u"0.0%"); // a custom format the source has not: indexes differ
  const int32_t sourceFormat = source.Globals()->Formats->AddFormat(u"#,##0.000");
  TChartRecordList top;
  // With false the link keeps the given format index as its own, which is what makes the copy
  // below translate it.
  auto link = TChartAIRecord::CreateFromData(&source.Xls, TChartAIRecord::LinkValues, u"=Data!$A$1:$A$3", false,
                                             sourceFormat, top.GetCache());
  TSheet* from = source.Xls.GetWorkbook().Sheets->Get_Item(0);
  TSheet* to = dest.Xls.GetWorkbook().Sheets->Get_Item(0);
  TSheetInfo info(0, 0, 0, source.Globals(), dest.Globals(), from, to, false);
  TChartRecordList other;
  std::unique_ptr<TChartBaseRecord> copied = link->CopyTo(other.GetCache(), &info);
  auto& copy = dynamic_cast<TChartAIRecord&>(*copied);
  // An index has a meaning only inside its workbook, so the copy is checked by the format string
  // it leads to. The destination already had one more custom format, hence the different number.
  EXPECT_EQ(dest.Globals()->Formats->Format(copy.FormatIndex), u"#,##0.000");
  EXPECT_NE(copy.FormatIndex, sourceFormat);
  EXPECT_EQ(copy.GetDefinition(to->Cells.get()), u"=Data!$A$1:$A$3");
  EXPECT_EQ(other.GetCache()->AIRecords->Get_Count(), 0); // registered only once added to a list
  // Within one workbook the index stays.
  TSheetInfo same(0, 0, 0, source.Globals(), source.Globals(), from, from, false);
  EXPECT_EQ(dynamic_cast<TChartAIRecord&>(*link->CopyTo(top.GetCache(), &same)).FormatIndex, sourceFormat);
}

TEST(ChartAIRecord, ValuesOfReferencesAreTheStoredValues) {
  TBook book;
  struct TCase {
    std::u16string Formula;
    bool ByRowsIn;
    std::vector<std::u16string> Texts; // values as text ("" for empty)
    bool ByRowsOut;
    std::vector<std::u16string> Formats;
  };
  // Turns each value into a short text that also shows its type: a number becomes "n" and its last
  // whole digit, so 3 gives "n3" and 40 gives "n0". Types the table does not expect give "?".
  const auto asText = [](const TCellValue& v) -> std::u16string {
    if (v.IsString()) return v.Text.Value();
    if (v.IsNumber()) return u"n" + std::u16string(1, static_cast<char16_t>(u'0' + static_cast<int>(v.Value) % 10));
    return v.IsEmpty() ? u"" : u"?";
  };
  // ByRows goes in as asked and comes out as used. One row (A1:E1) comes out false and one column
  // (A1:A3) true whatever was passed, while A2:B3 keeps the true it was given. There each row is
  // one point whose two cells are joined with "\n\n", the 7 as "7.00" through its number format,
  // and the formats are listed per column: none for A, "0.00" for B.
  const TCase cases[] = {
      {u"=Data!$A$1:$E$1", true, {u"n1", u"n2", u"n3", u"n4", u"n5"}, false, {}},
      {u"=Data!$A$1:$A$3", false, {u"n1", u"North", u"South"}, true, {}},
      // Two columns, points along rows: the second column's text comes first.
      {u"=Data!$A$2:$B$3", true, {u"7.00\n\nNorth", u"8.00\n\nSouth"}, true, {u"", u"0.00"}},
      {u"=(Data!$B$2,Data!$A$1)", true, {u"n7", u"n1"}, false, {u"0.00", u""}},
      {u"=Twice", true, {u"n1", u"n2", u"n3", u"n4", u"n5"}, false, {}},
      {u"=Data!$B$4", true, {u"n0"}, false, {}}, // 40, the formula's cached result
  };
  for (const TCase& c : cases) {
    auto link = Linked(book, TChartAIRecord::LinkValues, c.Formula);
    // CalcValues changes this variable, so each case gets a fresh copy and the result is compared
    // after the call. Formats are requested, and compared, only in the cases that list some.
    bool byRows = c.ByRowsIn;
    const TChartLinkedValues values =
        TChartAIRecord::CalcValues(link->Tokens.get(), &book.Xls, 2, !c.Formats.empty(), false, byRows, 1, {});
    std::vector<std::u16string> texts;
    for (const TCellValue& v : values.Values) texts.push_back(asText(v));
    EXPECT_EQ(texts, c.Texts) << std::string(c.Formula.begin(), c.Formula.end());
    EXPECT_EQ(byRows, c.ByRowsOut) << std::string(c.Formula.begin(), c.Formula.end());
    if (!c.Formats.empty()) EXPECT_EQ(values.Formats, c.Formats) << std::string(c.Formula.begin(), c.Formula.end());
  }
}

TEST(ChartAIRecord, OtherFormulasGiveTheCachedValues) {
  TBook book;
  TChartSIIndexRecord cache(1);
  // Points 0 and 2 of series 1 are filled and point 1 is left out. The gap must come back as an
  // empty value, so that 3.0 stays on point 2 and the list has three entries.
  cache.Cells->SetCell(0, TCell::Create(1, 0, new TNumberRecord(9.5)));
  cache.Cells->SetCell(2, TCell::Create(1, 0, new TNumberRecord(3.0)));
  TChartCachedData data;
  data.Values = &cache;
  // More cells than a chart reads: the formula stands for its cached values too.
  book.Xls.SetCellValue(1, 40000, 100, TCellValue(1.0), -1);
  // None of these is a readable reference to cells of this workbook: a function, a calculation, a
  // lost reference, another file and a range that is too large. Each link still keeps its formula
  // and takes its values from the cache, here {&data, 1}, series 1.
  for (const std::u16string formula : {u"=SUM(Data!$A$1:$E$1)", u"=Data!$A$1:$E$1+1", u"=#REF!",
                                       u"='[Other.xls]Data'!$A$1:$A$3", u"=Data!$A$1:$CV$40000"}) {
    auto link = Linked(book, TChartAIRecord::LinkValues, formula);
    bool byRows = true;
    const TChartLinkedValues values =
        link->GetValues(link->ReferenceType, &book.Xls, 2, nullptr, false, false, byRows, {&data, 1});
    ASSERT_EQ(values.Values.size(), 3u);
    EXPECT_EQ(values.Values[0].Value, 9.5);
    EXPECT_TRUE(values.Values[1].IsEmpty());
    EXPECT_EQ(values.Values[2].Value, 3.0);
    // Without cached values: none.
    EXPECT_TRUE(link->GetValues(link->ReferenceType, &book.Xls, 2, nullptr, false, {}).Values.empty());
  }
}

TEST(ChartAIRecord, MalformedBodiesAreInvalid) {
  TFunctionCache functions;
  struct TCase {
    const char* What;
    TBytes Body;
  };
  // The fixed part of a link body is eight bytes, the last two being the formula length. The first
  // body has seven; the second announces 11 formula bytes and has three.
  const TCase cases[] = {
      {"short", {0, 2, 0, 0, 0, 0, 0}},
      {"formula past the body", {1, 2, 0, 0, 0, 0, 11, 0, 0x3B, 0, 0}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ErrorOf([&] { TChartAIRecord::CreateFromBiff8(nullptr, &functions, 0x1051, c.Body); }),
              XlsErr::ErrExcelInvalid)
        << c.What;
  // Token bytes the formula reader cannot read raise its error, never more.
  const TBytes garbage = {1, 2, 0, 0, 0, 0, 3, 0, 0xFF, 0xFF, 0xFF};
  EXPECT_THROW(TChartAIRecord::CreateFromBiff8(nullptr, &functions, 0x1051, garbage), ESarvexException);
  const TBytes shortArea = {1, 2, 0, 0, 0, 0, 3, 0, 0x3B, 0, 0};
  EXPECT_THROW(TChartAIRecord::CreateFromBiff8(nullptr, &functions, 0x1051, shortArea), ESarvexException);
}

// ---- corpus charts

uint16_t Word(const TBytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }

// The bodies of every record of an id in a file's workbook stream.
std::vector<TBytes> BodiesOf(const fs::path& path, uint16_t wanted) {
  std::ifstream in(path, std::ios::binary);
  const TBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  morvaine::runtime::TReadOnlyMemoryStream input(bytes);
  TOle2File file(input);
  std::vector<TBytes> bodies;
  // A file of another format or without this stream gives an empty list, not an error; the caller
  // checks for that.
  if (file.NotXls97() || !file.SelectStream(u"Workbook", true)) return bodies;
  TBytes stream(static_cast<size_t>(file.Length()));
  file.Read(stream);
  for (size_t p = 0; p + 4 <= stream.size();) {
    const uint16_t id = Word(stream, p);
    const size_t size = Word(stream, p + 2);
    // A record that claims more bytes than are left ends the walk, and the bodies found so far are
    // returned. Otherwise each step goes on by at least the four header bytes, so the loop ends
    // even on records of size zero.
    if (p + 4 + size > stream.size()) break;
    if (id == wanted) bodies.emplace_back(stream.begin() + static_cast<ptrdiff_t>(p + 4),
                                          stream.begin() + static_cast<ptrdiff_t>(p + 4 + size));
    p += 4 + size;
  }
  return bodies;
}

TEST(ChartAIRecord, CorpusLinksWriteBackByteForByte) {
  const fs::path corpus = fs::path(morvaine::test::CorpusDir()) / "xls";
  if (!fs::is_directory(corpus)) MORVAINE_SKIP_MISSING() << "the sample corpus is missing: " << corpus;
  TFunctionCache functions;
  int formulas = 0;
  for (const char* name : {"poi-SimpleChart.xls", "gnumeric-chart-tests-excel.xls"}) {
    const std::vector<TBytes> bodies = BodiesOf(corpus / name, 0x1051);
    EXPECT_FALSE(bodies.empty()) << name;
    for (const TBytes& body : bodies) {
      // There are no globals here, only the function table, which is enough to split the formulas
      // into tokens. The bytes must then be rebuilt from those tokens, unlike in the read further
      // down that has neither.
      auto link = TChartAIRecord::CreateFromBiff8(nullptr, &functions, 0x1051, body);
      EXPECT_EQ(link->BuildBody(nullptr), body) << name;
      EXPECT_EQ(static_cast<size_t>(link->TotalSizeNoHeaders()), body.size()) << name;
      if (link->Tokens && link->Tokens->Count() > 0) ++formulas;
      // Read without a workbook, the formula is kept as its bytes.
      EXPECT_EQ(TChartAIRecord::CreateFromBiff8(nullptr, nullptr, 0x1051, body)->BuildBody(nullptr), body) << name;
    }
  }
  // Links without a formula would pass the checks above without testing any token, so this makes
  // sure that the samples really exercise formulas.
  EXPECT_GT(formulas, 100);
}

} // namespace
