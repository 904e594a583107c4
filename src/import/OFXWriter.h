#pragma once
// Writer of OFX 1.0.2 SGML documents (the form OFX, QFX and QBO files share) from the transaction
// model: accounts, their transactions and securities become text lines appended to a caller's
// list. The settings are an explicit value; the clock and the local time zone are injected so that
// a document depends only on its inputs.
#include "import/DateHelper.h"
#include "import/ParsedTransaction.h"
#include "runtime/DateUtils.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvaine {

// Identifiers of the OFX targets: their index in FillOFXVersions' list.
enum : int {
  OFXTargetRegular = 0,
  OFXTargetQBOnline = 1,
  OFXTargetYNAB = 2,
  OFXTargetIBank = 3,
  OFXTargetAriett = 4,
  OFXTargetMSMoney99 = 5,
  OFXTargetGoDaddyOutright = 6,
  OFXTargetPeachTree = 7,
  OFXTargetDominioContabil = 8,
  OFXTargetXero = 9,
  OFXTargetSimplyAccounting = 10,
};
// Identifiers of the QFX targets: their index in FillQFXVersions' list.
enum : int {
  QFXTargetQuicken2018 = 0,
  QFXTargetQuicken2017 = 1,
  QFXTargetQuicken2016 = 2,
  QFXTargetQuicken2015 = 3,
  QFXTargetYNAB = 4,
  QFXTargetRegularQFX = 5,
  QFXTargetNone = -3,
};

// Minutes east of UTC of the local time zone at a local date and time.
using TZoneOffsetFunc = std::function<int(runtime::TDateTime local)>;
// The zone offset from the system's time-zone rules at that date (0 when they cannot tell).
int SystemZoneOffsetMinutes(runtime::TDateTime local);
// The current local date and time with milliseconds.
runtime::TDateTime SystemNowWithMilliseconds();

class TOFXWriterSettings {
public:
  int OFXVersion = OFXTargetRegular;
  int QFXVersion = QFXTargetNone;
  std::u16string Encoding = u"Western";
  bool NonNumericChecks = true;
  bool CloseAllTags = false;
  std::u16string DefaultAccountID = u"10000001";
  std::u16string DefaultBankID = u"122000661";
  std::u16string DefaultCurrency = u"USD";
  std::u16string BranchID;
  std::u16string DefaultAccountType = u"CHECKING";
  bool GenerateUniqueReference = false;
  bool DeterministicReference = false;
  bool SwitchPayeeDescription = false;
  bool AddDescriptionToPayee = false;
  bool PayeeMemoDuplicate = true;
  bool SplitTransactionsSeparate = true;
  bool KeepAsInSource = false;
  bool ForceCurrency = false;
  int MemoLimit = 255;
  // The current moment (local time) and the zone offset in force at a local date.
  TDateClock Now = SystemNowWithMilliseconds;
  TZoneOffsetFunc ZoneOffset = SystemZoneOffsetMinutes;

  void SetOFXVersion(int value) { OFXVersion = value; }
  void SetQFXVersion(int value) { QFXVersion = value; }
  void SetEncoding(std::u16string value) { Encoding = std::move(value); }
  void SetNonNumericChecks(bool value) { NonNumericChecks = value; }
  void SetCloseAllTags(bool value) { CloseAllTags = value; }
  // Trimmed; an empty text restores the default.
  void SetDefaultAccountID(const std::u16string& s);
  const std::u16string& GetDefaultAccountID() const { return DefaultAccountID; }
  void SetDefaultBankID(const std::u16string& s);
  const std::u16string& GetDefaultBankID() const { return DefaultBankID; }
  void SetDefaultCurrency(std::u16string s) { DefaultCurrency = std::move(s); }
  const std::u16string& GetDefaultCurrency() const { return DefaultCurrency; }
  void SetBranchID(const std::u16string& value);
  void SetDefaultAccountType(std::u16string s) { DefaultAccountType = std::move(s); }
  const std::u16string& GetDefaultAccountType() const { return DefaultAccountType; }
  void SetGenerateUniqueReference(bool value) { GenerateUniqueReference = value; }
  void SetDeterministicReference(bool value) { DeterministicReference = value; }
  void SetSwitchPayeeDescription(bool value) { SwitchPayeeDescription = value; }
  void SetAddDescriptionToPayee(bool value) { AddDescriptionToPayee = value; }
  void SetPayeeMemoDuplicate(bool value) { PayeeMemoDuplicate = value; }
  void MakeSplitTransactionsSeparate(bool value) { SplitTransactionsSeparate = value; }
  void SetKeepAsInSource(bool value) { KeepAsInSource = value; }
  // Currency becomes the default currency; with Force every account is written in it.
  void SetForceCurrency(bool Force, std::u16string Currency);
  // The memo length limit; value is not consulted.
  void SetLimitMemo(bool value, int limit) {
    (void)value;
    MemoLimit = limit;
  }
};

// Target, encoding and currency lists for choosers: a list is replaced by the entries.
void FillOFXVersions(std::vector<std::u16string>& list);
void FillQFXVersions(std::vector<std::u16string>& list);
void FillOFXEncoding(std::vector<std::u16string>& list);
void FillCurrencies(std::vector<std::u16string>& list);

// "&", "<" and ">" as character references, in one pass.
std::u16string EscapeOFXString(std::u16string_view text);

class TOFXWriter {
public:
  explicit TOFXWriter(TOFXWriterSettings settings);

  const TOFXWriterSettings& Settings() const { return FSettings; }

  void AddOFXHeader(std::vector<std::u16string>& OFXLines, const std::u16string& INTUBID);
  void AddOFXFooter(std::vector<std::u16string>& OFXLines);
  void AddAccountTypeHeader(std::vector<std::u16string>& OFXLines, const TParsedAccount& A);
  void AddAccountTypeFooter(std::vector<std::u16string>& OFXLines, const TParsedAccount& A);
  void AddAccountHeader(std::vector<std::u16string>& OFXLines, const TParsedAccount& A);
  void AddAccountFooter(std::vector<std::u16string>& OFXLines, const TParsedAccount& A);
  // One bank or card transaction, or the parts of a split one. The model is not changed.
  void AddTransaction(std::vector<std::u16string>& OFXLines, const TParsedTransaction& T);
  // A purchase or sale of a security; nothing for another action with quantity 0.
  void AddInvestmentTransaction(std::vector<std::u16string>& OFXLines, const TParsedTransaction& T);
  // A cash movement of an investment account; nothing for amount 0.
  void AddInvestmentBankTransaction(std::vector<std::u16string>& OFXLines, const TParsedTransaction& T);
  void OFXSecurities(std::vector<std::u16string>& OFXLines, const std::vector<TSecurity>& LSecurities);
  // The tag and the trimmed, escaped value (nothing for an empty value), closed when asked or when
  // every tag is closed.
  void AddOFXTag(std::vector<std::u16string>& OFXLines, std::u16string_view OFXTag, std::u16string_view value,
                 bool CloseThisTag) const;
  // The value without "<" and ">" by AddOFXTag.
  void TransactionItemToOFX(std::vector<std::u16string>& OFXLines, std::u16string_view OFXType,
                            std::u16string_view OFXValue) const;

  // Date text with the zone offset in force at that date; empty for date 0 or a date that cannot
  // be written. An empty pattern is "yyyyMMDDHHNNSS.000"; some targets force their own.
  std::u16string OFXDateToStr(runtime::TDateTime d, std::u16string_view ADateFormat) const;
  std::u16string OFXDateToStrShort(runtime::TDateTime d) const { return OFXDateToStr(d, u"YYYYMMDD"); }
  // With the "Western" encoding: "?" for every character outside ASCII, then a blank for every
  // control character; unchanged otherwise.
  std::u16string NormalizeASCII(std::u16string_view s) const;
  static std::u16string GetInvestmentAction(const std::u16string& RawAction);
  // 1 on the first call, then one more on each.
  int RowCounter() { return ++FRowCounter; }

  // A whole document: header, each account's statement (split parts are written by their parents),
  // the securities that the investment transactions name, footer.
  void AddOFXDocument(std::vector<std::u16string>& OFXLines, const std::vector<const TParsedAccount*>& accounts);

  // The lines joined with CR LF, encoded as the encoding setting's header announces.
  std::string EncodeLines(const std::vector<std::u16string>& OFXLines) const;

private:
  uint8_t AccountTypeOf(const TParsedAccount& A) const;
  bool IsInvestmentTrade(const TParsedTransaction& T) const;
  struct TPartView;
  void AddOneTransaction(std::vector<std::u16string>& OFXLines, const TParsedTransaction& T, const TPartView* part);

  TOFXWriterSettings FSettings;
  int FRowCounter = 0;
  TDateHelper FDates; // for the payee made from a memo; fixed conventions
};

} // namespace morvaine
