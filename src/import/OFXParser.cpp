#include "import/OFXParser.h"

#include "import/AmountHelper.h"
#include "runtime/FileName.h"

#include "runtime/AsciiText.h"
#include "runtime/LargeBlock.h"
#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string_view>
#include <iterator>

namespace morvaine {

// ---------------------------------------------------------------------------------------------
// Character references

namespace {

// Decodes the reference that starts at text[at] == '&'; returns its length (0 when it is none).
size_t DecodeReference(std::u16string_view text, size_t at, std::u16string& out) {
  // The longest reference understood is "&#x10FFFF;" (10 units); a ";" further away ends none.
  const size_t semi = text.find(u';', at + 1);
  if (semi == std::u16string_view::npos || semi - at > 10) return 0;
  const std::u16string_view name = text.substr(at + 1, semi - at - 1);
  static constexpr struct {
    std::u16string_view Name;
    char16_t Char;
  } entities[] = {{u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};
  for (const auto& e : entities)
    if (runtime::SameText(name, e.Name)) {
      out.push_back(e.Char);
      return semi - at + 1;
    }
  if (name.size() < 2 || name[0] != u'#') return 0;
  const bool hex = name[1] == u'x' || name[1] == u'X';
  const std::u16string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  char32_t cp = 0;
  for (char16_t c : digits) {
    int d;
    if (runtime::IsDigit(c)) d = c - u'0';
    else if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return 0;
    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d); // at most 8 digits: no overflow
  }
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  runtime::AppendCodePoint(out, cp);
  return semi - at + 1;
}

} // namespace

std::u16string ConvertSpecialCharacters(std::u16string_view text) {
  std::u16string out;
  // Most texts have no reference: one fast search decides, and finds the first "&" otherwise.
  size_t amp = FindEitherUnit(text, 0, u'&', u'&');
  if (amp == text.size()) return std::u16string(text);
  out.reserve(text.size());
  size_t from = 0;
  while (amp != std::u16string_view::npos) {
    out.append(text.substr(from, amp - from));
    const size_t used = DecodeReference(text, amp, out);
    if (used == 0) {
      out.push_back(u'&');
      from = amp + 1;
    } else {
      from = amp + used;
    }
    amp = text.find(u'&', from);
  }
  out.append(text.substr(from));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Dates

namespace {

// The integer of a fixed-width field of s (1-based first position); 0 when missing or not a number.
int DateField(std::u16string_view s, size_t first, size_t width) {
  if (s.size() < first) return 0;
  const std::u16string_view field = s.substr(first - 1, width);
  int v = 0;
  for (char16_t c : field) {
    if (c < u'0' || c > u'9') { // signs, blanks and the like: the general conversion decides
      int32_t converted = 0;
      return runtime::TryStrToInt(field, converted) ? converted : 0;
    }
    v = v * 10 + (c - u'0');
  }
  return v; // the field holds one digit at least: s reaches past its first position
}

} // namespace

runtime::TDateTime TOFXParser::OFXStrToDate(std::u16string_view s) {
  // The usual text: digits only up to the fractional seconds, the zone or the end. Its fields are read
  // where they stand, as DateField reads fields of digits.
  size_t n = 0;
  int digits[14];
  for (const size_t limit = std::min<size_t>(s.size(), 14); n < limit; ++n) {
    const unsigned digit = static_cast<unsigned>(s.data()[n]) - u'0';
    if (digit > 9) break;
    digits[n] = static_cast<int>(digit);
  }
  if (n == s.size() || s[n] == u'[' || s[n] == u'.') {
    const auto field = [&](size_t first, size_t width) {
      int v = 0;
      for (size_t i = first - 1; i < first - 1 + width && i < n; ++i) v = v * 10 + digits[i];
      return v;
    };
    int ms = 0;
    if (n < s.size() && s[n] == u'.') {
      // Up to the zone, if any.
      const std::u16string_view frac = s.substr(n + 1, s.find(u'[', n + 1) - (n + 1));
      bool digitsOnly = !frac.empty();
      for (char16_t c : frac) digitsOnly = digitsOnly && runtime::IsDigit(c);
      if (digitsOnly)
        for (size_t i = 0, scale = 100; i < 3 && i < frac.size(); ++i, scale /= 10)
          ms += static_cast<int>(frac[i] - u'0') * static_cast<int>(scale);
    }
    runtime::TDateTime date = 0, time = 0;
    if (!runtime::TryEncodeDate(field(1, 4), field(5, 2), field(7, 2), date) ||
        !runtime::TryEncodeTime(field(9, 2), field(11, 2), field(13, 2), ms, time))
      return 0;
    return date < 0 ? date - time : date + time;
  }
  const size_t bracket = s.find(u'[');
  if (bracket != std::u16string_view::npos) s = s.substr(0, bracket);
  int ms = 0;
  const size_t dot = s.find(u'.');
  if (dot != std::u16string_view::npos) {
    // Fractional seconds, truncated to whole milliseconds. OFX always writes them with a point,
    // so they are read digit by digit rather than through the locale's number format.
    const std::u16string_view frac = s.substr(dot + 1);
    bool digitsOnly = !frac.empty();
    for (char16_t c : frac) digitsOnly = digitsOnly && runtime::IsDigit(c);
    if (digitsOnly)
      for (size_t i = 0, scale = 100; i < 3 && i < frac.size(); ++i, scale /= 10)
        ms += static_cast<int>(frac[i] - u'0') * static_cast<int>(scale);
    s = s.substr(0, dot);
  }
  const int year = DateField(s, 1, 4), month = DateField(s, 5, 2), day = DateField(s, 7, 2);
  const int hour = DateField(s, 9, 2), minute = DateField(s, 11, 2), second = DateField(s, 13, 2);
  runtime::TDateTime date = 0, time = 0;
  if (!runtime::TryEncodeDate(year, month, day, date) || !runtime::TryEncodeTime(hour, minute, second, ms, time))
    return 0;
  return date < 0 ? date - time : date + time;
}

// ---------------------------------------------------------------------------------------------
// The reader

namespace {

enum class ETag : uint8_t {
  None,
  // securities
  SecList, SecListEnd, SecInfo, SecInfoEnd, UniqueId, UniqueIdType, SecName, Ticker,
  // statements
  StmtRs, CcStmtRs, InvStmtRs, BankTranList, StmtRsEnd, CcStmtRsEnd, InvStmtRsEnd,
  // account and balance
  AcctId, CcAcctTo, CcAcctToEnd, BankId, BranchId, IntuBid, Org, Fid, AcctType, CurDef, LedgerBal,
  LedgerBalEnd, AvailBal, BalAmt,
  // records
  StmtTrn, StmtTrnEnd, InvRecord, InvRecordEnd,
  TrnType, DtPosted, DtSettle, DtUser, DtTrade, TrnAmt, Total, FitId, Name, Memo, CheckNum, Units,
  UnitPrice, Markup, Commission, OptSellType, OptBuyType, Fees,
};

// A tag name with what its opening and its closing tag stand for.
struct TTagName {
  std::u16string_view Name;
  ETag Open, Close;
};

constexpr TTagName TagNames[] = {
    {u"SECLIST", ETag::SecList, ETag::SecListEnd}, {u"SECINFO", ETag::SecInfo, ETag::SecInfoEnd},
    {u"UNIQUEID", ETag::UniqueId, ETag::None}, {u"UNIQUEIDTYPE", ETag::UniqueIdType, ETag::None},
    {u"SECNAME", ETag::SecName, ETag::None}, {u"TICKER", ETag::Ticker, ETag::None},
    {u"STMTRS", ETag::StmtRs, ETag::StmtRsEnd}, {u"CCSTMTRS", ETag::CcStmtRs, ETag::CcStmtRsEnd},
    {u"INVSTMTRS", ETag::InvStmtRs, ETag::InvStmtRsEnd}, {u"BANKTRANLIST", ETag::BankTranList, ETag::None},
    {u"ACCTID", ETag::AcctId, ETag::None}, {u"CCACCTTO", ETag::CcAcctTo, ETag::CcAcctToEnd},
    {u"BANKID", ETag::BankId, ETag::None}, {u"BRANCHID", ETag::BranchId, ETag::None},
    {u"INTU.BID", ETag::IntuBid, ETag::None}, {u"ORG", ETag::Org, ETag::None}, {u"FID", ETag::Fid, ETag::None},
    {u"ACCTTYPE", ETag::AcctType, ETag::None}, {u"CURDEF", ETag::CurDef, ETag::None},
    {u"LEDGERBAL", ETag::LedgerBal, ETag::LedgerBalEnd}, {u"AVAILBAL", ETag::AvailBal, ETag::None},
    {u"BALAMT", ETag::BalAmt, ETag::None}, {u"STMTTRN", ETag::StmtTrn, ETag::StmtTrnEnd},
    {u"TRNTYPE", ETag::TrnType, ETag::None}, {u"DTPOSTED", ETag::DtPosted, ETag::None},
    {u"DTSETTLE", ETag::DtSettle, ETag::None}, {u"DTUSER", ETag::DtUser, ETag::None},
    {u"DTTRADE", ETag::DtTrade, ETag::None}, {u"TRNAMT", ETag::TrnAmt, ETag::None},
    {u"TOTAL", ETag::Total, ETag::None}, {u"FITID", ETag::FitId, ETag::None}, {u"NAME", ETag::Name, ETag::None},
    {u"MEMO", ETag::Memo, ETag::None}, {u"CHECKNUM", ETag::CheckNum, ETag::None},
    {u"UNITS", ETag::Units, ETag::None}, {u"UNITPRICE", ETag::UnitPrice, ETag::None},
    {u"MARKUP", ETag::Markup, ETag::None}, {u"COMMISSION", ETag::Commission, ETag::None},
    {u"OPTSELLTYPE", ETag::OptSellType, ETag::None}, {u"OPTBUYTYPE", ETag::OptBuyType, ETag::None},
    {u"FEES", ETag::Fees, ETag::None},
    // Investment transaction aggregates: the record kind is the tag name.
    {u"BUYDEBT", ETag::InvRecord, ETag::InvRecordEnd}, {u"BUYMF", ETag::InvRecord, ETag::InvRecordEnd},
    {u"BUYOPT", ETag::InvRecord, ETag::InvRecordEnd}, {u"BUYOTHER", ETag::InvRecord, ETag::InvRecordEnd},
    {u"BUYSTOCK", ETag::InvRecord, ETag::InvRecordEnd}, {u"CLOSUREOPT", ETag::InvRecord, ETag::InvRecordEnd},
    {u"INCOME", ETag::InvRecord, ETag::InvRecordEnd}, {u"INVEXPENSE", ETag::InvRecord, ETag::InvRecordEnd},
    {u"JRNLFUND", ETag::InvRecord, ETag::InvRecordEnd}, {u"JRNLSEC", ETag::InvRecord, ETag::InvRecordEnd},
    {u"MARGININTEREST", ETag::InvRecord, ETag::InvRecordEnd}, {u"REINVEST", ETag::InvRecord, ETag::InvRecordEnd},
    {u"RETOFCAP", ETag::InvRecord, ETag::InvRecordEnd}, {u"SELLDEBT", ETag::InvRecord, ETag::InvRecordEnd},
    {u"SELLMF", ETag::InvRecord, ETag::InvRecordEnd}, {u"SELLOPT", ETag::InvRecord, ETag::InvRecordEnd},
    {u"SELLOTHER", ETag::InvRecord, ETag::InvRecordEnd}, {u"SELLSTOCK", ETag::InvRecord, ETag::InvRecordEnd},
    {u"SPLIT", ETag::InvRecord, ETag::InvRecordEnd}, {u"TRANSFER", ETag::InvRecord, ETag::InvRecordEnd},
};

constexpr size_t LongestTagName = 16;
static_assert(std::all_of(std::begin(TagNames), std::end(TagNames),
                          [](const TTagName& e) { return !e.Name.empty() && e.Name.size() <= LongestTagName; }));

constexpr char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c; }

// The slot of a name (in upper case) in TagSlots: a hash of its length and its first, second and last
// letters.
constexpr size_t TagSlotCount = 256;
constexpr size_t TagSlot(size_t length, char16_t first, char16_t second, char16_t last) {
  return (length * 131 + first * 31 + second + last * 7) % TagSlotCount;
}

// The tag names by slot (1 + their index in TagNames, 0 for an empty slot); a name whose slot is taken
// goes to the next free one, where the lookup goes on to find it.
constexpr auto TagSlots = [] {
  static_assert(std::size(TagNames) < TagSlotCount / 2 && std::size(TagNames) < 255);
  std::array<uint8_t, TagSlotCount> slots{};
  for (size_t i = 0; i < std::size(TagNames); ++i) {
    const std::u16string_view name = TagNames[i].Name;
    size_t slot = TagSlot(name.size(), name[0], name.size() > 1 ? name[1] : 0, name.back());
    while (slots[slot] != 0) slot = (slot + 1) % TagSlotCount;
    slots[slot] = static_cast<uint8_t>(i + 1);
  }
  return slots;
}();

// What a tag ("<NAME>" or "</NAME>", letters in either case) stands for; ETag::None for any other.
ETag LookupTag(std::u16string_view tag) {
  if (tag.size() < 3) return ETag::None; // "<" name ">" with a name of one letter at least
  const bool closing = tag.data()[1] == u'/';
  // The letters between the brackets, read where they stand: the positions are known to be inside.
  const char16_t* const name = tag.data() + (closing ? 2 : 1);
  const size_t length = tag.size() - (closing ? 3 : 2);
  if (length == 0 || length > LongestTagName) return ETag::None;
  const auto same = [name, length](std::u16string_view upper) {
    if (upper.size() != length) return false;
    // Tags are mostly written in upper case: compared as they stand at once, and otherwise without case.
    if (std::memcmp(name, upper.data(), length * sizeof(char16_t)) == 0) return true;
    for (size_t i = 0; i < length; ++i)
      if (name[i] != upper.data()[i] && AsciiUpper(name[i]) != upper.data()[i]) return false;
    return true;
  };
  for (size_t slot = TagSlot(length, AsciiUpper(name[0]), length > 1 ? AsciiUpper(name[1]) : 0,
                             AsciiUpper(name[length - 1]));
       TagSlots[slot] != 0; slot = (slot + 1) % TagSlotCount) {
    const TTagName& e = TagNames[TagSlots[slot] - 1];
    if (same(e.Name)) return closing ? e.Close : e.Open;
  }
  return ETag::None;
}

// One text of a record: a view of the statement's lines where the scanner gives one (they outlive the
// reading), otherwise of its own copy, kept for the next record.
struct TRecordText {
  std::u16string_view View;
  std::u16string Copy;

  TRecordText() = default;
  TRecordText(const TRecordText&) = delete; // the view may be of the copy
  TRecordText& operator=(const TRecordText&) = delete;

  void Set(std::u16string_view value, bool inLines) {
    if (inLines) {
      View = value;
    } else {
      Copy.assign(value);
      View = Copy;
    }
  }
  bool empty() const { return View.empty(); }
  std::u16string Text() const { return std::u16string(View); }
};

// The texts of one transaction record as collected from its elements.
struct TRecordTexts {
  TRecordText Kind, Type, Posted, User, Settle, Trade, Amount, Id, Name, Memo, CheckNum, SecurityId, SecurityIdType,
      Units, UnitPrice, Markup, Commission, Fees, OptSellType, OptBuyType;

  // Empties every text.
  void Clear() {
    clearViews(Kind, Type, Posted, User, Settle, Trade, Amount, Id, Name, Memo, CheckNum, SecurityId, SecurityIdType,
               Units, UnitPrice, Markup, Commission, Fees, OptSellType, OptBuyType);
  }

private:
  template <class... T>
  static void clearViews(T&... texts) {
    ((texts.View = {}), ...);
  }
};

class TReader {
public:
  TReader(TParsedAccounts& accounts, const runtime::TLines& lines, const std::u16string& filename,
          const TLoadCallback& loadCallback, const TImportItemCallback& viewCallback,
          const runtime::TFormatSettings& settings)
      : FAccounts(accounts), FScanner(lines), FPath(filename), FFileName(runtime::ExtractFileName(filename)),
        FLoad(loadCallback),
        FView(viewCallback), FSettings(settings) {}

  int Run() {
    report(0, 0);
    try {
      bool more = true;
      try {
        while (report(1, FCounter) && (more = FScanner.Next()))
          handle(LookupTag(FScanner.RawTag()), FScanner.RawValue());
        if (FScanner.TooLong())
          throw FieldTooLongError(FPath, FScanner.Line(), "a tag and its value running over several lines");
      } catch (...) {
        // Nothing was handed over: a refused file leaves no account behind.
        for (auto it = FList.rbegin(); it != FList.rend(); ++it) FAccounts.Release(*it);
        FList.clear();
        FCurrent = nullptr;
        throw;
      }
      // The text ran out inside a statement: its records read so far are handed over all the same.
      FCutShort = !more && FInStatement;
      handOver();
    } catch (...) {
      finish();
      throw;
    }
    finish();
    return FCounter;
  }

  bool CutShort() const { return FCutShort; }

private:
  bool report(int mode, int progress) { return !FLoad || FLoad(mode, progress); }

  TParsedAccount* newAccount() {
    TParsedAccount* a = TParsedAccount::Create(FAccounts, FFileName);
    FList.push_back(a);
    FCurrent = a;
    return a;
  }
  TParsedAccount* current() { return FCurrent ? FCurrent : newAccount(); }

  void releaseAccount(TParsedAccount* a) {
    // Usually the newest account: looked for from the end, so empty statements cost no scan.
    if (const auto it = std::find(FList.rbegin(), FList.rend(), a); it != FList.rend()) FList.erase(std::next(it).base());
    if (FCurrent == a) FCurrent = nullptr;
    FAccounts.Release(a);
  }

  // A statement lists its records by date, often several with one date text: the date of the text read
  // last is kept and given again for the same text.
  runtime::TDateTime date(std::u16string_view text) {
    if (text.size() != FDateText.size() ||
        std::memcmp(text.data(), FDateText.data(), text.size() * sizeof(char16_t)) != 0) {
      FDateText.assign(text);
      FDate = TOFXParser::OFXStrToDate(text);
    }
    return FDate;
  }

  // Whether the reader keeps the text that follows tag (an aggregate's own text is never kept).
  static bool keepsValue(ETag tag) {
    switch (tag) {
    case ETag::None: case ETag::SecList: case ETag::SecListEnd: case ETag::SecInfo: case ETag::SecInfoEnd:
    case ETag::StmtRs: case ETag::CcStmtRs: case ETag::InvStmtRs: case ETag::BankTranList: case ETag::StmtRsEnd:
    case ETag::CcStmtRsEnd: case ETag::InvStmtRsEnd: case ETag::CcAcctTo: case ETag::CcAcctToEnd:
    case ETag::LedgerBal: case ETag::LedgerBalEnd: case ETag::AvailBal: case ETag::StmtTrn: case ETag::StmtTrnEnd:
    case ETag::InvRecord: case ETag::InvRecordEnd:
      return false;
    default:
      return true;
    }
  }

  double amount(const TRecordText& text) { return ConvertAmount(text.View, FSettings); }

  void handle(ETag tag, std::u16string_view value) {
    if (value.size() > MaxStatementFieldLength && keepsValue(tag))
      throw FieldTooLongError(FPath, FScanner.Line(), "the value of " + runtime::Utf16ToUtf8(FScanner.Tag()));
    handleSecurities(tag, value);
    if (!FInStatement && FCurrent && !FCurrent->HasTransactions()) releaseAccount(FCurrent);
    if (handleStatements(tag)) return;
    if (!FInStatement) return;
    handleAccount(tag, value);
    handleRecord(tag, value);
  }

  void handleSecurities(ETag tag, std::u16string_view value) {
    switch (tag) {
    case ETag::SecList: FInSecList = true; FSecId.clear(); FSecIdType.clear(); FSecName.clear(); FSecTicker.clear(); break;
    case ETag::SecInfo: FRegistrationDue = false; break;
    case ETag::SecInfoEnd: FRegistrationDue = true; break;
    case ETag::SecListEnd: FInSecList = false; FRegistrationDue = true; break;
    case ETag::UniqueId: if (FInSecList) FSecId = value; break;
    case ETag::UniqueIdType: if (FInSecList) FSecIdType = value; break;
    case ETag::SecName: if (FInSecList) FSecName = ConvertSpecialCharacters(value); break;
    case ETag::Ticker: if (FInSecList) FSecTicker = ConvertSpecialCharacters(value); break;
    default: break;
    }
    if (FRegistrationDue) {
      if (!FSecId.empty()) FAccounts.RegisterSecurityLookup(FSecId, FSecIdType, FSecName, FSecTicker);
      FSecId.clear(); FSecIdType.clear(); FSecName.clear(); FSecTicker.clear();
      FRegistrationDue = false;
    }
  }

  // True when the pair was a statement tag (nothing else is done with it).
  bool handleStatements(ETag tag) {
    switch (tag) {
    case ETag::StmtRs: case ETag::CcStmtRs: case ETag::InvStmtRs:
      if (FInStatement) {
        endStatement();
        handle(tag, {}); // opens the next statement
      } else {
        openStatement(tag);
      }
      return true;
    case ETag::BankTranList:
      if (FInStatement) return false;
      openStatement(tag);
      return true;
    case ETag::StmtRsEnd: case ETag::CcStmtRsEnd: case ETag::InvStmtRsEnd:
      if (FInStatement) {
        endStatement();
      } else { // back into the statement of the current account
        FInStatement = true;
        FInCcAcctTo = false;
      }
      return true;
    default:
      return false;
    }
  }

  void openStatement(ETag tag) {
    TParsedAccount* a = newAccount();
    if (tag == ETag::CcStmtRs) {
      a->AccountType = AccountTypeCreditCard;
      a->AccountRawType = u"Credit Card";
    } else if (tag == ETag::InvStmtRs) {
      a->AccountType = AccountTypeInvestment;
      a->AccountRawType = u"Investment";
    } else {
      a->AccountType = AccountTypeBank;
      a->AccountRawType = u"Bank";
    }
    FInStatement = true;
    FInLedgerBal = false;
  }

  void endStatement() {
    if (FRecordOpen) completeRecord();
    FRecordOpen = false;
    FInCcAcctTo = false;
    FInLedgerBal = false;
    FInStatement = false;
  }

  void handleAccount(ETag tag, std::u16string_view value) {
    switch (tag) {
    case ETag::AcctId:
      if (!FInCcAcctTo) {
        current()->AccountID = value;
      } else {
        TParsedAccount* a = current();
        if (a->SubAccountID.empty()) {
          a->SubAccountID = value;
        } else if (a->SubAccountID != value) { // another card on the same statement
          TParsedAccount* b = newAccount();
          b->AccountID = a->AccountID;
          b->AccountName = a->AccountName;
          b->AccountRawType = a->AccountRawType;
          b->AccountType = a->AccountType;
          b->Currency = a->Currency;
          b->BankID = a->BankID;
          b->BranchID = a->BranchID;
          b->IntuBID = a->IntuBID;
          b->SubAccountID = value;
          // The card left behind never becomes current again: without records it is released now
          // rather than at the end, so card numbers that keep changing cannot pile up empty accounts.
          if (!a->HasTransactions()) releaseAccount(a);
        }
      }
      break;
    case ETag::CcAcctTo: FInCcAcctTo = true; break;
    case ETag::CcAcctToEnd: FInCcAcctTo = false; break;
    case ETag::BankId: current()->BankID = value; break;
    case ETag::BranchId: current()->BranchID = value; break;
    case ETag::IntuBid: current()->IntuBID = value; break;
    case ETag::Org: current()->FinancialOrganization = value; break;
    case ETag::Fid: current()->FinancialOrganizationID = value; break;
    case ETag::AcctType: {
      TParsedAccount* a = current();
      a->AccountName = value;
      a->AccountRawType = value;
      a->AccountType = TParsedAccount::GetAccountType(a->AccountRawType);
      break;
    }
    case ETag::CurDef: current()->Currency = value; break;
    case ETag::LedgerBal: FInLedgerBal = true; break;
    case ETag::AvailBal: case ETag::LedgerBalEnd: FInLedgerBal = false; break;
    case ETag::BalAmt:
      if (FInLedgerBal) {
        std::u16string raw(value);
        // Stored in the conventions it will be read back with.
        if (FSettings.DecimalSeparator != u'.')
          if (const size_t dot = raw.find(u'.'); dot != std::u16string::npos) raw[dot] = FSettings.DecimalSeparator;
        current()->RawBalance = std::move(raw);
      }
      break;
    default: break;
    }
  }

  void handleRecord(ETag tag, std::u16string_view value) {
    if (tag == ETag::StmtTrn || tag == ETag::InvRecord) {
      if (FRecordOpen) completeRecord();
      FRecordOpen = true;
      if (tag == ETag::InvRecord) {
        const std::u16string& kind = FScanner.Tag();
        FRecord.Kind.Set(std::u16string_view(kind).substr(1, kind.size() - 2), false);
      }
      return;
    }
    if (tag == ETag::StmtTrnEnd || tag == ETag::InvRecordEnd) {
      if (FRecordOpen) completeRecord();
      return;
    }
    if (!FRecordOpen) return;
    TRecordTexts& r = FRecord;
    const bool inLines = FScanner.ValueInLines();
    switch (tag) {
    case ETag::TrnType: r.Type.Set(value, inLines); break;
    case ETag::DtPosted: r.Posted.Set(value, inLines); break;
    case ETag::DtSettle: r.Settle.Set(value, inLines); break;
    case ETag::DtUser: r.User.Set(value, inLines); break;
    case ETag::DtTrade: r.Trade.Set(value, inLines); break;
    case ETag::TrnAmt: case ETag::Total: r.Amount.Set(value, inLines); break;
    case ETag::FitId: r.Id.Set(value, inLines); break;
    case ETag::Name: r.Name.Set(value, inLines); break;
    case ETag::Memo: r.Memo.Set(value, inLines); break;
    case ETag::CheckNum: r.CheckNum.Set(value, inLines); break;
    case ETag::UniqueId: r.SecurityId.Set(value, inLines); break;
    case ETag::UniqueIdType: r.SecurityIdType.Set(value, inLines); break;
    case ETag::Units: r.Units.Set(value, inLines); break;
    case ETag::UnitPrice: r.UnitPrice.Set(value, inLines); break;
    case ETag::Markup: r.Markup.Set(value, inLines); break;
    case ETag::Commission: r.Commission.Set(value, inLines); break;
    case ETag::OptSellType: r.OptSellType.Set(value, inLines); break;
    case ETag::OptBuyType: r.OptBuyType.Set(value, inLines); break;
    case ETag::Fees: r.Fees.Set(value, inLines); break;
    default: break;
    }
  }

  void completeRecord() {
    const TRecordTexts& r = FRecord;
    FRecordOpen = false;
    runtime::PrefaultHeapEnd();
    auto t = std::make_unique<TParsedTransaction>();
    const std::u16string_view dateText = !r.Posted.empty() ? r.Posted.View
                                         : !r.User.empty()   ? r.User.View
                                         : !r.Settle.empty() ? r.Settle.View
                                                             : r.Trade.View;
    if (!dateText.empty()) t->SetDate(date(dateText));
    t->SetInitiatedDate(r.User.empty() ? t->Date() : date(r.User.View));
    t->SetSettleDate(r.Settle.empty() ? t->Date() : date(r.Settle.View));
    t->SetTradeDate(r.Trade.empty() ? t->Date() : date(r.Trade.View));
    if (!r.OptSellType.empty()) t->SetOptionSellType(r.OptSellType.Text());
    if (!r.OptBuyType.empty()) t->SetOptionBuyType(r.OptBuyType.Text());
    if (!r.Amount.empty()) {
      const double a = amount(r.Amount);
      if (a > 0) t->SetAmountIn(a);
      else t->SetAmountOut(0.0 - a); // 0 - a: a zero amount gives 0, not -0
    }
    if (!r.Name.empty()) t->SetPayee(ConvertSpecialCharacters(r.Name.View));
    // Nothing read later changes the payee or the memo, so they take their final form now; a memo
    // without references is read where it stands.
    if (!r.Memo.empty()) {
      std::u16string decoded;
      std::u16string_view memo = r.Memo.View;
      if (FindEitherUnit(memo, 0, u'&', u'&') < memo.size()) memo = decoded = ConvertSpecialCharacters(memo);
      t->SetMemoAndEnhance(memo);
    } else {
      t->EnhanceMemo();
    }
    if (!r.CheckNum.empty()) t->SetCheckNum(r.CheckNum.Text());
    if (!r.Id.empty()) t->SetReference(r.Id.Text());
    if (!r.Kind.empty()) t->SetInvestmentAction(r.Kind.Text());
    if (!r.Type.empty()) t->SetTransType(r.Type.Text());
    if (!r.SecurityId.empty()) {
      t->SetSecurityID(r.SecurityId.Text());
      t->SetSecurityType(r.SecurityIdType.Text());
    }
    if (!r.UnitPrice.empty()) t->SetPrice(amount(r.UnitPrice));
    if (!r.Commission.empty()) t->SetCommission(amount(r.Commission));
    if (!r.Units.empty()) t->SetQuantity(amount(r.Units));
    if (!r.Fees.empty()) t->SetFees(amount(r.Fees));
    if (!r.Markup.empty()) t->SetMarkup(amount(r.Markup));
    FRecord.Clear();
    ++FCounter;
    t->SetRow(FCounter);
    current()->KeepTransaction(std::move(t)); // the account keeps it until it is handed over
  }

  void applyBalance(TParsedAccount* a) {
    const auto& list = a->Transactions();
    if (list.size() > 1) {
      const bool newestFirst = list.front()->Date() > list.back()->Date();
      a->ApplyBalance(newestFirst, newestFirst, FSettings);
    } else {
      a->ApplyBalance(false, false, FSettings);
    }
  }

  void handOver() {
    for (TParsedAccount* a : FList) {
      applyBalance(a);
      a->PopulateSecurities();
      // The host takes each transaction over; it stays listed by the account. Without a host the
      // account keeps them.
      const std::vector<TParsedTransaction*> list = a->Transactions();
      for (size_t i = 0; i < list.size(); ++i) {
        if (FView) FView(a->HandOver(list[i]));
        if (!report(1, static_cast<int>(i))) break;
      }
    }
  }

  // Runs also when reading failed: settles the current account and releases the accounts that
  // ended without transactions.
  void finish() {
    if (FCurrent && FCurrent->HasTransactions()) {
      applyBalance(FCurrent);
      FCurrent->PopulateSecurities();
    }
    std::vector<TParsedAccount*> empty;
    std::erase_if(FList, [&](TParsedAccount* a) { return !a->HasTransactions() && (empty.push_back(a), true); });
    for (auto it = empty.rbegin(); it != empty.rend(); ++it) {
      if (FCurrent == *it) FCurrent = nullptr;
      FAccounts.Release(*it);
    }
    report(2, 0);
  }

  TParsedAccounts& FAccounts;
  TOFXTagScanner FScanner;
  const std::u16string& FPath;
  std::u16string FFileName;
  const TLoadCallback& FLoad;
  const TImportItemCallback& FView;
  const runtime::TFormatSettings& FSettings;

  std::vector<TParsedAccount*> FList; // accounts of this file, in creation order; not owned
  TParsedAccount* FCurrent = nullptr;
  bool FInStatement = false, FInCcAcctTo = false, FInLedgerBal = false;
  bool FRecordOpen = false;
  bool FCutShort = false;
  TRecordTexts FRecord;
  std::u16string FDateText;   // the date text read last, and its date
  runtime::TDateTime FDate = 0;
  bool FInSecList = false, FRegistrationDue = false;
  std::u16string FSecId, FSecIdType, FSecName, FSecTicker;
  int FCounter = 0;
};

} // namespace

int TOFXParser::ParseStrings(TParsedAccounts& accounts, const runtime::TLines& list,
                             const std::u16string& filename, const TLoadCallback& LoadCallback,
                             const TImportItemCallback& ViewCallback, const runtime::TFormatSettings& settings,
                             bool* cutShort) {
  TReader reader(accounts, list, filename, LoadCallback, ViewCallback, settings);
  const int count = reader.Run();
  if (cutShort) *cutShort = reader.CutShort();
  return count;
}

} // namespace morvaine
