#pragma once
// Column captions shared by the review grid and the regular output layout, their positions in
// the regular column set and their display attributes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

inline constexpr std::u16string_view captRowNo = u"Row #";
inline constexpr std::u16string_view captDate = u"Date";
inline constexpr std::u16string_view captAmount = u"Amount";
inline constexpr std::u16string_view captDeposit = u"Deposit";
inline constexpr std::u16string_view captWithdrawal = u"Withdrawal";
inline constexpr std::u16string_view captDebit = u"Debit";
inline constexpr std::u16string_view captCredit = u"Credit";
inline constexpr std::u16string_view captName = u"Name";
inline constexpr std::u16string_view captNameType = u"Name Type";
inline constexpr std::u16string_view captMemo = u"Memo";
inline constexpr std::u16string_view captNotes = u"Notes";
inline constexpr std::u16string_view captDescription = u"Description";
inline constexpr std::u16string_view captDocNo = u"Doc #";
inline constexpr std::u16string_view captBalance = u"Balance";
inline constexpr std::u16string_view captUniqueTransID = u"Unique Trans. ID";
inline constexpr std::u16string_view captAddress = u"Address";
inline constexpr std::u16string_view captCategory = u"Category";
inline constexpr std::u16string_view captCleared = u"Cleared";
inline constexpr std::u16string_view captReimburse = u"Reimburse";
inline constexpr std::u16string_view captInvestmentAction = u"Investment Action";
inline constexpr std::u16string_view captSecurityID = u"Security ID";
inline constexpr std::u16string_view captSecurityName = u"Security Name";
inline constexpr std::u16string_view captTicker = u"Ticker";
inline constexpr std::u16string_view captPrice = u"Price";
inline constexpr std::u16string_view captQuantity = u"Quantity of Shares";
inline constexpr std::u16string_view captCommission = u"Commission";
inline constexpr std::u16string_view captInitiated = u"Initiated";
inline constexpr std::u16string_view captSettleDate = u"Settle Date";
inline constexpr std::u16string_view captTradeDate = u"Trade Date";
inline constexpr std::u16string_view captCurrency = u"Currency";
inline constexpr std::u16string_view captBankID = u"Bank ID";
inline constexpr std::u16string_view captDebitCredit = u"DEBIT/CREDIT";
inline constexpr std::u16string_view captAccountName = u"Account Name";
inline constexpr std::u16string_view captAccountType = u"Account Type";
inline constexpr std::u16string_view captAccountNo = u"Account #";
inline constexpr std::u16string_view captSplit1 = u"Split 1";
inline constexpr std::u16string_view captSplit2 = u"Split 2";
inline constexpr std::u16string_view captSplit3 = u"Split 3";
inline constexpr std::u16string_view captSplit4 = u"Split 4";
inline constexpr std::u16string_view captSplit5 = u"Split 5";
inline constexpr std::u16string_view captSplit6 = u"Split 6";

// The regular column set, in display and output order. "Unique Trans. ID" stands twice; only
// its later position carries a value.
inline constexpr std::array<std::u16string_view, 26> RegularColumns{
    captRowNo,       captDate,         captAmount,       captDeposit,     captWithdrawal,
    captName,        captMemo,         captDocNo,        captCurrency,    captUniqueTransID,
    captInvestmentAction, captSecurityID, captSecurityName, captTicker,   captPrice,
    captQuantity,    captCommission,   captDebitCredit,  captUniqueTransID, captBankID,
    captAccountNo,   captAccountType,  captBalance,      captInitiated,   captSettleDate,
    captTradeDate};

inline constexpr uint8_t NoColumn = 255;

// The 0-based position a caption holds in the regular column set (a caption listed twice
// keeps its later position); NoColumn for a caption the set does not hold.
constexpr uint8_t ColumnIndex(std::u16string_view caption) {
  uint8_t r = NoColumn;
  for (size_t i = 0; i < RegularColumns.size(); ++i)
    if (RegularColumns[i] == caption) r = static_cast<uint8_t>(i);
  return r;
}

struct ParsedColumnAttributes {
  bool RightAligned = false;
  int Width = 0; // in characters
};

// The attributes of a caption (exact, case-sensitive). A caption without attributes returns
// false and leaves attrs as they were, so the caller keeps those of the previous lookup.
bool GetParsedColumnAttributes(std::u16string_view caption, ParsedColumnAttributes& attrs);

// The window's column captions: the regular column set.
std::vector<std::u16string> PopulateColumnsAndMappings();

// One grid column: caption, width in pixels (13 per character) and alignment.
struct TGridColumnLayout {
  std::u16string Caption;
  int WidthPixels = 0;
  bool RightAligned = false;
};
inline constexpr int GridPixelsPerCharacter = 13;

// The grid columns for the captions in order; a caption without attributes takes those of the
// caption before it ("Deposit" and "Withdrawal" follow "Amount").
std::vector<TGridColumnLayout> GridColumnLayouts(const std::vector<std::u16string>& columnNames);

} // namespace morvaine
