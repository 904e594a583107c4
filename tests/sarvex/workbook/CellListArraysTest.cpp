/*
 * Covers array formulas, what-if tables and structured references, from recognising their text to
 * storing, looking up and saving them. In the cell list, the first cell of an array or table owns
 * the record, and lookups of other cells must not mistake them for owners. The virtual reader does
 * the same job for cells that are not stored: it keeps owners until the sheet is cleared and
 * builds formulas for members on request. Cell list positions are zero-based, while TCellAddress
 * and the ranges returned by GetTable are one-based.
 */
#include <gtest/gtest.h>

#include "CellStore.h"
#include "../core/ErrorOf.h"
#include "runtime/Unicode.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/VirtualReader.h"
#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/workbook/StructRefAreas.h"
#include "sarvex/workbook/TokenManipulator.h"

using namespace sarvex;
using sarvex::test::XlsErrorOf;

namespace {

using TStore = test::TCellStore;

} // namespace

TEST(CellListArrays, WhatIfTextsAreRecognised) {
  TStore s;
  TCellAddress r, c;
  // Letter case and the blank after the comma do not matter. The two inputs come back through the
  // reference parameters.
  EXPECT_TRUE(s.Cells.IsWhatIf(u"{=table(A1, B1)}", r, c));
  EXPECT_EQ(r.Get_CellRef(), u"A1");
  EXPECT_EQ(c.Get_CellRef(), u"B1");
  EXPECT_TRUE(s.Cells.IsWhatIf(u"{=TABLE(,)}", r, c));
  EXPECT_TRUE(r.IsNull() && c.IsNull());
  EXPECT_TRUE(s.Cells.IsWhatIf(u"{=TABLE(x!,B2)}", r, c)); // an invalid part is an empty input
  EXPECT_TRUE(r.IsNull());
  for (const char16_t* text : {u"{=TABLE(A1,B1)", u"{=TABLE(A1)}", u"{=TABLE(A1,B1,C1)}", u"=TABLE(A1,B1)"})
    EXPECT_FALSE(s.Cells.IsWhatIf(text, r, c)) << morvaine::runtime::Utf16ToUtf8(text);
  // Only the opening "{=" is tested, so a text without its closing brace passes here, although
  // IsWhatIf above rejects one.
  EXPECT_TRUE(TCellList::IsArray(u"{="));
  EXPECT_FALSE(TCellList::IsArray(u"{"));
}

TEST(CellListArrays, RectanglesPointAtTheirFirstCell) {
  TStore s;
  s.Cells.SetValueWithArrays(1, 1, TCellValue(TFormula::Create(u"{=A1:B2*2}", {}, TFormulaSpan::Create(2, 2, true))),
                             -1);
  for (int32_t row : {1, 2})
    for (int32_t col : {1, 2}) {
      const TFormulaRecord* f = s.Cells.GetFormula(row, col);
      ASSERT_TRUE(f);
      // Each cell of the rectangle, the first included, holds just a token pointing at the first
      // cell. The Array record hangs on that cell alone, which is why moving or clearing it
      // affects the other three.
      const auto* exp = dynamic_cast<const TExp_Token*>(f->GetData()->GetToken(0));
      ASSERT_TRUE(exp);
      EXPECT_EQ(exp->Row, 1);
      EXPECT_EQ(exp->Col, 1);
      EXPECT_EQ(f->Array != nullptr, row == 1 && col == 1);
    }
  // Three tokens: the area, the constant 2 and the multiplication.
  EXPECT_EQ(s.Cells.GetArrayFormula(1, 1).Count(), 3);

  // Flags and inputs of the TABLE record by the inputs given.
  const struct {
    // Inputs are one-based addresses but are stored zero-based: row 2, column 1 becomes 1 and 0.
    // With both inputs given, the first pair holds the row input, and with none both fields are
    // -1.
    TCellAddress Row, Col;
    int32_t Flags, FirstRow, FirstCol;
  } cases[] = {
      {TCellAddress(2, 1), TCellAddress(), 0x04, 1, 0},
      {TCellAddress(), TCellAddress(2, 2), 0x00, 1, 1},
      {TCellAddress(1, 1), TCellAddress(1, 2), 0x08, 0, 0},
      {TCellAddress(), TCellAddress(), 0x34, -1, -1},
  };
  for (const auto& c : cases) {
    // Every case writes over the same rectangle, so each pass also shows that the previous table's
    // flags and inputs are replaced.
    s.Cells.AddWhatIfTable(TXlsCellRange(10, 3, 12, 5), c.Row, c.Col, -1);
    const TTableRecord& table = s.Cells.GetTableFormula(10, 3);
    EXPECT_EQ(table.OptionFlags, c.Flags);
    EXPECT_EQ(table.FirstInputRow, c.FirstRow);
    EXPECT_EQ(table.FirstInputCol, c.FirstCol);
    TCellAddress row, col;
    TXlsCellRange range;
    s.Cells.GetTable(10, 3, row, col, range);
    EXPECT_TRUE(range.Equals(TXlsCellRange(11, 4, 13, 6)));
    EXPECT_EQ(row.IsNull(), c.Row.IsNull());
    EXPECT_EQ(col.IsNull(), c.Col.IsNull());
    // This cell is inside the table but is not its first one, so the range comes back null and no
    // error is raised.
    s.Cells.GetTable(11, 4, row, col, range);
    EXPECT_TRUE(range.IsNull());
  }
  s.Cells.AddWhatIfTable(TXlsCellRange(20, 5, 19, 4), TCellAddress(), TCellAddress(), -1); // reversed: ignored
  EXPECT_FALSE(s.Cells.GetFormula(20, 5));
}

TEST(CellListArrays, LookupsAnswerOrRaise) {
  TStore s;
  s.Cells.SetValue(0, 0, TCellValue(1.0), -1);
  s.Cells.AddWhatIfTable(TXlsCellRange(2, 0, 2, 0), TCellAddress(1, 1), TCellAddress(), -1);
  TArrayRecord* array = nullptr;
  // The Found call answers false for positions outside the stored cells, whereas the Get calls
  // below raise.
  EXPECT_FALSE(s.Cells.FoundArrayFormula(100000, 0, array));
  EXPECT_FALSE(s.Cells.FoundArrayFormula(0, -1, array));
  // The codes tell the reasons apart: 37 for the row, 38 for the column, 40 for a cell without a
  // formula, and 8 for a formula that belongs to a table and not to an array.
  EXPECT_EQ(XlsErrorOf([&] { s.Cells.GetArrayFormula(100000, 0); }), XlsErr{37});
  EXPECT_EQ(XlsErrorOf([&] { s.Cells.GetArrayFormula(0, -1); }), XlsErr{38});
  EXPECT_EQ(XlsErrorOf([&] { s.Cells.GetArrayFormula(0, 0); }), XlsErr{40});
  EXPECT_EQ(XlsErrorOf([&] { s.Cells.GetArrayFormula(2, 0); }), XlsErr{8});
  EXPECT_EQ(XlsErrorOf([&] { s.Cells.GetTableFormula(0, 5); }), XlsErr{40});
}

// Members of an XLSX array formula get a formula of their own with the owner's tokens.
TEST(CellListArrays, VirtualReadsAnswerArrayMembers) {
  TStore s;
  s.Cells.SetValue(0, 0, TCellValue(TFormula::Create(u"=B1*2")), -1);
  TFormulaRecord* owner = s.Cells.GetFormula(0, 0);
  TVirtualReader reader(nullptr, nullptr);
  // The range spans rows 0 to 2 and columns 0 to 1, so (2, 1) is its last member and (3, 0) lies
  // just below it.
  reader.AddArray(TXlsCellRange(0, 0, 2, 1), owner);
  const std::unique_ptr<TFormulaRecord> member = reader.GetArray(2, 1);
  ASSERT_TRUE(member);
  EXPECT_EQ(member->Row, 2);
  EXPECT_EQ(member->GetData()->Count(), owner->GetData()->Count());
  // The member takes the owner's tokens but starts without a result, because each cell of an array
  // has its own value.
  EXPECT_TRUE(member->Get_Result().IsEmpty());
  EXPECT_FALSE(reader.GetArray(0, 0)); // the owner's own cell
  EXPECT_FALSE(reader.GetArray(3, 0));
  reader.ClearSheet();
  EXPECT_FALSE(reader.GetArray(2, 1));

  // Owners of arrays and tables are kept for their members until the sheet changes.
  TVirtualCellList& kept = reader.CellList();
  s.Cells.AddWhatIfTable(TXlsCellRange(5, 0, 6, 1), TCellAddress(1, 1), TCellAddress(), -1);
  TFormulaRecord* table = s.Cells.GetFormula(5, 0);
  TTableRecord* found = nullptr;
  kept.AddTable(5, 0, table);
  EXPECT_TRUE(kept.FoundTableFormula(5, 0, found));
  // The list hands out the owner's own table record and not a copy, so the cell store must outlive
  // these lookups.
  EXPECT_EQ(found, table->Table.get());
  EXPECT_TRUE(kept.HasRecord(5, 0));
  // A second owner at the same position is refused; clearing the sheet is what frees it.
  EXPECT_THROW(kept.AddTable(5, 0, table), ESarvexException);
  kept.ClearSheet();
  EXPECT_FALSE(kept.HasRecord(5, 0));
}

// A structured reference whose table the workbook does not hold is written to BIFF8 as a 3-D
// area error (#REF!), and the save reports it.
TEST(CellListArrays, UnresolvedStructuredReferencesAreReportedWhenSaved) {
  struct TListener : ISarvexTraceListener {
    std::vector<std::u16string> Members;
    void OnError(const TSarvexErrorInfo& e) override {
      if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&e)) Members.push_back(left->Member);
    }
  } listener;
  // The listener receives errors only while this scope lives, so it must be set up before the
  // save.
  TSarvexTrace::TListenerScope scope(listener);
  TParsedTokenList tokens(TParsedTokenList::TTokenArray{new TStructRefToken(nullptr, true, 0, u"", u"[#Data],[Col]", u"Tbl", -1)});
  test::TRecordingStream stream;
  TStructRefAreas areas(nullptr, 0, true);
  TTokenManipulator::SaveToStream(nullptr, stream, TFormulaType::Normal, true, tokens, &areas);
  // The first word is the token length, 11: the 0x3D token byte and ten zero bytes of operand. The
  // replacement therefore keeps the full size of a 3-D area token.
  EXPECT_EQ(stream.Bytes, (std::vector<uint8_t>{11, 0, 0x3D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(listener.Members, std::vector<std::u16string>{u"structured reference Tbl[[#Data],[Col]]"});
}
