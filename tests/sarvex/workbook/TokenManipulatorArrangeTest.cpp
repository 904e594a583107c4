#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../formula/FormulaWorkbook.h"
#include "../formula/TokenText.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/FormulaBounds.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/IReferences.h"
#include "sarvex/formula/TableToken.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/TokenManipulator.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

// A formula of the first sheet, as plain tokens or, with Relative, as the offsets a shared
// formula of cell (Row, Col) holds.
struct TAt {
  bool Relative = false;
  int32_t Row = 0, Col = 0;
};

std::unique_ptr<TParsedTokenList> Parse(TFormulaWorkbook& wb, const std::u16string& text, TAt at = {}) {
  TFormulaConvertTextToInternal c(&wb, 1, false, text, true, at.Relative);
  c.SetStartForRelativeRefs(at.Row, at.Col);
  c.Parse();
  return c.GetTokens();
}

std::string Tokens(TFormulaWorkbook& wb, const std::u16string& text, TAt at = {}) {
  return ListText(*Parse(wb, text, at));
}

// "A5:Z6" as a 0-based block.
TXlsCellRange Block(std::u16string_view text) { return TXlsCellRange(text).Dec(); }

TSheetInfo Info(int32_t insSheet, int32_t formulaSheet, bool semiAbsolute = false) {
  return TSheetInfo(insSheet, formulaSheet, formulaSheet, nullptr, nullptr, static_cast<TSheet*>(nullptr),
                    static_cast<TSheet*>(nullptr), semiAbsolute);
}

// One adjustment for insertions (counts), deletions (negative counts) and copies (offsets).
struct TInsert {
  std::u16string Range;
  int32_t Rows = 0, Cols = 0;
  int32_t CopyRows = 0, CopyCols = 0;
  int32_t InsSheet = 0, FormulaSheet = 0;
  bool KeepAbsolute = true, SemiAbsolute = false;
};

std::string Insert(TFormulaWorkbook& wb, const std::u16string& text, const TInsert& op, TAt at = {}) {
  auto tokens = Parse(wb, text, at);
  TSheetInfo info = Info(op.InsSheet, op.FormulaSheet, op.SemiAbsolute);
  TTokenManipulator::ArrangeInsertAndCopyRange(*tokens, Block(op.Range), at.Row, at.Col, op.Rows, op.Cols,
                                               op.CopyRows, op.CopyCols, info, op.KeepAbsolute, nullptr);
  return ListText(*tokens);
}

std::string Move(TFormulaWorkbook& wb, const std::u16string& text, std::u16string_view range, int32_t newRow,
                 int32_t newCol, TAt at = {}, int32_t formulaSheet = 0) {
  auto tokens = Parse(wb, text, at);
  TSheetInfo info = Info(0, formulaSheet);
  TTokenManipulator::ArrangeMoveRange(*tokens, Block(range), at.Row, at.Col, newRow, newCol, info, nullptr);
  return ListText(*tokens);
}

// The formula's own cell, far right of every block the tests change.
constexpr TAt Far{false, 0, 200};

// Expected results are formulas, or token texts where the result is an invalid reference.
struct TCase {
  std::u16string Before;
  std::u16string After; // empty: Tokens holds the expected token text
  std::string Tokens = {};
};

void CheckInsert(TFormulaWorkbook& wb, const TInsert& op, std::initializer_list<TCase> cases, TAt at = Far) {
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Before));
    const std::string expected = c.After.empty() ? c.Tokens : Tokens(wb, c.After);
    EXPECT_EQ(Insert(wb, c.Before, op, at), expected);
  }
}

} // namespace

TEST(TokenManipulatorArrange, BlockTextIsZeroBased) {
  const TXlsCellRange r = Block(u"A5:Z6");
  EXPECT_EQ(r.Top, 4);
  EXPECT_EQ(r.Left, 0);
  EXPECT_EQ(r.Bottom, 5);
  EXPECT_EQ(r.Right, 25);
}

TEST(TokenManipulatorArrange, InsertedRows) {
  TFormulaWorkbook wb;
  // Two rows at row 5, columns A:Z.
  CheckInsert(wb, {u"A5:Z6", 1}, {
      {u"=A10", u"=A12"},
      {u"=A3", u"=A3"},
      {u"=A4+A5", u"=A4+A7"},
      {u"=$A$10+A$10", u"=$A$12+A$12"},
      {u"=SUM(A1:A10)", u"=SUM(A1:A12)"},
      {u"=SUM(A5:B10)", u"=SUM(A7:B12)"},
      {u"=SUM(A1:A4)", u"=SUM(A1:A4)"},
      {u"=SUM(A:A)", u"=SUM(A:A)"},          // ends on the last row: kept
      {u"=SUM(A3:A1048576)", u"=SUM(A3:A1048576)"},
      {u"=AA10", u"=AA10"},                  // column outside the block
      {u"=SUM(A1:AA10)", u"=SUM(A1:AA10)"},  // columns not all inside the block
      {u"=A1048575", u"", "ref4a 1048574,0"}, // pushed off the grid
      {u"=A1048576", u"", "ref4a 1048575,0"},
  });
  // Three copies of one row at row 5, only in columns C:D.
  CheckInsert(wb, {u"C5:D5", 3}, {
      {u"=SUM(A1:A10)", u"=SUM(A1:A10)"},
      {u"=C10+D5+E10", u"=C13+D8+E10"},
      {u"=SUM(C1:D10)", u"=SUM(C1:D13)"},
  });
}

TEST(TokenManipulatorArrange, DeletedRows) {
  TFormulaWorkbook wb;
  // Rows 3 to 5 of every column.
  CheckInsert(wb, {u"A3:XFD5", -1}, {
      {u"=A10", u"=A7"},
      {u"=A2", u"=A2"},
      {u"=A4", u"", "ref4a 3,0"},
      {u"=SUM(A3:A5)", u"", "area2b 2,0:4,0 | func42 SUM/1"},
      {u"=SUM(A1:A10)", u"=SUM(A1:A7)"},
      {u"=SUM(A4:A10)", u"=SUM(A3:A7)"},
      {u"=SUM(A1:A4)", u"=SUM(A1:A2)"},
      {u"=SUM(A:A)", u"=SUM(A:A)"},
  }, TAt{false, 0, 0}); // the formula in A1 stays
}

TEST(TokenManipulatorArrange, InsertedAndDeletedColumns) {
  TFormulaWorkbook wb;
  CheckInsert(wb, {u"C1:C1048576", 0, 1}, {
      {u"=D1", u"=E1"},
      {u"=B1", u"=B1"},
      {u"=SUM(A1:D1)", u"=SUM(A1:E1)"},
      {u"=SUM(1:1)", u"=SUM(1:1)"},
      {u"=XFD1", u"", "ref4a 0,16383"},
  }, TAt{false, 0, 0});
  CheckInsert(wb, {u"B1:C1048576", 0, -1}, {
      {u"=B1", u"", "ref4a 0,1"},
      {u"=D1", u"=B1"},
      {u"=SUM(A1:E1)", u"=SUM(A1:C1)"},
      {u"=SUM(B1:C9)", u"", "area2b 0,1:8,2 | func42 SUM/1"},
  }, TAt{false, 0, 0});
  // Rows inserted into columns A:Z do not move references of a formula on another sheet.
  CheckInsert(wb, {u"A5:Z6", 1, 0, 0, 0, 0, 1}, {{u"=A10", u"=A10"}, {u"=SUM(A1:A10)", u"=SUM(A1:A10)"}});
}

TEST(TokenManipulatorArrange, SharedFormulaOffsetsFollowTheCells) {
  TFormulaWorkbook wb;
  const TInsert rowsAt5{u"A5:Z6", 1};
  const TAt c10{true, 9, 2};
  struct TRel {
    std::u16string Before;
    TInsert Op;
    std::u16string After; // empty: the token text
    TAt AfterAt;
    std::string Tokens = {};
  } cases[] = {
      // Both the formula and the referenced cell move: the offset stays.
      {u"=A20", rowsAt5, u"=A22", {true, 11, 2}},
      // Only the formula moves: the offset shrinks so that it still reaches A1.
      {u"=A1", rowsAt5, u"=A1", {true, 11, 2}},
      {u"=SUM(A1:A20)", rowsAt5, u"=SUM(A1:A22)", {true, 11, 2}},
      // Rows inserted elsewhere change nothing.
      {u"=A1+A20", {u"A50:Z50", 1}, u"=A1+A20", c10},
      // Deleted rows 3-5: the area shrinks around the formula's new row, a deleted cell is lost.
      {u"=SUM(A1:A10)", {u"A3:XFD5", -1}, u"=SUM(A1:A7)", {true, 6, 2}},
      {u"=A4", {u"A3:XFD5", -1}, u"", {}, "refN4a -6,-2"},
      {u"=A2+A10", {u"A3:XFD5", -1}, u"=A2+A7", {true, 6, 2}},
      // A copy never changes offsets.
      {u"=A1", {u"A1:Z1", 0, 0, 2, 1}, u"=A1", c10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Before));
    const std::string expected = c.After.empty() ? c.Tokens : Tokens(wb, c.After, c.AfterAt);
    EXPECT_EQ(Insert(wb, c.Before, c.Op, c10), expected);
  }
  // A relative reference of a formula that belongs to no cell cannot be placed: it stays.
  EXPECT_EQ(Insert(wb, u"=A1", rowsAt5, {true, -1, -1}), Tokens(wb, u"=A1", {true, -1, -1}));
}

TEST(TokenManipulatorArrange, CopiedReferences) {
  TFormulaWorkbook wb;
  TInsert down2{u"A1:B2", 0, 0, 2, 0};
  CheckInsert(wb, down2, {{u"=$A$1+A1", u"=$A$1+A3"}, {u"=SUM($A1:B$5)", u"=SUM($A3:B$5)"}});
  down2.SemiAbsolute = true; // absolute references into the copied block follow it
  CheckInsert(wb, down2, {{u"=$A$1+A1", u"=$A$3+A3"}, {u"=$C$5+A1", u"=$C$5+A3"}});
  down2.SemiAbsolute = false;
  down2.KeepAbsolute = false; // chart series and object formulas move everything
  CheckInsert(wb, down2, {{u"=$A$1+A1", u"=$A$3+A3"}});
  CheckInsert(wb, {u"A2:B2", 0, 0, -1, -1}, {
      {u"=B2", u"=A1"},
      {u"=A1", u"", "ref4a 0,0"},   // row 0 - 1: off the grid
      {u"=SUM(A1:B2)", u"", "area2b 0,0:0,0 | func42 SUM/1"},
  });
}

TEST(TokenManipulatorArrange, MovedBlock) {
  TFormulaWorkbook wb;
  struct TMv {
    std::u16string Before, After;
    std::string Tokens = {};
  } cases[] = {
      {u"=A1", u"=D4"},
      {u"=$B$2", u"=$E$5"},
      {u"=SUM(A1:B2)", u"=SUM(D4:E5)"},
      {u"=SUM(A1:C3)", u"=SUM(A1:C3)"}, // only partly inside: stays
      {u"=C3", u"=C3"},
      {u"=D4", u"", "ref4a 3,3"},       // overwritten by the moved cells
      {u"=SUM(D4:E5)", u"", "area2b 3,3:4,4 | func42 SUM/1"},
      {u"=SUM(D4:Z50)", u"=SUM(D4:Z50)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Before));
    EXPECT_EQ(Move(wb, c.Before, u"A1:B2", 3, 3, Far), c.After.empty() ? c.Tokens : Tokens(wb, c.After));
  }
  // On another sheet nothing moves.
  EXPECT_EQ(Move(wb, u"=A1", u"A1:B2", 3, 3, Far, 1), Tokens(wb, u"=A1"));
  // A shared formula in the moved block keeps reaching C3 from its new cell E5.
  EXPECT_EQ(Move(wb, u"=C3+A1", u"A1:B2", 3, 3, {true, 1, 1}), Tokens(wb, u"=C3+D4", {true, 4, 4}));
  // Moved off the grid.
  EXPECT_EQ(Move(wb, u"=B2", u"A1:B2", 1048575, 0, Far), "ref4a 1,1");
}

TEST(TokenManipulatorArrange, ArrayPointersAndMemoryTokens) {
  TFormulaWorkbook wb;
  const auto pointer = [](int32_t row, int32_t col) {
    TParsedTokenList::TTokenArray t{new TExp_Token(row, col)};
    return std::make_unique<TParsedTokenList>(std::move(t));
  };
  TSheetInfo info = Info(0, 0);
  auto exp = pointer(9, 0);
  TFormulaBounds bounds;
  TTokenManipulator::ArrangeInsertAndCopyRange(*exp, Block(u"A5:Z6"), 9, 0, 1, 0, 0, 0, info, true, &bounds);
  auto* e = static_cast<TExp_Token*>(exp->GetToken(0));
  EXPECT_EQ(e->Row, 11);
  EXPECT_EQ(e->Col, 0);
  EXPECT_EQ(bounds.FirstSheet, -2); // such a formula is never skipped

  // Deleting rows through the anchor splits the array.
  try {
    TTokenManipulator::ArrangeInsertAndCopyRange(*exp, Block(u"A10:XFD12"), 13, 0, -1, 0, 0, 0, info, true, nullptr);
    FAIL();
  } catch (const ESarvexXlsAdapterException& ex) {
    EXPECT_EQ(ex.ErrorCode(), XlsErr{69});
  }
  // A move carries the pointer with its block; a block landing on it from outside is refused.
  auto moved = pointer(0, 0);
  TTokenManipulator::ArrangeMoveRange(*moved, Block(u"A1:B2"), 0, 1, 5, 5, info, nullptr);
  EXPECT_EQ(static_cast<TExp_Token*>(moved->GetToken(0))->Row, 5);
  auto hit = pointer(6, 6);
  try {
    TTokenManipulator::ArrangeMoveRange(*hit, Block(u"A1:B2"), 6, 6, 5, 5, info, nullptr);
    FAIL();
  } catch (const ESarvexCoreException& ex) {
    EXPECT_EQ(ex.Code(), VevErr::InternalError);
  }

  // What-if table members point at the table's first cell the same way; the token of a drawing
  // object's formula points nowhere and stays.
  TParsedTokenList::TTokenArray tables{new TTableToken(9, 2)};
  TParsedTokenList table(std::move(tables));
  TTokenManipulator::ArrangeInsertAndCopyRange(table, Block(u"A1:A1048576"), 9, 3, 0, 2, 0, 0, info, true, nullptr);
  EXPECT_EQ(static_cast<TTableToken*>(table.GetToken(0))->Col, 4);
  TParsedTokenList::TTokenArray objs{new TTableObjToken(9, 2)};
  TParsedTokenList obj(std::move(objs));
  TTokenManipulator::ArrangeInsertAndCopyRange(obj, Block(u"A1:A1048576"), 9, 3, 0, 2, 0, 0, info, true, nullptr);
  EXPECT_EQ(static_cast<TTableObjToken*>(obj.GetToken(0))->Col, 2);
  // Copying a table member to another sheet of the workbook in sheet-copy mode keeps its pointer.
  auto copiedTable = std::unique_ptr<TParsedTokenList>(table.Clone(false, nullptr));
  TTokenManipulator::ArrangeInsertSheets(*copiedTable, info);
  EXPECT_TRUE(copiedTable->SameTokens(&table));

  // Memory-area tokens are dropped; the jumps behind them follow.
  auto parsed = Parse(wb, u"=A1+A2");
  TParsedTokenList::TTokenArray t{new TMemAreaToken(0x26, 2, {{0, 0, 0, 0}}), parsed->GetToken(0)->Clone(),
                                  new TMemAreaToken(0x26, 4, {}), parsed->GetToken(1)->Clone(),
                                  parsed->GetToken(2)->Clone()};
  TParsedTokenList mem(std::move(t));
  TTokenManipulator::ArrangeInsertAndCopyRange(mem, Block(u"A1:Z1"), 0, 200, 1, 0, 0, 0, info, true, nullptr);
  EXPECT_EQ(ListText(mem), Tokens(wb, u"=A2+A3"));
}

TEST(TokenManipulatorArrange, BoundsRecordTheNewPlaces) {
  TFormulaWorkbook wb;
  TSheetInfo info = Info(0, 0);
  auto tokens = Parse(wb, u"=A10+SUM(C2:D3)");
  TFormulaBounds bounds;
  TTokenManipulator::ArrangeInsertAndCopyRange(*tokens, Block(u"A5:Z6"), 0, 200, 1, 0, 0, 0, info, true, &bounds);
  EXPECT_EQ(bounds.FirstSheet, -1);
  EXPECT_EQ(bounds.FirstRow, 1);
  EXPECT_EQ(bounds.LastRow, 11);
  EXPECT_EQ(bounds.FirstCol, 0);
  EXPECT_EQ(bounds.LastCol, 3);
  // Rows inserted below row 12 or right of column D cannot touch it any more.
  EXPECT_TRUE(bounds.OutBounds(Block(u"A13:Z13"), info, 1, 0));
  EXPECT_TRUE(bounds.OutBounds(Block(u"E1:E1048576"), info, 0, 1));
  EXPECT_FALSE(bounds.OutBounds(Block(u"A12:Z12"), info, 1, 0));

  bounds.Clear();
  auto moved = Parse(wb, u"=A1");
  TTokenManipulator::ArrangeMoveRange(*moved, Block(u"A1:B2"), 0, 200, 3, 3, info, &bounds);
  EXPECT_EQ(bounds.FirstRow, 3);
  EXPECT_EQ(bounds.FirstCol, 3);
}

TEST(TokenManipulatorArrange, SharedFormulasAndRelativeOffsets) {
  TFormulaWorkbook wb;
  auto tokens = Parse(wb, u"=A1+SUM(B2:C$3)", {true, 9, 2});
  TTokenManipulator::ArrangeSharedFormulas(*tokens, 19, 3, 2);
  EXPECT_EQ(ListText(*tokens), Tokens(wb, u"=B11+SUM(C12:D$3)"));

  auto rel = Parse(wb, u"=A1+SUM(B2:C$3)", {true, 9, 2});
  TTokenManipulator::ArrangeRelativeRefs(*rel, 2, 1, 2);
  EXPECT_EQ(ListText(*rel), Tokens(wb, u"=A1+SUM(B2:C$3)", {true, 7, 1}));
}

TEST(TokenManipulatorArrange, ExternRefs) {
  TFormulaWorkbook wb;
  wb.Names.push_back({u"Rate", 0});
  struct TExt {
    std::u16string Text;
    bool Plain, WithNames;
  } cases[] = {
      {u"=A1+SUM(B1:B2)", false, false},
      {u"=Data!A1", true, true},
      {u"=SUM(Data!A1:B2)", true, true},
      {u"=Rate*2", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.Text));
    auto tokens = Parse(wb, c.Text);
    EXPECT_EQ(TTokenManipulator::HasExternRefs(*tokens, false), c.Plain);
    EXPECT_EQ(TTokenManipulator::HasExternRefs(*tokens, true), c.WithNames);
  }
  EXPECT_FALSE(TTokenManipulator::HasExternLinks(*Parse(wb, u"=Data!A1"), nullptr));

  // Links reach other workbooks through the reference table.
  struct TTable : IReferences {
    TFormulaWorkbook* Wb = nullptr;
    bool IsLocalSheet(int32_t xs) const override { return Wb->ExternSheets.at(static_cast<size_t>(xs)).Book.empty(); }
  } table;
  table.Wb = &wb;
  EXPECT_FALSE(TTokenManipulator::HasExternLinks(*Parse(wb, u"=Data!A1+SUM(Sheet1!A1:B2)+A1"), &table));
  EXPECT_TRUE(TTokenManipulator::HasExternLinks(*Parse(wb, u"=A1+[Book2.xls]Sheet1!A1"), &table));
  EXPECT_TRUE(TTokenManipulator::HasExternLinks(*Parse(wb, u"=SUM([Book2.xls]Sheet1!A1:B2)"), &table));
}

TEST(TokenManipulatorArrange, TokensThatCannotBeAdjustedAreReported) {
  TParsedTokenList::TTokenArray t{new TUnsupportedToken(0, 0x44)};
  TParsedTokenList tokens(std::move(t));
  TSheetInfo info = Info(0, 0);
  try {
    TTokenManipulator::ArrangeInsertAndCopyRange(tokens, Block(u"A1:A1"), 0, 0, 1, 0, 0, 0, info, true, nullptr);
    FAIL();
  } catch (const ETokenException& ex) {
    EXPECT_EQ(ex.Token(), 0x44);
  }
}
