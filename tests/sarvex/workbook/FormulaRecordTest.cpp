// Formula cells, their cached results, the STRING and TABLE records they carry and the formula
// cache of the cell store.
#include "sarvex/workbook/FormulaRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "CellStore.h"
#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/TableToken.h"
#include "sarvex/records/StringRecord.h"
#include "sarvex/records/TableRecord.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/workbook/MultipleValueRecord.h"
#include "sarvex/workbook/SheetGlobals.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_FormulaRecordTest {

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<TParsedTokenList> Tokens(TBaseParsedToken* token) {
  return std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{token});
}

std::unique_ptr<TFormulaRecord> Formula(int32_t row, int32_t col, TSingleFormulaValue result = {},
                                        TBaseParsedToken* token = nullptr) {
  return TFormulaRecord::Create(row, col, TXlsCellRange::Null(), Tokens(token ? token : new TExp_Token(row, col)),
                                nullptr, TFormula::Create(u"", result), 0, false, 0, false);
}

Bytes ResultBytes(const TSingleFormulaValue& value) {
  const auto bytes = Formula(0, 0, value)->FormulaResultAsByteArray();
  return Bytes(bytes.begin(), bytes.end());
}

using TStore = test::TCellStore;

} // namespace

// The 8 result bytes of a FORMULA record for every kind of result, and their reading back.
TEST(FormulaRecord, ResultBytesForEveryKind) {
  const struct {
    TSingleFormulaValue Value;
    Bytes Expected;
  } cases[] = {
      {TSingleFormulaValue(u"text"), {0x00, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
      {TSingleFormulaValue(u""), {0x03, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
      {TSingleFormulaValue(true), {0x01, 0, 0x01, 0, 0, 0, 0xFF, 0xFF}},
      {TSingleFormulaValue(false), {0x01, 0, 0x00, 0, 0, 0, 0xFF, 0xFF}},
      {TSingleFormulaValue(TVevFormulaErrorValue::ErrDiv0), {0x02, 0, 0x07, 0, 0, 0, 0xFF, 0xFF}},
      // An empty result is written as #N/A.
      {TSingleFormulaValue(), {0x02, 0, 0x2A, 0, 0, 0, 0xFF, 0xFF}},
      {TSingleFormulaValue(1.5), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {TSingleFormulaValue::CreateDateTime(2.0), {0, 0, 0, 0, 0, 0, 0x00, 0x40}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResultBytes(c.Value), c.Expected);
    const TSingleFormulaValue back = TFormulaRecord::DecodeResult(c.Expected);
    if (c.Value.IsEmpty())
      EXPECT_TRUE(back.IsError());
    else if (c.Value.IsDateTime())
      EXPECT_EQ(back.AsNumber(), 2.0);
    else if (c.Value.IsString())
      EXPECT_TRUE(back.IsString() && back.AsString().empty()); // the STRING record brings the text
    else
      EXPECT_TRUE(back == c.Value);
  }
  // Unknown type bytes and error codes read as an empty result.
  EXPECT_TRUE(TFormulaRecord::DecodeResult(Bytes{0x07, 0, 0, 0, 0, 0, 0xFF, 0xFF}).IsEmpty());
  EXPECT_TRUE(TFormulaRecord::DecodeResult(Bytes{0x02, 0, 0x99, 0, 0, 0, 0xFF, 0xFF}).IsEmpty());
}

TEST(FormulaRecord, ClearedResultAndStringRecord) {
  auto f = Formula(0, 0, TSingleFormulaValue(u"abc"));
  ASSERT_TRUE(f->Get_HasStringRecord());
  ASSERT_NE(f->Get_StringRecord(), nullptr);
  EXPECT_EQ(f->Get_StringRecord()->Records().size(), 1u);
  f->Chn = std::array<uint8_t, 4>{1, 2, 3, 4};
  f->ClearResult();
  EXPECT_EQ(ResultBytes(f->Get_Result()), (Bytes{0x02, 0, 0x2A, 0, 0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(*f->Chn, (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_FALSE(f->Get_HasStringRecord());
  EXPECT_EQ(f->Get_StringRecord(), nullptr);
  // Storing an empty value as a result stores the number 0.
  f->SetFormulaResult(TCellValue::Empty(), false);
  EXPECT_TRUE(f->Get_Result() == TSingleFormulaValue(0.0));
}

// STRING records split at their limits; a 2-byte character is never cut.
TEST(StringRecord, RecordsAtTheLimits) {
  {
    TStringRecordData empty(u"");
    ASSERT_EQ(empty.Records().size(), 1u);
    EXPECT_EQ(empty.Records()[0], (Bytes{0x07, 0x02, 3, 0, 0, 0, 0}));
  }
  {
    TStringRecordData full(std::u16string(8216, u'a'));
    ASSERT_EQ(full.Records().size(), 1u);
    EXPECT_EQ(full.Get_Length(), 8223);
  }
  {
    TStringRecordData over(std::u16string(8217, u'a'));
    ASSERT_EQ(over.Records().size(), 2u);
    EXPECT_EQ(over.Records()[0].size(), 8223u);
    EXPECT_EQ(over.Records()[1], (Bytes{0x3C, 0, 2, 0, 0x00, 'a'}));
  }
  {
    TStringRecordData wide(std::u16string(5000, u'\u4E2D'));
    ASSERT_EQ(wide.Records().size(), 2u);
    const Bytes& first = wide.Records()[0];
    EXPECT_EQ(first.size(), 8223u);
    EXPECT_EQ(first[4] | (first[5] << 8), 5000);
    EXPECT_EQ(first[6], 1);
    EXPECT_EQ((first.size() - 7) / 2, 4108u);
    const Bytes& second = wide.Records()[1];
    EXPECT_EQ(second[4], 1);
    EXPECT_EQ((second.size() - 5) / 2, 892u);
    // The records written equal the length reported, and read back as the text.
    TRecordingStream stream;
    wide.SaveToStream(stream);
    EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), wide.Get_Length());
    auto chain = std::make_unique<TContinueRecord>(0x003C, Bytes(second.begin() + 4, second.end()));
    std::unique_ptr<TContinueRecord> head = std::move(chain);
    TStringRecord read(0x0207, Bytes(first.begin() + 4, first.end()), head);
    EXPECT_EQ(read.Value(), std::u16string(5000, u'\u4E2D'));
  }
  // A STRING record is never written or copied by itself.
  TStringRecord record(u"x");
  EXPECT_EQ(record.Value(), u"x");
  EXPECT_EQ(record.TotalSize(), 0);
  EXPECT_EQ(record.DoCopyTo(nullptr), nullptr);
}

// A long text result with emoji: no record ends between the two halves of a surrogate pair, so
// readers that decode each record's characters on their own read it; the records read back whole.
TEST(StringRecord, SurrogatePairsStayInOneRecord) {
  std::u16string smiles;
  for (int i = 0; i < 5000; ++i) smiles += u"\U0001F600";
  const struct {
    const char* Name;
    std::u16string Text;
    std::vector<size_t> Units; // UTF-16 units in each record
  } cases[] = {
      {"pair across the first record's end", u"a" + smiles, {4107, 4108, 1786}},
      {"pair across a continuation's end", smiles, {4108, 4108, 1784}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TStringRecordData data(c.Text);
    std::vector<size_t> units;
    std::u16string joined;
    for (size_t r = 0; r < data.Records().size(); ++r) {
      const Bytes& record = data.Records()[r];
      std::u16string piece;
      for (size_t at = r == 0 ? 7 : 5; at + 1 < record.size(); at += 2)
        piece.push_back(static_cast<char16_t>(record[at] | (record[at + 1] << 8)));
      EXPECT_FALSE(piece.empty() || (piece.front() >= 0xDC00 && piece.front() <= 0xDFFF)) << r;
      EXPECT_FALSE(piece.back() >= 0xD800 && piece.back() <= 0xDBFF) << r;
      units.push_back(piece.size());
      joined += piece;
    }
    EXPECT_EQ(units, c.Units);
    EXPECT_EQ(joined, c.Text);
    TRecordingStream stream;
    data.SaveToStream(stream);
    EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), data.Get_Length());
    // Read back through the CONTINUE chain.
    std::unique_ptr<TContinueRecord> head;
    for (size_t r = data.Records().size() - 1; r > 0; --r) {
      const Bytes& body = data.Records()[r];
      auto piece = std::make_unique<TContinueRecord>(0x003C, Bytes(body.begin() + 4, body.end()));
      if (head) piece->AddContinue(std::move(head));
      head = std::move(piece);
    }
    const Bytes& first = data.Records()[0];
    TStringRecord read(0x0207, Bytes(first.begin() + 4, first.end()), head);
    EXPECT_EQ(read.Value(), c.Text);
  }
}

TEST(StringRecord, CutBodyIsRefused) {
  TStringRecord record(0x0207, Bytes{5, 0, 0, 'a', 'b'});
  EXPECT_THROW(record.Value(), ESarvexException);
}

// TABLE records: reading, writing without changing the record, and following cell edits.
TEST(TableRecord, ReadsAndWrites) {
  const Bytes body = {1, 0, 3, 0, 2, 4, 0x06, 0, 0, 0, 0x2C, 0x01, 0x70, 0x11, 1, 0};
  auto table = TTableRecord::CreateFromBiff8(0x0236, body);
  EXPECT_EQ(table->OptionFlags, 0x04 | 0x10); // 0x02 cleared, input 1 past column 255 deleted
  EXPECT_TRUE(table->Get_IsDeleted1());
  EXPECT_EQ(table->FirstInputRow, -1);
  EXPECT_EQ(table->SecondInputRow, 0x1170);
  EXPECT_TRUE(table->Get_CellInputIsRow());

  TTableRecord two(0x0236, 0x08, 1, 2, 3, 4, 5, 6, 70000, 1);
  TRecordingStream stream;
  two.SaveToStream(stream);
  EXPECT_EQ(stream.Bytes, (Bytes{0x36, 0x02, 16, 0, 1, 0, 3, 0, 2, 4, 0x28, 0, 5, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), two.TotalSize());
  EXPECT_EQ(two.SecondInputRow, 70000);
  EXPECT_EQ(two.OptionFlags, 0x08);
  EXPECT_THROW(TTableRecord::CreateFromBiff8(0x0236, Bytes(15, 0)), ESarvexException);
}

TEST(TableRecord, FollowsCopiesAndMoves) {
  TTableRecord table(0x0236, 0x08 | 0x20, 2, 2, 5, 4, 0, 0, -1, -1);
  table.ArrangeCopyRange(2, 0);
  EXPECT_EQ(table.FirstRow, 4);
  EXPECT_EQ(table.LastRow, 7);
  EXPECT_EQ(table.FirstInputRow, 2);
  EXPECT_TRUE(table.Get_IsDeleted2());

  // The whole rectangle moves; the input outside the moved range stays.
  table.ArrangeMoveRange(TXlsCellRange(4, 2, 7, 4), 10, 3);
  EXPECT_EQ(table.FirstRow, 10);
  EXPECT_EQ(table.FirstCol, 3);
  EXPECT_EQ(table.LastCol, 5);
  EXPECT_EQ(table.FirstInputRow, 2);

  // Part of the table, or a range across one of its rows, is refused and changes nothing.
  for (const TXlsCellRange& part : {TXlsCellRange(10, 3, 11, 5), TXlsCellRange(10, 20, 10, 22)}) {
    try {
      table.ArrangeMoveRange(part, 0, 0);
      ADD_FAILURE();
    } catch (const ESarvexXlsAdapterException& e) {
      EXPECT_EQ(e.ErrorCode(), XlsErr{68});
    }
    EXPECT_EQ(table.FirstRow, 10);
  }
  // A range that touches none of its rows and columns moves freely.
  table.ArrangeMoveRange(TXlsCellRange(0, 20, 1, 22), 0, 30);
  EXPECT_EQ(table.FirstRow, 10);

  // Inserted rows above push it down; a shift past the last row raises and leaves it.
  table.ArrangeInsertRange(TXlsCellRange(0, 0, 1, 255), 1, 0);
  EXPECT_EQ(table.FirstRow, 12);
  EXPECT_EQ(table.FirstInputRow, 4);
  EXPECT_THROW(table.ArrangeInsertRange(TXlsCellRange(0, 0, 0, 255), 2000000, 0), ESarvexException);
  EXPECT_EQ(table.FirstRow, 12);
}

TEST(TableToken, SameOnlyForTheSameClass) {
  TTableToken a(1, 2), b(1, 2), c(1, 3);
  TTableObjToken obj(1, 2);
  EXPECT_TRUE(a.Same(&b));
  EXPECT_FALSE(a.Same(&c));
  EXPECT_FALSE(a.Same(&obj));
  EXPECT_EQ(a.GetId(), 0x02);
}

// The formula cache lists exactly the formula cells stored in the rows.
TEST(FormulaCache, FollowsTheCellsOfTheStore) {
  TStore s;
  TFormulaCache& cache = s.Cells.FormulaCache();
  s.Cells.AddRecord(TCell::Create(1, 0, Formula(0, 1).release()), 0);
  s.Cells.AddRecord(TCell::Create(0, 0, Formula(3, 0).release()), 3);
  EXPECT_EQ(cache.Count(), 2);
  // Replacing a formula with a number takes it out; clearing the other one too.
  s.Cells.SetValue(0, 1, 5.0, -1);
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_EQ(cache.First()->Row, 3);
  s.Cells.ClearCell(3, 0);
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(cache.First(), nullptr);
  // A row freed whole takes its formulas out of the cache.
  s.Cells.AddRecord(TCell::Create(2, 0, Formula(7, 2).release()), 7);
  s.Cells.AddRecord(TCell::Create(3, 0, Formula(8, 3).release()), 8);
  s.Cells.RemoveAt(7);
  EXPECT_EQ(cache.Count(), 1);
  s.Cells.Clear();
  EXPECT_EQ(cache.Count(), 0);
}

TEST(FormulaCache, LinksInOrderAndTables) {
  TFormulaCache cache;
  auto a = Formula(0, 0), b = Formula(1, 0), c = Formula(2, 0);
  c->Table = std::make_unique<TTableRecord>(0x0236, 0x04, 2, 0, 3, 1, 0, 5, 0, 0);
  cache.Add(a.get());
  cache.Add(b.get());
  cache.Add(c.get());
  cache.Delete(b.get());
  EXPECT_FALSE(cache.Contains(b.get()));
  EXPECT_EQ(a->Next, c.get());
  EXPECT_EQ(c->Prev, a.get());
  const auto tables = cache.GetTables();
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].Row(), 3);
  EXPECT_EQ(tables[0].Col(), 1);
  cache.CleanFlags();
  EXPECT_FALSE(a->Get_Recalculated());
  cache.Delete(a.get());
  cache.Delete(c.get());
  EXPECT_EQ(cache.First(), nullptr);
  EXPECT_EQ(cache.Last(), nullptr);
}

// A value loaded after a formula of the same cell is its cached result; the formula stays.
TEST(FormulaCells, LoadedValueBecomesTheCachedResult) {
  TStore s;
  s.Cells.AddRecord(TCell::Create(2, 4, Formula(1, 2).release()), 1, true);
  s.Cells.AddRecord(TCell::Create(2, 9, new TNumberRecord(3.25)), 1, true);
  TCell cell;
  s.Cells.GetCell(1, 2, cell);
  ASSERT_NE(cell.Get_AsFormula(), nullptr);
  EXPECT_EQ(cell.Get_XF(), 9);
  EXPECT_EQ(cell.Get_AsFormula()->Get_Result().AsNumber(), 3.25);
  EXPECT_EQ(s.Cells.FormulaCache().Count(), 1);
  int32_t kind = 0, err = 0;
  EXPECT_EQ(cell.GetNumericValue(kind, err), 3.25);
  EXPECT_EQ(kind, 1);
  // Without CheckValue a value replaces the formula.
  s.Cells.AddRecord(TCell::Create(2, 0, new TNumberRecord(1.0)), 1, false);
  s.Cells.GetCell(1, 2, cell);
  EXPECT_EQ(cell.Get_AsFormula(), nullptr);
  EXPECT_EQ(s.Cells.FormulaCache().Count(), 0);
}

// The cells of a MULRK record over a row that already holds a formula: the one on the formula's
// cell is its cached result, those before and after it join the row in column order.
TEST(FormulaCells, MultipleValuesAroundAFormulaKeepIt) {
  TStore s;
  s.Cells.AddRecord(TCell::Create(3, 4, Formula(1, 3).release()), 1, true);
  std::vector<uint8_t> body = {1, 0, 2, 0}; // row 1, columns 2 to 4
  for (uint32_t value : {10u, 20u, 30u}) {
    const uint32_t rk = (value << 2) | 2; // an integer RK
    body.insert(body.end(), {7, 0, uint8_t(rk), uint8_t(rk >> 8), uint8_t(rk >> 16), uint8_t(rk >> 24)});
  }
  body.insert(body.end(), {4, 0});
  s.Cells.AddMultipleCells(std::make_unique<TMulRKRecord>(body, nullptr), 1);
  ASSERT_EQ(s.Cells.Cells(1)->Count(), 3);
  for (int32_t index = 0; index < 3; ++index) EXPECT_EQ(s.Cells.Cells(1)->Get_Item(index).Get_Col(), index + 2);
  TCell cell;
  s.Cells.GetCell(1, 3, cell);
  ASSERT_NE(cell.Get_AsFormula(), nullptr);
  EXPECT_EQ(cell.Get_XF(), 7);
  EXPECT_EQ(cell.Get_AsFormula()->Get_Result().AsNumber(), 20);
  EXPECT_EQ(s.Cells.FormulaCache().Count(), 1);
  for (int32_t col : {2, 4}) {
    TCellValue v;
    int32_t xf = -1;
    s.Cells.GetValue(1, col, -1, v, xf);
    EXPECT_EQ(v.Value, col * 10 - 10);
  }
}

// Array and table members know the span of the definition their first cell holds.
TEST(FormulaCells, SpansOfArrayAndTableMembers) {
  TStore s;
  auto master = Formula(1, 1);
  master->Array = std::make_unique<TArrayRecord>(0x0221, nullptr, TXlsCellRange(1, 1, 2, 3), 0);
  s.Cells.AddRecord(TCell::Create(1, 0, master.release()), 1);
  s.Cells.AddRecord(TCell::Create(2, 0, Formula(2, 2, {}, new TExp_Token(1, 1)).release()), 2);
  auto tableMaster = Formula(5, 0, {}, new TTableToken(5, 0));
  tableMaster->Table = std::make_unique<TTableRecord>(0x0236, 0x04, 5, 0, 6, 0, 0, 9, 0, 0);
  s.Cells.AddRecord(TCell::Create(0, 0, tableMaster.release()), 5);
  s.Cells.AddRecord(TCell::Create(0, 0, Formula(6, 0, {}, new TTableToken(5, 0)).release()), 6);

  const TFormulaSpan arrayMember = s.Cells.GetFormula(2, 2)->GetSpan(&s.Cells);
  EXPECT_EQ(arrayMember.Get_RowSpan(), 2);
  EXPECT_EQ(arrayMember.Get_ColSpan(), 3);
  EXPECT_FALSE(arrayMember.Get_IsTopLeft());
  EXPECT_TRUE(s.Cells.GetFormula(1, 1)->GetSpan(&s.Cells).Get_IsTopLeft());
  const TFormulaSpan tableMember = s.Cells.GetFormula(6, 0)->GetSpan(&s.Cells);
  EXPECT_EQ(tableMember.Get_RowSpan(), 2);
  EXPECT_FALSE(tableMember.Get_IsTopLeft());
  TArrayRecord* array = nullptr;
  EXPECT_FALSE(s.Cells.FoundArrayFormula(70000, 1, array));
  EXPECT_FALSE(s.Cells.FoundArrayFormula(-1, 1, array));
  EXPECT_FALSE(s.Cells.FoundArrayFormula(2, 2, array));
}

} // namespace file_FormulaRecordTest
