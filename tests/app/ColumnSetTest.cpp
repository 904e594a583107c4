/*
 * Checks the grid's column layouts and the lookups by caption against fixed values. One test
 * builds the layouts from the column mappings and compares them with a literal table, so the order
 * of that table matters as much as its widths. The other asks for attributes by caption text and
 * for positions by caption constant, including captions for which there is no answer.
 */
#include "app/ParsedTransactionColumnNames.h"

#include <gtest/gtest.h>

using namespace morvaine;

TEST(ColumnSet, GridColumnsHaveTheDocumentedWidthsAndAlignment) {
  struct Col {
    const char16_t* caption;
    int pixels;
    bool right;
  };
  const Col expected[] = {
      {u"Row #", 65, true},          {u"Date", 91, false},          {u"Amount", 91, true},
      {u"Deposit", 91, true},        {u"Withdrawal", 91, true},     {u"Name", 143, false},
      {u"Memo", 156, false},         {u"Doc #", 52, false},         {u"Currency", 91, false},
      {u"Unique Trans. ID", 104, false}, {u"Investment Action", 52, false}, {u"Security ID", 52, false},
      {u"Security Name", 52, false}, {u"Ticker", 52, false},        {u"Price", 78, true},
      {u"Quantity of Shares", 130, true}, {u"Commission", 130, true}, {u"DEBIT/CREDIT", 65, false},
      {u"Unique Trans. ID", 104, false}, {u"Bank ID", 78, false},   {u"Account #", 156, false},
      {u"Account Type", 156, false}, {u"Balance", 104, true},       {u"Initiated", 78, false},
      {u"Settle Date", 78, false},   {u"Trade Date", 78, false},
  };
  const auto cols = GridColumnLayouts(PopulateColumnsAndMappings());
  // Must stop the test on a mismatch: the loop indexes expected by the size of cols and would read
  // past the array if cols were longer.
  ASSERT_EQ(cols.size(), std::size(expected));
  for (size_t i = 0; i < cols.size(); ++i) {
    EXPECT_EQ(cols[i].Caption, expected[i].caption) << i;
    EXPECT_EQ(cols[i].WidthPixels, expected[i].pixels) << i;
    EXPECT_EQ(cols[i].RightAligned, expected[i].right) << i;
  }
}

TEST(ColumnSet, AttributesAndPositions) {
  ParsedColumnAttributes a;
  // The attribute lookup does not cover the same captions as the grid: "Split 6" has attributes
  // but no grid column, while "Deposit" has a column but no attributes.
  EXPECT_TRUE(GetParsedColumnAttributes(u"Split 6", a));
  EXPECT_TRUE(a.RightAligned);
  EXPECT_EQ(a.Width, 10);
  // Unknown captions, and a known one in another letter case, leave the previous attributes.
  for (const char16_t* caption : {u"Deposit", u"split 6", u""}) {
    EXPECT_FALSE(GetParsedColumnAttributes(caption, a));
    EXPECT_TRUE(a.RightAligned);
    EXPECT_EQ(a.Width, 10);
  }
  EXPECT_EQ(ColumnIndex(captRowNo), 0);
  EXPECT_EQ(ColumnIndex(captUniqueTransID), 18); // the later of its two positions
  // Positions count from zero, so 25 is the last of the 26 columns.
  EXPECT_EQ(ColumnIndex(captTradeDate), 25);
  EXPECT_EQ(ColumnIndex(captNotes), NoColumn);
}
