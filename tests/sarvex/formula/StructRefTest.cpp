// Table definitions and the structured references that name their cells.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "../core/ErrorOf.h"
#include "FormulaWorkbook.h"
#include "runtime/Unicode.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/formula/TableDefinition.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

// Header cells by (row, col) on any sheet.
class THeaderWorkbook : public TFormulaWorkbook {
public:
  std::map<std::pair<int32_t, int32_t>, std::u16string> Headers;
  TRichString GetStringFromCell(int32_t, int32_t row, int32_t col, int32_t&, TUIColor&) override {
    const auto it = Headers.find({row, col});
    return TRichString(it == Headers.end() ? u"" : it->second);
  }
};

// Tbl over B2:D10 of Sheet1 with columns A (id 1), B (id 2) and Col (id 5).
std::shared_ptr<TTableDefinition> Table(bool header, bool totals) {
  auto t = std::make_shared<TTableDefinition>();
  t->Set_Name(u"Tbl");
  t->Set_Range(TXlsCellRange(2, 2, 10, 4));
  t->Set_HasHeaderRow(header);
  t->Set_HasTotalsRow(totals);
  t->AddColumn(TTableColumnDefinition::Create(u"A", 1));
  t->AddColumn(TTableColumnDefinition::Create(u"B", 2));
  t->AddColumn(TTableColumnDefinition::Create(u"Col", 5));
  return t;
}

void AddTable(TFormulaWorkbook& wb, std::shared_ptr<TTableDefinition> table) {
  wb.Tables[table->Get_Name()] = u"Sheet1";
  wb.TableDefs[table->Get_Name()] = std::move(table);
}

std::string Utf8(const std::u16string& s) { return morvaine::runtime::Utf16ToUtf8(s); }

} // namespace

TEST(TableDefinition, ColumnsByIdNameAndPosition) {
  THeaderWorkbook wb;
  auto t = Table(true, false);
  wb.Headers[{2, 2}] = u"Renamed";
  wb.Headers[{2, 3}] = u"B";
  wb.Headers[{2, 4}] = u"Col";
  // The header cell wins over the stored name when a workbook is given.
  EXPECT_EQ(t->ColumnFromId(1, &wb, 1).Name, u"Renamed");
  EXPECT_EQ(t->ColumnFromId(1, nullptr, 1).Name, u"A");
  EXPECT_EQ(t->ColumnFromId(9, nullptr, 1).Id, -1);
  EXPECT_EQ(t->ColumnFromName(u"col", nullptr, 1).Id, 5);
  EXPECT_EQ(t->ColumnFromName(u"renamed", &wb, 1).Id, 1);
  EXPECT_EQ(t->ColumnFromName(u"A", &wb, 1).Id, -1);
  // Header cells past the range's right column are not read.
  t->AddColumn(TTableColumnDefinition::Create(u"Extra", 7));
  wb.Headers[{2, 5}] = u"Extra";
  EXPECT_EQ(t->ColumnFromName(u"Extra", &wb, 1).Id, -1);
  EXPECT_EQ(t->ColumnInGridFromId(5), 4);
  EXPECT_EQ(t->ColumnInGridFromId(9), -1);
  EXPECT_EQ(ErrorOf([&] { t->ColumnFromPos(4); }),
            u"Invalid value for parameter \"columnPosition\": 4 is not on the range 0 - 3");
  EXPECT_EQ(ErrorOf([&] { TTableDefinition().ColumnFromPos(0); }),
            u"Invalid value for parameter \"columnPosition\": 0 is not on the range 0 - -1");

  // Equality: every field, column names case-sensitively; equal definitions hash alike.
  auto a = Table(true, false), b = Table(true, false);
  EXPECT_TRUE(a->Equals(b.get()));
  EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
  b->ClearColumns();
  b->AddColumn(TTableColumnDefinition::Create(u"a", 1));
  b->AddColumn(TTableColumnDefinition::Create(u"B", 2));
  b->AddColumn(TTableColumnDefinition::Create(u"Col", 5));
  EXPECT_FALSE(a->Equals(b.get()));
  EXPECT_EQ(TTableStyle::Create(u"", false, false, false, false).GetHashCode(),
            TTableStyle::Create(u"", false, false, false, false).GetHashCode());
}

TEST(StructRef, ArgumentsParseAndPrintBack) {
  TFormulaWorkbook wb;
  AddTable(wb, Table(false, false));
  const struct {
    const char16_t* Args;
    const char* Printed;
    const char* Xlsx;
  } cases[] = {
      {u"", "Tbl[]", "Tbl[]"},
      {u"Col", "Tbl[Col]", "Tbl[Col]"},
      {u" [Col] ", "Tbl[ [Col] ]", "Tbl[ [Col] ]"},
      {u"[#Headers],[Col]", "Tbl[[#Headers],[Col]]", "Tbl[[#Headers],[Col]]"},
      {u"[Col],[#headers]", "Tbl[[#Headers],[Col]]", "Tbl[[#Headers],[Col]]"},
      {u"@Col", "Tbl[@[Col]]", "Tbl[[#This Row],[Col]]"},
      {u"[#This Row],[A]:[B]", "Tbl[@[A]:[B]]", "Tbl[[#This Row],[A]:[B]]"},
      {u"[A]:[B]", "Tbl[[A]:[B]]", "Tbl[[A]:[B]]"},
      {u"#ALL", "Tbl[#All]", "Tbl[#All]"},
      // White space around a bare item is the reference's, not the item's.
      {u"\r#ALL", "Tbl[ #All ]", "Tbl[ #All ]"},
      {u" Col ", "Tbl[ [Col] ]", "Tbl[ [Col] ]"},
      {u"[#Data], [#Totals]", "Tbl[[#Data], [#Totals]]", "Tbl[[#Data], [#Totals]]"},
      // Columns without brackets of their own, after the specifiers and in ranges.
      {u"[#This Row],Col", "Tbl[@[Col]]", "Tbl[[#This Row],[Col]]"},
      {u" [#This Row],[Col] ", "Tbl[ @[Col] ]", "Tbl[ [#This Row],[Col] ]"},
      {u"[#Headers],[A]:B", "Tbl[[#Headers],[A]:[B]]", "Tbl[[#Headers],[A]:[B]]"},
      {u"[#Data], A : [B] ", "Tbl[ [#Data], [A]:[B] ]", "Tbl[ [#Data], [A]:[B] ]"},
      {u"A:B", "Tbl[[A]:[B]]", "Tbl[[A]:[B]]"},
      {u"@A:[B]", "Tbl[@[A]:[B]]", "Tbl[[#This Row],[A]:[B]]"},
      // "@" stands only in front; beside other specifiers the current row is "#This Row".
      {u"[#This Row],[#All]", "Tbl[[#All],[#This Row]]", "Tbl[[#All],[#This Row]]"},
      {u"@#Data", "Tbl[[#Data],[#This Row]]", "Tbl[[#Data],[#This Row]]"},
      // White space inside a column's brackets is the reference's when the table has the name.
      {u"[ Col ]", "Tbl[Col]", "Tbl[Col]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Args));
    TStructRefToken token(&wb, false, 0, u"=f", c.Args, u"Tbl", -1);
    EXPECT_EQ(Utf8(token.GetText(false, &wb)), c.Printed);
    EXPECT_EQ(Utf8(token.GetText(true, &wb)), c.Xlsx);
    // The printed text reads as the same reference.
    const std::u16string printed = token.GetText(false, &wb);
    TStructRefToken again(&wb, false, 0, u"=f", printed.substr(4, printed.size() - 5), u"Tbl", -1);
    EXPECT_TRUE(token.Same(&again)) << Utf8(printed);
  }
  // Columns by id: the whole width without a column, one column both ends.
  TStructRefToken whole(&wb, false, 0, u"=f", u"", u"Tbl", -1);
  EXPECT_EQ(whole.Args.FirstColumnId, 1);
  EXPECT_EQ(whole.Args.LastColumnId, 5);
  TStructRefToken spaced(&wb, false, 0, u"=f", u" [Col] ", u"Tbl", -1);
  EXPECT_TRUE(spaced.Args.SpacesInside);
  EXPECT_EQ(spaced.Args.FirstColumnId, 5);
  EXPECT_EQ(spaced.Args.LastColumnId, 5);

  // A column name with brackets and quotes is escaped and reads back.
  auto odd = Table(false, false);
  odd->Set_Name(u"Odd");
  odd->AddColumn(TTableColumnDefinition::Create(u"x['y]#", 8));
  AddTable(wb, odd);
  TStructRefToken escaped(&wb, false, 0, u"=f", u"[x'['''y']'#]", u"Odd", -1);
  EXPECT_EQ(escaped.Args.FirstColumnId, 8);
  EXPECT_EQ(Utf8(escaped.GetText(false, &wb)), "Odd[[x'[''y']'#]]");
  // A whole bare text that names a column is that column, though it would read as a list; an
  // escaped "#" names a column, not an item. Each prints back to the same column.
  odd->AddColumn(TTableColumnDefinition::Create(u"#All", 10));
  odd->AddColumn(TTableColumnDefinition::Create(u"P:Q", 11));
  for (const char16_t* args : {u"'#All", u"P:Q", u"[P:Q]"}) {
    TStructRefToken token(&wb, false, 0, u"=f", args, u"Odd", -1);
    EXPECT_EQ(token.Args.Items, 0) << Utf8(args);
    EXPECT_GE(token.Args.FirstColumnId, 10) << Utf8(args);
    const std::u16string printed = token.GetText(false, &wb);
    TStructRefToken again(&wb, false, 0, u"=f", printed.substr(4, printed.size() - 5), u"Odd", -1);
    EXPECT_TRUE(token.Same(&again)) << Utf8(printed);
  }
}

// Column names that hold a character that separates, brackets, escapes or opens items, or one
// of an operator or constant, are written in brackets of their own also where a bare name could
// stand, as the spreadsheet application writes them; "'", "#", "[" and "]" (and "@" outside
// XLSX) are escaped. Each text reads back as the same column, with the table and without it.
TEST(StructRef, ColumnNamesThatNeedTheirOwnBrackets) {
  const struct {
    const char16_t* Column;
    const char* Printed;
    const char* Xlsx;
  } cases[] = {
      {u"Col 1", "Tbl[Col 1]", "Tbl[Col 1]"},
      {u"Q1: Sales", "Tbl[[Q1: Sales]]", "Tbl[[Q1: Sales]]"},
      {u"a:b", "Tbl[[a:b]]", "Tbl[[a:b]]"},
      {u"a:", "Tbl[[a:]]", "Tbl[[a:]]"},
      {u"a,b", "Tbl[[a,b]]", "Tbl[[a,b]]"},
      {u"v1.2", "Tbl[[v1.2]]", "Tbl[[v1.2]]"},
      {u"x[:]", "Tbl[[x'[:']]]", "Tbl[[x'[:']]]"},
      {u"s[],", "Tbl[[s'['],]]", "Tbl[[s'['],]]"},
      {u"it's", "Tbl[[it''s]]", "Tbl[[it''s]]"},
      {u"#All", "Tbl[['#All]]", "Tbl[['#All]]"},
      {u"No#", "Tbl[[No'#]]", "Tbl[[No'#]]"},
      {u"@at", "Tbl[['@at]]", "Tbl[[@at]]"},
      {u"a@b", "Tbl[a'@b]", "Tbl[a@b]"},
      {u"\"q\"", "Tbl[[\"q\"]]", "Tbl[[\"q\"]]"},
      {u"{x}", "Tbl[[{x}]]", "Tbl[[{x}]]"},
      {u"$", "Tbl[[$]]", "Tbl[[$]]"},
      {u"a^b&c", "Tbl[[a^b&c]]", "Tbl[[a^b&c]]"},
      {u"a*b+c", "Tbl[[a*b+c]]", "Tbl[[a*b+c]]"},
      {u"a=b", "Tbl[[a=b]]", "Tbl[[a=b]]"},
      {u"in-out", "Tbl[[in-out]]", "Tbl[[in-out]]"},
      {u"a>b<c", "Tbl[[a>b<c]]", "Tbl[[a>b<c]]"},
      {u"km/h", "Tbl[[km/h]]", "Tbl[[km/h]]"},
      {u"a\tb", "Tbl[[a\tb]]", "Tbl[[a\tb]]"},
      {u"a\nb", "Tbl[[a\nb]]", "Tbl[[a\nb]]"},
      {u"a\rb", "Tbl[[a\rb]]", "Tbl[[a\rb]]"},
      {u" lead", "Tbl[[ lead]]", "Tbl[[ lead]]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Column));
    TFormulaWorkbook wb;
    auto table = Table(false, false);
    table->AddColumn(TTableColumnDefinition::Create(c.Column, 9));
    AddTable(wb, table);
    TStructRefArgs args = TStructRefArgs::Create();
    args.FirstColumnName = c.Column;
    const TStructRefToken token(&wb, -1, u"Tbl", args);
    ASSERT_EQ(token.Args.FirstColumnId, 9);
    EXPECT_EQ(Utf8(token.GetText(false, &wb)), c.Printed);
    EXPECT_EQ(Utf8(token.GetText(true, &wb)), c.Xlsx);
    for (const bool xlsx : {false, true}) {
      const std::u16string printed = token.GetText(xlsx, &wb);
      const std::u16string inside = printed.substr(4, printed.size() - 5);
      // Read with the table, and as an XLSX load reads it before its tables are known.
      const TStructRefToken known(&wb, false, 0, u"=f", inside, u"Tbl", -1);
      EXPECT_EQ(known.Args.FirstColumnId, 9) << Utf8(printed);
      const TStructRefToken deferred(&wb, true, 0, u"=f", inside, u"Tbl", -1);
      EXPECT_EQ(deferred.Args.Items, 0) << Utf8(printed);
      EXPECT_EQ(Utf8(deferred.Args.FirstColumnName), Utf8(c.Column)) << Utf8(printed);
      EXPECT_EQ(deferred.Args.LastColumnName, u"") << Utf8(printed);
    }
    // Beside item specifiers and in ranges every column has its brackets anyway.
    TStructRefArgs range = args;
    range.Items = TStructRefArgs::Headers;
    range.LastColumnName = u"A";
    EXPECT_EQ(Utf8(TStructRefToken(&wb, -1, u"Tbl", range).GetText(true, &wb)),
              "Tbl[[#Headers],[" + Utf8(TStructRefToken::EscapeColumnName(c.Column, true)) + "]:[A]]");
  }
}

TEST(StructRef, BadArgumentsRaiseTheirMessages) {
  TFormulaWorkbook wb;
  AddTable(wb, Table(false, false));
  const auto error = [&](const char16_t* table, const char16_t* args) {
    return Utf8(ErrorOf([&] { TStructRefToken(&wb, false, 7, u"=the formula", args, table, -1); }));
  };
  EXPECT_EQ(error(u"Tbl", u"[A]:[B]:[Col]"), "Unexpected character \":\" at pos 11 on formula: \"Tbl[[A]:[B]:[Col]]\"");
  EXPECT_EQ(error(u"Tbl", u",[A]"), "Unexpected character \",\" at pos 4 on formula: \"Tbl[,[A]]\"");
  // A range opens with a column: after an item specifier it would have none.
  EXPECT_EQ(error(u"Tbl", u"[#All]:[B]"), "Unexpected character \":\" at pos 10 on formula: \"Tbl[[#All]:[B]]\"");
  EXPECT_EQ(error(u"Tbl", u"[#This Row]:A"), "Unexpected character \":\" at pos 15 on formula: \"Tbl[[#This Row]:A]\"");
  // "[]" names no column, also where the table is not known yet.
  EXPECT_EQ(error(u"Tbl", u"[]:[A]"), "Unexpected character \"]\" at pos 5 on formula: \"Tbl[[]:[A]]\"");
  EXPECT_EQ(Utf8(ErrorOf([&] { TStructRefToken(&wb, true, 0, u"=f", u"[#All],[]", u"Nosuch", -1); })),
            "Unexpected character \"]\" at pos 15 on formula: \"Nosuch[[#All],[]]\"");
  EXPECT_EQ(error(u"Tbl", u"[A][B]"), "Unexpected character \"[\" at pos 7 on formula: \"Tbl[[A][B]]\"");
  EXPECT_EQ(error(u"Tbl", u"[A"), "Missing closing square bracket on formula: \"Tbl[[A]\"");
  EXPECT_EQ(error(u"Tbl", u"[A]B"), "Unexpected character \"B\" at pos 7 on formula: \"Tbl[[A]B]\"");
  EXPECT_EQ(error(u"Tbl", u"[#Data],Nope"), "The column \"Nope\" in formula \"Tbl[[#Data],Nope]\" doesn't exist.");
  // A bare text that is no list stays one column.
  EXPECT_EQ(error(u"Tbl", u"A:B:Col"), "The column \"A:B:Col\" in formula \"Tbl[A:B:Col]\" doesn't exist.");
  EXPECT_EQ(error(u"Tbl", u"Nope"), "The column \"Nope\" in formula \"Tbl[Nope]\" doesn't exist.");
  EXPECT_EQ(error(u"Nosuch", u"A"), "Table \"Nosuch\" doesn't exist at pos 7 on formula: \"=the formula\"");
}

TEST(StructRef, ColumnsFollowTheTableAndDeletedOnesPrintAsRefError) {
  TFormulaWorkbook wb;
  auto table = Table(false, false);
  AddTable(wb, table);
  TStructRefToken token(&wb, false, 0, u"=f", u"[#Headers],[Col]", u"Tbl", -1);
  table->ClearColumns();
  table->AddColumn(TTableColumnDefinition::Create(u"A", 1));
  table->AddColumn(TTableColumnDefinition::Create(u"Renamed", 5));
  EXPECT_EQ(Utf8(token.GetText(false, &wb)), "Tbl[[#Headers],[Renamed]]");
  table->ClearColumns();
  table->AddColumn(TTableColumnDefinition::Create(u"A", 1));
  EXPECT_EQ(Utf8(token.GetText(false, &wb)), "#REF!");
  // Without the workbook the names as written print.
  EXPECT_EQ(Utf8(token.GetText(false, nullptr)), "Tbl[[#Headers],[Col]]");
}

TEST(StructRef, ReferencesDenoteRectanglesOfTheTable) {
  THeaderWorkbook wb;
  wb.Headers = {{{2, 2}, u"A"}, {{2, 3}, u"B"}, {{2, 4}, u"Col"}};
  auto table = Table(true, true); // B2:D10, header row 2, totals row 10
  AddTable(wb, table);
  const auto rect = [&](const char16_t* args, int32_t row) {
    TStructRefToken token(&wb, false, 0, u"=f", args, u"Tbl", -1);
    const TFormulaValue v = token.EvaluateRef(&wb, row);
    if (v.IsError()) return Utf8(std::u16string(TFormulaMessages::ErrString(v.AsError())));
    const TAddressList list = v.AsCellRange();
    const TAddress& a = (*list)[0];
    const TAddress& b = (*list)[1];
    return std::to_string(a.Sheet) + ":" + std::to_string(a.Row) + "," + std::to_string(a.Col) + "-" +
           std::to_string(b.Row) + "," + std::to_string(b.Col);
  };
  EXPECT_EQ(rect(u"", 0), "1:3,2-9,4");
  EXPECT_EQ(rect(u"#All", 0), "1:2,2-10,4");
  EXPECT_EQ(rect(u"[#Headers],[#Data],[B]", 0), "1:2,3-9,3");
  EXPECT_EQ(rect(u"[#Totals],[A]:[B]", 0), "1:10,2-10,3");
  EXPECT_EQ(rect(u"@Col", 4), "1:5,4-5,4");
  EXPECT_EQ(rect(u"@Col", 1), "#VALUE!");
  table->Set_HasTotalsRow(false);
  EXPECT_EQ(rect(u"#Totals", 0), "#REF!");
  TStructRefToken missing(&wb, true, 0, u"=f", u"A", u"Nosuch", -1);
  EXPECT_TRUE(missing.EvaluateRef(&wb, 0).IsError());
}

TEST(StructRef, DeferredReferencesCompleteAfterLoading) {
  TFormulaWorkbook wb;
  TStructRefToken token(&wb, true, 0, u"=f", u"[#Data],[Col]", u"", -1);
  EXPECT_EQ(token.Args.FirstColumnId, -1);
  // The table of the formula's cell, defined later in the load.
  AddTable(wb, Table(false, false));
  wb.TableAtCell = u"Tbl";
  TStructRefToken::EnsureArgsAfterReadingXlsx(&wb, TPendingStructRef{&token, u"[#Data],[Col]", 2, 4, 1});
  EXPECT_EQ(token.TableName, u"Tbl");
  EXPECT_EQ(token.Args.FirstColumnId, 5);
  EXPECT_EQ(Utf8(token.GetText(false, &wb)), "Tbl[[#Data],[Col]]");

  // Read before the table is known, a bare list keeps its column names for then.
  TStructRefToken bare(&wb, true, 0, u"=f", u"[#This Row],A:B", u"", -1);
  EXPECT_EQ(bare.Args.Items, TStructRefArgs::ThisRow);
  EXPECT_EQ(bare.Args.FirstColumnName, u"A");
  EXPECT_EQ(bare.Args.LastColumnName, u"B");
}
