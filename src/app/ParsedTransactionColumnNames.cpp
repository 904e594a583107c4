/*
 * Supplies the display side of the column set: a fixed table pairs captions with alignment and
 * width, and the grid layout is built by looking each caption up in it. The lookup reports a
 * missing caption by its result alone, and the layout builder relies on the untouched attributes
 * that this leaves behind.
 */
#include "app/ParsedTransactionColumnNames.h"

namespace morvaine {

namespace {

struct TAttributeEntry {
  std::u16string_view Caption;
  bool RightAligned;
  int Width;
};

// Deposit and Withdrawal have no entry, so their lookup fails and they take the layout of the
// column before them.
constexpr TAttributeEntry AttributeTable[] = {
    {captRowNo, true, 5},
    {captDate, false, 7},
    {captAmount, true, 7},
    {captDebit, true, 7},
    {captCredit, true, 7},
    {captName, false, 11},
    {captNameType, false, 11},
    {captMemo, false, 12},
    {captNotes, false, 12},
    {captDescription, false, 12},
    {captDocNo, false, 4},
    {captBalance, true, 8},
    {captUniqueTransID, false, 8},
    {captAddress, false, 10},
    {captCategory, false, 6},
    {captCleared, false, 4},
    {captReimburse, false, 4},
    {captInvestmentAction, false, 4},
    {captSecurityID, false, 4},
    {captSecurityName, false, 4},
    {captTicker, false, 4},
    {captPrice, true, 6},
    {captQuantity, true, 10},
    {captCommission, true, 10},
    {captInitiated, false, 6},
    {captSettleDate, false, 6},
    {captTradeDate, false, 6},
    {captCurrency, false, 7},
    {captBankID, false, 6},
    {captDebitCredit, false, 5},
    {captAccountName, false, 12},
    {captAccountType, false, 12},
    {captAccountNo, false, 12},
    {captSplit1, true, 10},
    {captSplit2, true, 10},
    {captSplit3, true, 10},
    {captSplit4, true, 10},
    {captSplit5, true, 10},
    {captSplit6, true, 10},
};

} // namespace

bool GetParsedColumnAttributes(std::u16string_view caption, ParsedColumnAttributes& attrs) {
  for (const auto& e : AttributeTable) {
    if (e.Caption == caption) {
      attrs.RightAligned = e.RightAligned;
      attrs.Width = e.Width;
      return true;
    }
  }
  return false;
}

std::vector<std::u16string> PopulateColumnsAndMappings() {
  return {RegularColumns.begin(), RegularColumns.end()};
}

std::vector<TGridColumnLayout> GridColumnLayouts(const std::vector<std::u16string>& columnNames) {
  std::vector<TGridColumnLayout> r;
  // Declared outside the loop so that a failed lookup keeps the previous values: after Amount,
  // Deposit also gets 7 * 13 = 91 pixels and right alignment. An unknown first caption gets width
  // 0 and left alignment.
  ParsedColumnAttributes attrs;
  for (const auto& caption : columnNames) {
    GetParsedColumnAttributes(caption, attrs);
    r.push_back({caption, attrs.Width * GridPixelsPerCharacter, attrs.RightAligned});
  }
  return r;
}

} // namespace morvaine
