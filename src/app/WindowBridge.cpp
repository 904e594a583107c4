#include "app/WindowBridge.h"

namespace morvaine {

std::vector<std::u16string> BuildGridColumnNames() {
  return {u"Row #", u"Date", u"Amount", u"Deposit", u"Withdrawal", u"Name", u"Memo", u"Doc #", u"Currency",
          u"Unique Trans. ID", u"Investment Action", u"Security ID", u"Security Name", u"Ticker", u"Price",
          u"Quantity of Shares", u"Commission", u"DEBIT/CREDIT", u"Unique Trans. ID", u"Bank ID", u"Account #",
          u"Account Type", u"Balance", u"Initiated", u"Settle Date", u"Trade Date"};
}
void GetColumnAttributes(const std::u16string&, TColumnAttributes& a) { a.Width = 7; }
std::u16string GetTransactionValue(int column, const TParsedTransaction& T, const std::u16string&) {
  return column == 5 ? T.Payee() : std::u16string();
}
std::vector<std::u16string> OutputTargetNames() {
  return {u"Regular CSV", u"XLSX Excel", u"XLS Excel", u"CSV Quickbooks Online", u"CSV Xero",
          u"Quicken Mac (CSV Mint)", u"POSH", u"Clipboard"};
}
bool IsClipboardTarget(int target) { return target == 7; }
TOutputProposal ProposeOutput(int, const std::u16string&) { return {}; }
std::u16string FinalOutputName(int, const std::u16string& chosen) { return chosen; }
bool SaveOutput(TPlatform&, int, const std::vector<TParsedTransaction*>&, const std::u16string&, bool,
                const std::optional<std::u16string>&) {
  return false;
}
std::u16string GetDateFormatByIndex(int) { return u"m/d/y"; }
std::u16string NormalizeDateFormat(const std::u16string& text) { return text; }
void SetPreferredDateFormat(const std::u16string&) {}
void SetCurrentYear(int) {}
int ImportTransactions(TParsedAccounts&, std::vector<std::u16string>&, const std::u16string&, const std::u16string&,
                       const TLoadCallback&, const TImportItemCallback&, const TImportResetCallback&) {
  return 0;
}

} // namespace morvaine
