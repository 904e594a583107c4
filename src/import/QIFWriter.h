#pragma once
// Writer of QIF documents from the transaction model, tuned for a target program chosen from a
// fixed list: account headers, account lists and one record of letter lines per transaction, as
// text lines in the caller's lists. The settings are an explicit value; the decimal comma is a
// parameter of each record, never a process-wide switch.
#include "import/ParsedTransaction.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvaine {

// Identifiers of the QIF targets: their index in AddQIFTargets' list.
enum : uint8_t {
  QIFTargetQuicken2018PC = 0,
  QIFTargetQuicken2017PC = 1,
  QIFTargetQuicken2015_16PC = 2,
  QIFTargetQuicken2014OrEarlier = 3,
  QIFTargetMSMoneyOrOther = 4,
  QIFTargetNetSuite = 5,
  QIFTargetMYOB = 6,
  QIFTargetReckon = 7,
  QIFTargetYNAB = 8,
  QIFTargetQuicken2007Mac = 9,
  QIFTargetAccountEdge = 10,
  QIFTargetOldMSMoneyNonUS = 11,
  QIFTargetQuickenFrench2015_16 = 12,
  QIFTargetQuickenFrenchBefore2015_16 = 13,
};

// The target names in identifier order; a given list is replaced by them.
const std::vector<std::u16string>& AddQIFTargets(std::vector<std::u16string>* list = nullptr);

struct TQIFWriterSettings {
  std::u16string DateFormat = u"MM/DD'YYYY"; // for targets without a pattern of their own
  bool LimitMemo = false;                    // payee and memo cut to 64 characters instead of 255
  bool LimitCategory = false;                // category cut to 32 characters instead of 255
  bool PassTransactionID = false;            // an empty check number takes the reference

  void SetDateFormat(std::u16string s) { DateFormat = std::move(s); }
  void SetLimitMemo(bool value) { LimitMemo = value; }
  void SetLimitCategory(bool value) { LimitCategory = value; }
  void SetPassTransactionID(bool value) { PassTransactionID = value; }
};

class TQIFWriter {
public:
  explicit TQIFWriter(TQIFWriterSettings settings) : FSettings(std::move(settings)) {}

  // QIFLines cleared and filled with the record of one transaction (with its split lines). The
  // model is not changed.
  std::vector<std::u16string>& TransactionToQIF(const TParsedTransaction& T, std::vector<std::u16string>& QIFLines,
                                                bool QIFDecimalComma, int AmountDecimals, int SharesDecimals,
                                                bool AlwaysMarkCleared, uint8_t QIFTarget) const;
  // QIFLines cleared and given the "!Type:" line; AccountLines gets the account block for the
  // targets that want one.
  std::vector<std::u16string>& QIFAccountInfo(const TParsedAccount& A, std::vector<std::u16string>& QIFLines,
                                              std::vector<std::u16string>& AccountLines,
                                              const std::u16string& DefaultAccountType,
                                              const std::u16string& DefaultAccountLabel, uint8_t QIFTarget) const;
  // The account list inserted ahead of what QIFLines holds; null entries are skipped.
  std::vector<std::u16string>& QIFAccountListInfo(const std::vector<const TParsedAccount*>& AccList,
                                                  std::vector<std::u16string>& QIFLines,
                                                  const std::u16string& DefaultAccountType,
                                                  const std::u16string& DefaultAccountLabel) const;

  // QIFType and QIFValue as one line; nothing for an empty value.
  static void TransactionItemToQIF(std::vector<std::u16string>& QIFLines, std::u16string_view QIFType,
                                   std::u16string_view QIFValue);
  // "*" to "-", "!" to ".", "'" to a blank.
  static std::u16string Cleanup(std::u16string_view s);
  static std::u16string GetInvestmentAction(const std::u16string& RawAction);
  // The target's date pattern; empty where the date format setting applies.
  static std::u16string OutputDateFormatForTarget(uint8_t QIFTarget);
  static std::u16string QIFAccountType(const std::u16string& RawAccountType, const std::u16string& DefaultAccountType);

  // A whole document: per account its account block, "!Type:" line and records (split parts are
  // written by their parents). Records with security lines go under "!Type:Invst" in an account of
  // another type, each change of section opening a new "!Type:" line.
  void AddQIFDocument(std::vector<std::u16string>& QIFLines, const std::vector<const TParsedAccount*>& accounts,
                      bool QIFDecimalComma, int AmountDecimals, int SharesDecimals, bool AlwaysMarkCleared,
                      uint8_t QIFTarget, const std::u16string& DefaultAccountType = u"Bank",
                      const std::u16string& DefaultAccountLabel = u"Default") const;

  // The lines joined with CR LF in the ANSI code page, or in UTF-8 when the ANSI code page lacks
  // one of their characters.
  static std::string EncodeLines(const std::vector<std::u16string>& QIFLines);

private:
  TQIFWriterSettings FSettings;
};

} // namespace morvaine
