/*
 * Small text and number helpers without state of their own: choosing, joining, hashing, and
 * stripping a memo down to a payee.
 */
#include "import/UtilsCmd.h"

#include <cstdint>

#include "import/DateHelper.h"
#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"

namespace morvaine {

std::u16string iif(bool condition, const std::u16string& a, const std::u16string& b) { return condition ? a : b; }

std::u16string join(const std::u16string& separator, const std::vector<std::u16string>& items,
                    const TPrepareTextFunc& prepare) {
  std::u16string r;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) r += separator;
    r += prepare ? prepare(items[i]) : items[i];
  }
  return r;
}

int mymaxint(int a, int b) { return b > a ? b : a; }

std::u16string FNV1aHash(const std::u16string& text) {
  uint32_t hash = 2166136261u;
  // Read as unsigned char so that bytes from 0x80 up change only the low eight bits in the XOR;
  // the multiplication is meant to wrap at 32 bits.
  for (unsigned char byte : runtime::Utf16ToUtf8(text)) {
    hash ^= byte;
    hash *= 16777619u;
  }
  return runtime::IntToStr(hash);
}

std::u16string CleanupMemoForPayee(const std::u16string& text, TDateHelper& dates) {
  static constexpr const char16_t* kPhrases[] = {
      u"On-line Banking bill payment to", u"DIRECT DEBIT PAYMENT TO", u"BILL PAYMENT TO", u"TRANSFER REFERENCE",
      u"CARD PAYMENT TO", u"BILL PAYMENT VIA FASTER PAYMENT TO", u"Direct Debit to", u"Credit Payment to",
      u"Debit Card Purchase at", u"Debit Card Purchase,", u"Online Bill Payment,", u"^",
  };
  std::u16string t = text;
  // Each phrase is removed from what the previous one left, so the order of the list can affect
  // the result.
  for (const char16_t* phrase : kPhrases) t = runtime::StringReplace(t, phrase, u"", true, true);
  // Trimmed before the date checks, which count positions from both ends of the text.
  t = runtime::Trim(runtime::StringReplace(t, u"#", u" "));
  // A leading date word longer than eight characters.
  const size_t space = t.find(u' ');
  // A blank at index 8 means a first word of eight characters, such as "01/02/24", which is the
  // shortest one tested.
  if (space != std::u16string::npos && space >= 8 && dates.IsDate(t.substr(0, space), false))
    t = t.substr(space + 1);
  // A trailing ten-character date after a blank.
  if (t.size() > 11 && t[t.size() - 11] == u' ' && dates.IsDate(t.substr(t.size() - 10), false))
    t.resize(t.size() - 11);
  // Removing a date can expose further blanks at the ends.
  return runtime::Trim(t);
}

} // namespace morvaine
