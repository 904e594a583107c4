#include "app/WindowBridge.h"

namespace morvaine {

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

} // namespace morvaine
