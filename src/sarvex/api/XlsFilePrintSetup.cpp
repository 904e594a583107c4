// Page header and footer texts, print margins and printer-driver settings of the active sheet.
#include <array>
#include <cmath>

#include "sarvex/api/XlsFile.h"
#include "sarvex/condfmt/CondFmtClock.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/records/PageSetupRecords.h"
#include "sarvex/workbook/Sheet.h"

namespace sarvex {

// The texts come back by value: to change them, edit the result and hand it to
// SetPageHeaderAndFooter, which replaces the whole set for the active sheet.
THeaderAndFooter TXlsFile::GetPageHeaderAndFooter() { return Sheet(FActiveSheet).PageSetup->HeaderAndFooter; }

void TXlsFile::SetPageHeaderAndFooter(const THeaderAndFooter& value) {
  Sheet(FActiveSheet).PageSetup->HeaderAndFooter = value;
}

// Two passes: the first finds where each section starts, the second cuts out the text between the
// starts. "&LPage &P&RTotal" has &L at 0 and &R at 9, so left is "Page &P", right is "Total" and
// center stays empty; &P names no section and stays in the text.
void TXlsFile::FillPageHeaderOrFooter(std::u16string_view text, std::u16string& left, std::u16string& center,
                                      std::u16string& right) {
  left.clear();
  center.clear();
  right.clear();
  std::u16string full;
  // Text that opens with no section code belongs to the center: "Page 1" becomes "&CPage 1".
  if (!text.starts_with(u"&L") && !text.starts_with(u"&R") && !text.starts_with(u"&C")) full = u"&C";
  full += text;
  // The first code of each section, in the order L, C, R; "&&" is a literal ampersand, so the
  // letter after it is no code.
  std::array<size_t, 3> at{std::u16string::npos, std::u16string::npos, std::u16string::npos};
  for (size_t i = 0; i + 1 < full.size(); ++i) {
    if (full[i] != u'&') continue;
    const char16_t code = full[i + 1];
    const int section = code == u'L' ? 0 : code == u'C' ? 1 : code == u'R' ? 2 : -1;
    // Only the first code of a section counts; a repeat stays in the text, so "&LA&LB" gives left
    // "A&LB".
    if (section >= 0 && at[section] == std::u16string::npos) at[section] = i;
    ++i; // the character after "&" is never the start of another code
  }
  std::array<std::u16string*, 3> out{&left, &center, &right};
  for (size_t s = 0; s < 3; ++s) {
    if (at[s] == std::u16string::npos) continue;
    // A section ends at the nearest start behind it, whatever the order: in "&RB&LA" the right
    // text ends at 3, where &L stands. Starts are at least two characters apart, so the length is
    // never negative.
    size_t end = full.size();
    for (size_t other = 0; other < 3; ++other)
      if (other != s && at[other] != std::u16string::npos && at[other] > at[s]) end = std::min(end, at[other]);
    *out[s] = full.substr(at[s] + 2, end - at[s] - 2);
  }
}

std::u16string TXlsFile::GetPageHeaderOrFooterAsHtml(std::u16string_view text, int32_t pageNumber,
                                                     int32_t pageCount) {
  return GetPageHeaderOrFooterAsHtml(text, u"", pageNumber, pageCount, THtmlVersion::Html_5, nullptr, nullptr);
}

std::u16string TXlsFile::GetPageHeaderOrFooterAsHtml(std::u16string_view text, std::u16string_view imageTag,
                                                     int32_t currentPage, int32_t pageCount, THtmlVersion version,
                                                     const TEncoding* encoding, const THtmlFontEvent& fontEvent) {
  if (Get_SheetCount() < 1) TVevMessages::ThrowException(VevErr::NoOpenFile);
  if (text.empty()) return {};
  // LocalNow, when set, replaces the system clock; the time is read once, so the whole text is
  // rendered for one moment.
  const double now = LocalNow ? LocalNow() : SystemLocalNow();
  return TPageHeaderFooterRecord::AsHtml(this, text, imageTag, currentPage, pageCount, version, encoding, fontEvent,
                                         now, Culture());
}

TXlsMargins TXlsFile::GetPrintMargins() {
  TXlsMargins margins;
  Sheet(FActiveSheet).Get_Margins(margins);
  return margins;
}

void TXlsFile::SetPrintMargins(const TXlsMargins& value) {
  TSheet& sheet = Sheet(FActiveSheet);
  // A margin that is no number would be written as such into the file.
  for (const double m : {value.Left, value.Top, value.Right, value.Bottom, value.Header, value.Footer})
    if (!std::isfinite(m)) throw EArgumentOutOfRangeException(u"Print margins must be finite numbers");
  // Reached only when all six values passed, so a refused call leaves the old margins in place.
  sheet.Set_Margins(value);
}

TPrinterDriverSettings TXlsFile::GetPrinterDriverSettings() {
  return Sheet(FActiveSheet).Get_PrinterDriverSettings();
}

void TXlsFile::SetPrinterDriverSettings(const TPrinterDriverSettings& value) {
  Sheet(FActiveSheet).Set_PrinterDriverSettings(value);
}

} // namespace sarvex
