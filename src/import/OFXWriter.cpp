/*
 * Turns parsed accounts into the text lines of an OFX SGML document and those lines into bytes.
 * AddOFXDocument sets the order: the header, then for each account its opening aggregates, its
 * transactions and the closing ones, then the securities gathered on the way, and the footer. The
 * methods only append to the caller's list, so an aggregate opened by one method stays open until
 * its counterpart is called for the same account. Single values go mostly through AddOFXTag, which
 * trims, escapes and drops empty ones. The settings are fixed at construction; the row counter
 * behind generated references is the state that moves.
 */
#include "import/OFXWriter.h"

#include "import/UtilsCmd.h"
#include "runtime/FormatText.h"
#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <utility>

namespace morvaine {

namespace {

using Lines = std::vector<std::u16string>;

// The order matters: an entry's index is the number the writer compares with the OFXTarget
// constants. Index 7, for instance, selects dates without a time. An entry put in the middle would
// shift the targets after it.
constexpr const char16_t* kOFXVersions[] = {
    u"Regular OFX", u"QB Online", u"YNAB",     u"iBank", u"Ariett",           u"MS Money 99",
    u"GoDaddy Outright", u"PeachTree", u"Dom\u00EDnio Cont\u00E1bil", u"Xero", u"Simply Accounting",
};
// Index 4 is the one entry that changes a transaction here: it raises the payee limit from 32 to
// 255 characters.
constexpr const char16_t* kQFXVersions[] = {
    u"Quicken 2018", u"Quicken 2017", u"Quicken 2016", u"Quicken 2015", u"YNAB", u"As regular QFX",
};
// NormalizeASCII, AddOFXHeader and EncodeLines compare the encoding setting with literal texts,
// letter case included, so a spelling changed here must change there too.
constexpr const char16_t* kOFXEncodings[] = {u"Western", u"UTF8", u"Polish", u"Hebrew", u"Japanese"};
// The first seven codes come again at their alphabetical places further on, so the split list
// holds them twice, with the front entry met first in a search.
constexpr std::u16string_view kCurrencies =
    u"USD,GBP,EUR,AUD,CAD,NZD,BRL,AED,AFN,ALL,AMD,ANG,AOA,ARS,AUD,AWG,AZN,BAM,BBD,BDT,BGN,BHD,BIF,BMD,BND,BOB,BRL,"
    u"BSD,BTN,BWP,BYR,BZD,CAD,CDF,CHF,CLP,CNY,COP,CRC,CUC,CUP,CVE,CZK,DJF,DKK,DOP,DZD,EGP,ERN,ETB,EUR,FJD,FKP,GBP,"
    u"GEL,GGP,GHS,GIP,GMD,GNF,GTQ,GYD,HKD,HNL,HRK,HTG,HUF,IDR,ILS,IMP,INR,IQD,IRR,ISK,JAD,JEP,JMD,JOD,JPY,KES,KGS,"
    u"KHR,KMF,KPW,KRW,KWD,KYD,KZT,LAK,LBP,LKR,LRD,LSL,LTL,LVL,LYD,MAD,MDL,MGA,MKD,MMK,MNT,MOP,MRO,MUR,MVR,MWK,MXN,"
    u"MXP,MYR,MZN,NAD,NGN,NIO,NOK,NPR,NZD,OMR,PAB,PEN,PGK,PHP,PKR,PLN,PLZ,PYG,QAR,RON,RSD,RUB,RWF,SAR,SBD,SCR,SDG,"
    u"SEK,SGD,SHP,SLL,SOS,SPL,SRD,STD,SVC,SYP,SZL,THB,TJS,TMT,TND,TOP,TRY,TTD,TVD,TWD,TZS,UAH,UGX,USD,UYU,UZS,VEF,"
    u"VND,VUV,WST,XAF,XCD,XDR,XOF,XPF,YER,ZAR,ZMK,ZWD";

// Aggregate names by account type: message set, transaction wrapper, statement, account, list.
struct TAggregateNames {
  const char16_t* MessageSet;
  const char16_t* Wrapper;
  const char16_t* Statement;
  const char16_t* Account;
  const char16_t* List;
};
// Cards differ from bank accounts in the outer names but share the name of the transaction list.
constexpr TAggregateNames kCardNames{u"CREDITCARDMSGSRSV1", u"CCSTMTTRNRS", u"CCSTMTRS", u"CCACCTFROM",
                                     u"BANKTRANLIST"};
constexpr TAggregateNames kInvestmentNames{u"INVSTMTMSGSRSV1", u"INVSTMTTRNRS", u"INVSTMTRS", u"INVACCTFROM",
                                           u"INVTRANLIST"};
constexpr TAggregateNames kBankNames{u"BANKMSGSRSV1", u"STMTTRNRS", u"STMTRS", u"BANKACCTFROM", u"BANKTRANLIST"};

// Every type other than card and investment gets the bank names, 0 included. The opening and
// closing methods both look their names up here, which keeps the aggregates balanced.
const TAggregateNames& NamesFor(uint8_t type) {
  if (type == AccountTypeCreditCard) return kCardNames;
  if (type == AccountTypeInvestment) return kInvestmentNames;
  return kBankNames;
}

std::u16string Open(const char16_t* name) { return std::u16string(u"<") + name + u">"; }
std::u16string Close(const char16_t* name) { return std::u16string(u"</") + name + u">"; }

// The first n characters, never cutting a surrogate pair in two.
std::u16string_view LeftChars(std::u16string_view s, size_t n) {
  // The result is a view into s, so a temporary passed in must live until the view has been used.
  if (s.size() <= n) return s;
  // A high surrogate as the last unit kept would lose its partner, so the cut moves back by one:
  // with n = 32 and such a unit at index 31, 31 units remain. The test of n guards the index when
  // the limit is 0.
  if (n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
  return s.substr(0, n);
}

// Every occurrence of "<br>" in any letter case removed, then every ">" and "<".
std::u16string StripMarkup(std::u16string_view s) {
  // The line break goes first, while its brackets still mark it; after the loop below its letters
  // would stay in the text. Other markup loses its brackets only and keeps its letters.
  std::u16string r = runtime::StringReplace(s, u"<br>", u"", true, true);
  std::u16string out;
  out.reserve(r.size());
  for (char16_t ch : r)
    if (ch != u'<' && ch != u'>') out += ch;
  return out;
}

// The pattern has one section for positive and one for negative values, and the invariant settings
// keep the user's locale out of the number: 12.5 becomes "12.50", -3 becomes "-3.00".
std::u16string Amount2(double v) {
  return runtime::FormatFloat(u"0.00;-0.00", v, runtime::TFormatSettings::Invariant());
}
// Four decimals for units and unit prices, where two would lose fractions of a share.
std::u16string Amount4(double v) {
  return runtime::FormatFloat(u"0.0000;-0.0000", v, runtime::TFormatSettings::Invariant());
}

} // namespace

// Reads the fields as local time with mktime, then asks localtime_r for the offset of that moment.
// The offset comes in seconds east of UTC, so 7200 gives 120 minutes.
int SystemZoneOffsetMinutes(runtime::TDateTime local) {
  const runtime::TDateParts d = runtime::DecodeDate(local);
  const runtime::TTimeParts t = runtime::DecodeTime(local);
  std::tm tm{};
  tm.tm_year = d.Year - 1900;
  tm.tm_mon = d.Month - 1;
  tm.tm_mday = d.Day;
  tm.tm_hour = t.Hour;
  tm.tm_min = t.Minute;
  tm.tm_sec = t.Second;
  tm.tm_isdst = -1; // the rules in force at that date decide
  const std::time_t when = std::mktime(&tm);
  // -1 is how mktime reports failure; the offset then counts as 0 and the date is still written.
  if (when == static_cast<std::time_t>(-1)) return 0;
  std::tm back{};
  if (!localtime_r(&when, &back)) return 0;
  return static_cast<int>(back.tm_gmtoff / 60);
}

runtime::TDateTime SystemNowWithMilliseconds() {
  // One reading of the clock supplies both the seconds and the milliseconds, so the two parts
  // belong to the same moment.
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // The remainder keeps the part below a second: 1234567 ms since the epoch gives 567.
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  runtime::TDateTime date = 0, time = 0;
  runtime::TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
  // A leap second may be reported as 60, which is no valid second for the encoder, so it is held
  // at 59. A clock set before the epoch gives a negative remainder, taken as 0.
  runtime::TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), ms < 0 ? 0 : ms, time);
  return date + time;
}

void TOFXWriterSettings::SetDefaultAccountID(const std::u16string& s) {
  DefaultAccountID = runtime::Trim(s);
  // AddAccountHeader falls back to this value last, and AddOFXTag writes no line for an empty one,
  // so a blank setting would cost the statement its ACCTID.
  if (DefaultAccountID.empty()) DefaultAccountID = u"10000001";
}

void TOFXWriterSettings::SetDefaultBankID(const std::u16string& s) {
  DefaultBankID = runtime::Trim(s);
  if (DefaultBankID.empty()) DefaultBankID = u"122000661";
}

void TOFXWriterSettings::SetBranchID(const std::u16string& value) { BranchID = runtime::Trim(value); }

// The currency replaces the default even when Force is false; it then serves only the accounts
// that have no currency of their own.
void TOFXWriterSettings::SetForceCurrency(bool Force, std::u16string Currency) {
  ForceCurrency = Force;
  DefaultCurrency = std::move(Currency);
}

void FillOFXVersions(std::vector<std::u16string>& list) { list.assign(std::begin(kOFXVersions), std::end(kOFXVersions)); }
void FillQFXVersions(std::vector<std::u16string>& list) { list.assign(std::begin(kQFXVersions), std::end(kQFXVersions)); }
void FillOFXEncoding(std::vector<std::u16string>& list) { list.assign(std::begin(kOFXEncodings), std::end(kOFXEncodings)); }
void FillCurrencies(std::vector<std::u16string>& list) { list = runtime::SplitString(kCurrencies, u','); }

// The result is built apart from the input, so the ampersand of a reference just written is not
// escaped again. One already in the input is: text that arrives escaped gets escaped a second
// time.
std::u16string EscapeOFXString(std::u16string_view text) {
  std::u16string r;
  r.reserve(text.size());
  for (char16_t ch : text) {
    switch (ch) {
    case u'&': r += u"&amp;"; break;
    case u'<': r += u"&lt;"; break;
    case u'>': r += u"&gt;"; break;
    default: r += ch;
    }
  }
  return r;
}

// FSettings is declared before FDates and so is built first; the clock is therefore read from the
// member, since the parameter has been moved from by then.
TOFXWriter::TOFXWriter(TOFXWriterSettings settings)
    : FSettings(std::move(settings)), FDates(runtime::TFormatSettings::Invariant(), FSettings.Now) {}

// The values of a split part as written under its parent, without changing the part.
struct TOFXWriter::TPartView {
  runtime::TDateTime Date;
  std::u16string Payee;
  std::u16string Memo;
};

std::u16string TOFXWriter::OFXDateToStr(runtime::TDateTime d, std::u16string_view ADateFormat) const {
  // The quoted ".000" is literal text, so the milliseconds of d are not written.
  std::u16string pattern = ADateFormat.empty() ? std::u16string(u"yyyyMMDDHHNNSS\".000\"") : std::u16string(ADateFormat);
  const int target = FSettings.OFXVersion;
  // These targets override the caller's pattern as well, not only the default one.
  if (target == OFXTargetPeachTree) pattern = u"yyyyMMDD";
  else if (target == OFXTargetMSMoney99 || target == OFXTargetDominioContabil) pattern = u"YYYYMMDDHHNNSS";
  // No date is written as none, never as the current moment.
  if (d == 0 || !std::isfinite(d)) return {};
  std::u16string text = runtime::FormatDateTime(pattern, d, runtime::TFormatSettings::Invariant());
  // Returning here keeps a zone offset from standing alone as if it were a date.
  if (text.empty()) return {};
  if (target != OFXTargetPeachTree && target != OFXTargetMSMoney99) {
    // The offset in force at the date written (summer time included), in whole hours.
    const int minutes = FSettings.ZoneOffset ? FSettings.ZoneOffset(d) : 0;
    // The offset is written in brackets behind the time: 120 minutes gives "[2]", -300 gives
    // "[-5]".
    text += u"[" + runtime::IntToStr(minutes / 60) + u"]";
  }
  return text;
}

// Each character gives one unit, so the text never grows and a length limit applied before still
// holds. "Café" followed by a tab becomes "Caf?" and a blank.
std::u16string TOFXWriter::NormalizeASCII(std::u16string_view s) const {
  if (FSettings.Encoding != u"Western") return std::u16string(s);
  std::u16string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t ch = s[i];
    if (ch >= 0x80) {
      // A surrogate pair is one character.
      if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
      r += u'?';
    } else {
      r += ch < 32 ? u' ' : ch;
    }
  }
  return r;
}

// Only the beginning counts, after trimming and in upper case: "Buy to cover" gives BUY and
// "SellShort" gives SELL. Other actions come back whole, "Dividend" as "DIVIDEND", and the callers
// then decide by the quantity.
std::u16string TOFXWriter::GetInvestmentAction(const std::u16string& RawAction) {
  const std::u16string a = runtime::AnsiUpperCase(runtime::Trim(RawAction));
  if (a.starts_with(u"BUY")) return u"BUY";
  if (a.starts_with(u"SELL")) return u"SELL";
  return a;
}

void TOFXWriter::AddOFXTag(Lines& OFXLines, std::u16string_view OFXTag, std::u16string_view value,
                           bool CloseThisTag) const {
  const std::u16string v = runtime::Trim(value);
  // Callers rely on this to leave out what is unknown: a date of 0, for example, reaches this
  // point as an empty text and leaves no line.
  if (v.empty()) return;
  std::u16string line(OFXTag);
  line += EscapeOFXString(v);
  if (FSettings.CloseAllTags || CloseThisTag) {
    line += u"</";
    // The closing tag reuses the opening one without its first bracket, so OFXTag must be passed
    // with both brackets. The test matters because substr(1) throws on an empty view.
    if (!OFXTag.empty()) line += OFXTag.substr(1);
  }
  OFXLines.push_back(std::move(line));
}

// Angle brackets are removed before AddOFXTag escapes the value, so of the three escaped
// characters only the ampersand can still be turned into a reference.
void TOFXWriter::TransactionItemToOFX(Lines& OFXLines, std::u16string_view OFXType, std::u16string_view OFXValue) const {
  std::u16string v;
  for (char16_t ch : runtime::Trim(OFXValue))
    if (ch != u'<' && ch != u'>') v += ch;
  AddOFXTag(OFXLines, OFXType, v, false);
}

// Writes the plain header lines, the empty line that ends them and the complete sign-on block. The
// outermost aggregate stays open until AddOFXFooter.
void TOFXWriter::AddOFXHeader(Lines& OFXLines, const std::u16string& /*INTUBID*/) {
  const bool dominio = FSettings.OFXVersion == OFXTargetDominioContabil;
  for (const char16_t* l : {u"OFXHEADER:100", u"DATA:OFXSGML", u"VERSION:102", u"SECURITY:NONE"}) OFXLines.emplace_back(l);
  // The character set named here must match the bytes that EncodeLines produces from the same
  // setting; a new encoding needs a branch in both.
  const std::u16string& enc = FSettings.Encoding;
  if (enc == u"Japanese") {
    OFXLines.emplace_back(u"ENCODING:USASCII");
    OFXLines.emplace_back(u"CHARSET:932");
  } else if (enc == u"Hebrew") {
    OFXLines.emplace_back(u"ENCODING:USASCII");
    OFXLines.emplace_back(u"CHARSET:1255");
  } else if (enc == u"Unicode" || enc == u"UTF8") {
    OFXLines.emplace_back(u"ENCODING:UTF-8");
    OFXLines.emplace_back(u"CHARSET:CSUNICODE");
  } else {
    OFXLines.emplace_back(u"ENCODING:USASCII");
    OFXLines.emplace_back(u"CHARSET:1252");
  }
  for (const char16_t* l : {u"COMPRESSION:NONE", u"OLDFILEUID:NONE", u"NEWFILEUID:NONE", u"", u"<OFX>",
                            u"<SIGNONMSGSRSV1>", u"<SONRS>", u"<STATUS>"})
    OFXLines.emplace_back(l);
  AddOFXTag(OFXLines, u"<CODE>", u"0", false);
  AddOFXTag(OFXLines, u"<SEVERITY>", u"INFO", false);
  if (!dominio) AddOFXTag(OFXLines, u"<MESSAGE>", u"OK", false);
  OFXLines.emplace_back(u"</STATUS>");
  // Without a clock the date is 0, its text is empty and the DTSERVER line is left out.
  AddOFXTag(OFXLines, u"<DTSERVER>", OFXDateToStr(FSettings.Now ? FSettings.Now() : 0, u""), false);
  AddOFXTag(OFXLines, u"<LANGUAGE>", dominio ? u"POR" : u"ENG", false);
  OFXLines.emplace_back(u"</SONRS>");
  OFXLines.emplace_back(u"</SIGNONMSGSRSV1>");
}

void TOFXWriter::AddOFXFooter(Lines& OFXLines) { OFXLines.emplace_back(u"</OFX>"); }

// The account's own type wins; 0 means not known and falls back to the setting. Should that give 0
// too, the account is written as a bank account with the setting's text as its ACCTTYPE.
uint8_t TOFXWriter::AccountTypeOf(const TParsedAccount& A) const {
  if (A.AccountType != 0) return A.AccountType;
  return TParsedAccount::GetAccountType(FSettings.DefaultAccountType);
}

void TOFXWriter::AddAccountTypeHeader(Lines& OFXLines, const TParsedAccount& A) {
  OFXLines.push_back(Open(NamesFor(AccountTypeOf(A)).MessageSet));
}

void TOFXWriter::AddAccountTypeFooter(Lines& OFXLines, const TParsedAccount& A) {
  OFXLines.push_back(Close(NamesFor(AccountTypeOf(A)).MessageSet));
}

// Leaves the wrapper, the statement and the transaction list open for the transactions to follow;
// AddAccountFooter closes them. The status and the account block are closed here.
void TOFXWriter::AddAccountHeader(Lines& OFXLines, const TParsedAccount& A) {
  const uint8_t type = AccountTypeOf(A);
  const TAggregateNames& names = NamesFor(type);
  const bool dominio = FSettings.OFXVersion == OFXTargetDominioContabil;
  OFXLines.push_back(Open(names.Wrapper));
  AddOFXTag(OFXLines, u"<TRNUID>", u"0", false);
  OFXLines.emplace_back(u"<STATUS>");
  AddOFXTag(OFXLines, u"<CODE>", u"0", false);
  AddOFXTag(OFXLines, u"<SEVERITY>", u"INFO", false);
  if (!dominio) AddOFXTag(OFXLines, u"<MESSAGE>", u"OK", false);
  OFXLines.emplace_back(u"</STATUS>");
  OFXLines.push_back(Open(names.Statement));
  // Investment statements carry their as-of date here; the others get it with the ledger balance
  // in AddAccountFooter.
  if (type == AccountTypeInvestment) AddOFXTag(OFXLines, u"<DTASOF>", OFXDateToStr(A.MaxDate(), u""), false);
  // An account in EUR stays in EUR unless ForceCurrency is set; with it, or when the account names
  // no currency, the default is written.
  const std::u16string& currency =
      !A.Currency.empty() && !FSettings.ForceCurrency ? A.Currency : FSettings.DefaultCurrency;
  AddOFXTag(OFXLines, u"<CURDEF>", runtime::AnsiUpperCase(currency), false);
  OFXLines.push_back(Open(names.Account));
  // The identifier before the account number depends on the type: a broker for investments, a bank
  // and an optional branch for bank accounts, nothing for cards.
  if (type == AccountTypeInvestment) {
    AddOFXTag(OFXLines, u"<BROKERID>", u"1", false);
  } else if (type != AccountTypeCreditCard) {
    // The bank ID of the source counts only with KeepAsInSource; otherwise the default replaces it
    // even when the source has one.
    const std::u16string& bank = !A.BankID.empty() && FSettings.KeepAsInSource ? A.BankID : FSettings.DefaultBankID;
    AddOFXTag(OFXLines, u"<BANKID>", runtime::Trim(bank), false);
    if (!FSettings.BranchID.empty()) AddOFXTag(OFXLines, u"<BRANCHID>", FSettings.BranchID, false);
  }
  // The target ID goes first, then the account's own, then the default, with blank texts counting
  // as missing. The hyphen is taken out on writing: "1234-5678" becomes "12345678".
  std::u16string id = runtime::Trim(A.TargetAccountID);
  if (id.empty()) {
    id = runtime::Trim(A.AccountID);
    if (id.empty()) id = FSettings.DefaultAccountID;
  }
  AddOFXTag(OFXLines, u"<ACCTID>", runtime::StringReplace(id, u"-", u""), false);
  if (type != AccountTypeCreditCard && type != AccountTypeInvestment) {
    // CHECKING stands for each known bank type that has no case below.
    std::u16string accountType = u"CHECKING";
    if (type == 0) accountType = FSettings.DefaultAccountType;
    else if (type == AccountTypeCreditLine) accountType = u"CREDITLINE";
    else if (type == AccountTypeSaving) accountType = u"SAVINGS";
    AddOFXTag(OFXLines, u"<ACCTTYPE>", accountType, false);
  }
  OFXLines.push_back(Close(names.Account));
  OFXLines.push_back(Open(names.List));
  AddOFXTag(OFXLines, u"<DTSTART>", OFXDateToStr(A.MinDate(), u""), false);
  AddOFXTag(OFXLines, u"<DTEND>", OFXDateToStr(A.MaxDate(), u""), false);
}

// Closes in the reverse order of AddAccountHeader, so a change of nesting there must be repeated
// here.
void TOFXWriter::AddAccountFooter(Lines& OFXLines, const TParsedAccount& A) {
  const uint8_t type = AccountTypeOf(A);
  const TAggregateNames& names = NamesFor(type);
  OFXLines.push_back(Close(names.List));
  // The ledger balance belongs to bank and card statements; an investment statement ends without
  // one.
  if (type != AccountTypeInvestment) {
    OFXLines.emplace_back(u"<LEDGERBAL>");
    AddOFXTag(OFXLines, u"<BALAMT>", Amount2(A.Balance), false);
    AddOFXTag(OFXLines, u"<DTASOF>", OFXDateToStr(A.MaxDate(), u""), false);
    OFXLines.emplace_back(u"</LEDGERBAL>");
  }
  OFXLines.push_back(Close(names.Statement));
  OFXLines.push_back(Close(names.Wrapper));
}

void TOFXWriter::AddTransaction(Lines& OFXLines, const TParsedTransaction& T) {
  // With separate splits turned off, the parent falls through and is written once with its own
  // amount.
  if (T.SplitParent() && FSettings.SplitTransactionsSeparate) {
    // Each part under the parent's date, with the parent's payee and memo behind its category.
    for (const TParsedTransaction* P : T.Split()) {
      // Missing parts and parts of amount 0 are passed over; a split with no other parts writes
      // nothing.
      if (!P || P->SplitAmount() == 0) continue;
      // Category "Food" and payee "Shop" give "Food- Shop". A memo of the part's own is kept;
      // without one, the parent's memo "weekly" becomes "Food - weekly", or stays "weekly" when
      // the category is empty.
      TPartView view{T.Date(), P->RawCategory() + u"- " + T.MappedPayee(), P->Memo()};
      if (view.Memo.empty())
        view.Memo = P->RawCategory().empty() ? T.Memo() : P->RawCategory() + u" - " + T.Memo();
      AddOneTransaction(OFXLines, *P, &view);
    }
    return;
  }
  AddOneTransaction(OFXLines, T, nullptr);
}

// A null part means an ordinary transaction that supplies its own values. For a split part the
// view replaces date, payee and memo, while amount, check number and references still come from T.
void TOFXWriter::AddOneTransaction(Lines& OFXLines, const TParsedTransaction& T, const TPartView* part) {
  const int target = FSettings.OFXVersion;
  const bool dominio = target == OFXTargetDominioContabil;
  const double amount = T.SplitPart() ? T.SplitAmount() : T.Amount();
  const runtime::TDateTime date = part ? part->Date : T.Date();
  OFXLines.emplace_back(u"<STMTTRN>");

  const std::u16string checkNum = StripMarkup(T.CheckNum());
  bool isCheck = !checkNum.empty() && T.AccountType() != AccountTypeCreditCard;
  // When only numeric checks are wanted, the number must fit in 32 bits and not be 0: "1024"
  // passes, "A12" and "0" do not.
  if (isCheck && !FSettings.NonNumericChecks) {
    int32_t n = 0;
    isCheck = runtime::TryStrToInt(checkNum, n) && n != 0;
  }

  // Money coming in is a CREDIT even with a check number. isCheck is left as it is, so the
  // CHECKNUM line below is still written then, and for the Xero target too, where the type stays
  // DEBIT.
  std::u16string type = u"DEBIT";
  if (amount > 0) type = u"CREDIT";
  else if (isCheck && target != OFXTargetXero) type = u"CHECK";
  TransactionItemToOFX(OFXLines, u"<TRNTYPE>", type);
  TransactionItemToOFX(OFXLines, u"<DTPOSTED>", OFXDateToStr(date, u""));
  TransactionItemToOFX(OFXLines, u"<TRNAMT>", Amount2(amount));

  std::u16string p = StripMarkup(part ? part->Payee : T.MappedPayee());
  std::u16string m = StripMarkup(part ? part->Memo : T.Memo());
  // This first cut bounds both texts before they are swapped, joined or copied; the limits of the
  // final payee and memo follow further down.
  if (FSettings.Encoding == u"Western") {
    p = NormalizeASCII(LeftChars(runtime::Trim(p), 255));
    m = NormalizeASCII(LeftChars(runtime::Trim(m), 255));
  }
  // The swap comes before the join, so the order shows in the result: payee "Shop" and memo
  // "Coffee" with both settings give the payee "Coffee Shop" and the memo "Shop".
  if (FSettings.SwitchPayeeDescription) std::swap(p, m);
  if (FSettings.AddDescriptionToPayee) p = p + u" " + m;
  // Fills in for empty texts. With both empty, check 1024 gets the payee "CHECK 1024" and anything
  // else "No Payee". With one empty, it is made from the other, but not for checks, which keep the
  // gap.
  if (FSettings.PayeeMemoDuplicate) {
    if (p.empty() && m.empty()) p = isCheck ? u"CHECK " + checkNum : u"No Payee";
    else if (m.empty() && !isCheck) m = p;
    else if (p.empty() && !isCheck) p = CleanupMemoForPayee(m, FDates);
  }
  const bool longPayee = target == OFXTargetYNAB || FSettings.QFXVersion == QFXTargetYNAB;
  p = NormalizeASCII(LeftChars(runtime::Trim(p), longPayee ? 255 : 32));
  // A negative limit counts as 0; cast to size_t as it is, -1 would become a huge length and cut
  // nothing.
  m = NormalizeASCII(LeftChars(runtime::Trim(m), static_cast<size_t>(std::max(FSettings.MemoLimit, 0))));
  // Ampersands become blanks after the cut, which leaves the lengths alone and keeps character
  // references out of both texts.
  for (char16_t& ch : p)
    if (ch == u'&') ch = u' ';
  for (char16_t& ch : m)
    if (ch == u'&') ch = u' ';
  // The second reference joins after the cut, so MemoLimit does not shorten it. Trimming drops the
  // joining blank when either side is empty.
  m = runtime::Trim(m + u" " + T.Reference2());

  std::u16string reference = T.Reference();
  if (reference.empty() || FSettings.GenerateUniqueReference) {
    if (FSettings.DeterministicReference) {
      // Built from date text, amount and the first 30 characters of the payee in upper case, so
      // exporting the same transaction again under the same settings gives the same FITID. The
      // memo and the clock play no part.
      reference = u"R" + FNV1aHash(OFXDateToStr(date, u"") + Amount2(amount) +
                                   runtime::AnsiUpperCase(LeftChars(p, 30)));
    } else {
      // The counter keeps references apart when several transactions are written within the same
      // millisecond.
      const runtime::TDateTime now = FSettings.Now ? FSettings.Now() : 0;
      reference = u"R" + runtime::FormatDateTime(u"YYYYMMDDHHNNSSZZZ", now, runtime::TFormatSettings::Invariant()) +
                  runtime::IntToStr(RowCounter());
    }
  }
  TransactionItemToOFX(OFXLines, u"<FITID>", reference);

  // This target gets a check number on every transaction, made of day and row: row 7 on 5 March
  // 2024 gives "202403057". Without a date the row stands alone.
  if (dominio) {
    const std::u16string day =
        date == 0 ? std::u16string() : runtime::FormatDateTime(u"yyyyMMDD", date, runtime::TFormatSettings::Invariant());
    TransactionItemToOFX(OFXLines, u"<CHECKNUM>", day + runtime::IntToStr(T.Row()));
  } else if (isCheck) {
    TransactionItemToOFX(OFXLines, u"<CHECKNUM>", LeftChars(checkNum, 12));
  }
  // For the Dominio target the name is left out when the memo already begins with it, as with
  // "Shop" and "Shop 12".
  if (!dominio || !m.starts_with(p)) TransactionItemToOFX(OFXLines, u"<NAME>", p);
  TransactionItemToOFX(OFXLines, u"<MEMO>", m);
  OFXLines.emplace_back(u"</STMTTRN>");
}

void TOFXWriter::AddInvestmentTransaction(Lines& OFXLines, const TParsedTransaction& T) {
  std::u16string a = GetInvestmentAction(T.InvestmentAction());
  // For other actions the sign of the quantity decides: 3 units count as a purchase, -3 as a sale.
  // Quantity 0 returns before the first line is written, so no aggregate is left open.
  if (a != u"BUY" && a != u"SELL") {
    if (T.Quantity() == 0) return;
    a = T.Quantity() > 0 ? u"BUY" : u"SELL";
  }
  const bool buy = a == u"BUY";
  OFXLines.emplace_back(buy ? u"<BUYMF>" : u"<SELLMF>");
  OFXLines.emplace_back(buy ? u"<INVBUY>" : u"<INVSELL>");
  OFXLines.emplace_back(u"<INVTRAN>");
  std::u16string reference = T.Reference();
  // The generated reference uses the trade's own date instead of the clock; the counter, shared
  // with the bank transactions, tells trades of the same date apart.
  if (reference.empty() || FSettings.GenerateUniqueReference)
    reference = u"R" + runtime::FormatDateTime(u"YYYYMMDDHHNNSS", T.Date(), runtime::TFormatSettings::Invariant()) +
                runtime::IntToStr(RowCounter());
  AddOFXTag(OFXLines, u"<FITID>", reference, false);
  const std::u16string date = OFXDateToStr(T.Date(), u"");
  AddOFXTag(OFXLines, u"<DTTRADE>", date, false);
  AddOFXTag(OFXLines, u"<DTSETTLE>", date, false);
  OFXLines.emplace_back(u"</INVTRAN>");
  OFXLines.emplace_back(u"<SECID>");
  AddOFXTag(OFXLines, u"<UNIQUEID>", T.SecurityID(), false);
  AddOFXTag(OFXLines, u"<UNIQUEIDTYPE>", T.SecurityType(), false);
  OFXLines.emplace_back(u"</SECID>");
  // The signs follow the direction, whatever signs the source uses. Buying 10 units for 250 gives
  // units 10.0000 and total -250.00; selling them gives -10.0000 and 250.00.
  const double total = buy ? -std::fabs(T.Amount()) : std::fabs(T.Amount());
  const double units = buy ? std::fabs(T.Quantity()) : -std::fabs(T.Quantity());
  AddOFXTag(OFXLines, u"<UNITS>", Amount4(units), false);
  AddOFXTag(OFXLines, u"<UNITPRICE>", Amount4(std::fabs(T.Price())), false);
  AddOFXTag(OFXLines, u"<COMMISSION>", Amount2(std::fabs(T.Commission())), false);
  AddOFXTag(OFXLines, u"<TOTAL>", Amount2(total), false);
  AddOFXTag(OFXLines, u"<SUBACCTSEC>", u"CASH", false);
  AddOFXTag(OFXLines, u"<SUBACCTFUND>", u"CASH", false);
  if (buy) {
    OFXLines.emplace_back(u"</INVBUY>");
    OFXLines.emplace_back(u"<BUYTYPE>BUY</BUYTYPE>");
    OFXLines.emplace_back(u"</BUYMF>");
  } else {
    OFXLines.emplace_back(u"</INVSELL>");
    OFXLines.emplace_back(u"<SELLTYPE>SELL</SELLTYPE>");
    OFXLines.emplace_back(u"</SELLMF>");
  }
}

void TOFXWriter::AddInvestmentBankTransaction(Lines& OFXLines, const TParsedTransaction& T) {
  // Checked before the wrapper is opened, so that no empty INVBANKTRAN is written.
  if (T.Amount() == 0) return;
  OFXLines.emplace_back(u"<INVBANKTRAN>");
  AddTransaction(OFXLines, T);
  OFXLines.emplace_back(u"<SUBACCTFUND>CASH</SUBACCTFUND>");
  OFXLines.emplace_back(u"</INVBANKTRAN>");
}

// The lines are put together here without AddOFXTag, so an empty ID, type or name still gets its
// line; only the ticker is left out when empty.
void TOFXWriter::OFXSecurities(Lines& OFXLines, const std::vector<TSecurity>& LSecurities) {
  OFXLines.emplace_back(u"<SECLISTMSGSRSV1>");
  OFXLines.emplace_back(u"<SECLIST>");
  for (const TSecurity& s : LSecurities) {
    OFXLines.emplace_back(u"<MFINFO>");
    OFXLines.emplace_back(u"<SECINFO>");
    OFXLines.emplace_back(u"<SECID>");
    OFXLines.push_back(u"<UNIQUEID>" + EscapeOFXString(s.ID));
    OFXLines.push_back(u"<UNIQUEIDTYPE>" + EscapeOFXString(s.TypeID));
    OFXLines.emplace_back(u"</SECID>");
    OFXLines.push_back(u"<SECNAME>" + EscapeOFXString(LeftChars(s.Name, 255)));
    if (!s.Ticker.empty()) OFXLines.push_back(u"<TICKER>" + EscapeOFXString(s.Ticker));
    OFXLines.emplace_back(u"</SECINFO>");
    OFXLines.emplace_back(u"<MFTYPE>OTHER");
    OFXLines.emplace_back(u"</MFINFO>");
  }
  OFXLines.emplace_back(u"</SECLIST>");
  OFXLines.emplace_back(u"</SECLISTMSGSRSV1>");
}

// Must agree with the test at the start of AddInvestmentTransaction: whatever passes here is
// written there, and the rest, such as a dividend with quantity 0, goes out as a cash movement.
bool TOFXWriter::IsInvestmentTrade(const TParsedTransaction& T) const {
  const std::u16string a = GetInvestmentAction(T.InvestmentAction());
  return a == u"BUY" || a == u"SELL" || T.Quantity() != 0;
}

void TOFXWriter::AddOFXDocument(Lines& OFXLines, const std::vector<const TParsedAccount*>& accounts) {
  AddOFXHeader(OFXLines, u"");
  // Gathered across all accounts, because the document has one security list after the last
  // statement. The vector keeps the order of first appearance, while the map only detects repeats.
  std::vector<TSecurity> securities;
  std::map<std::u16string, size_t> seen; // "TYPE:ID" -> index in securities
  for (const TParsedAccount* A : accounts) {
    if (!A) continue;
    const bool investment = AccountTypeOf(*A) == AccountTypeInvestment;
    AddAccountTypeHeader(OFXLines, *A);
    AddAccountHeader(OFXLines, *A);
    for (const TParsedTransaction* T : A->Transactions()) {
      if (!T || T->SplitPart()) continue; // written by its parent
      if (!investment) {
        AddTransaction(OFXLines, *T);
      } else if (IsInvestmentTrade(*T)) {
        AddInvestmentTransaction(OFXLines, *T);
        if (!T->SecurityID().empty()) {
          const std::u16string key = runtime::AnsiUpperCase(T->SecurityType()) + u":" + T->SecurityID();
          // emplace reports true only for a new key, so a security traded many times is listed
          // once, with the name and ticker of its first trade. The type is compared in upper case,
          // the ID exactly.
          if (seen.emplace(key, securities.size()).second)
            securities.push_back({T->SecurityID(), T->SecurityType(), T->SecurityName(), T->Ticker()});
        }
      } else {
        AddInvestmentBankTransaction(OFXLines, *T);
      }
    }
    AddAccountFooter(OFXLines, *A);
    AddAccountTypeFooter(OFXLines, *A);
  }
  if (!securities.empty()) OFXSecurities(OFXLines, securities);
  AddOFXFooter(OFXLines);
}

// Every line ends with CR LF, the last one included. The lines are joined first and encoded in one
// go.
std::string TOFXWriter::EncodeLines(const Lines& OFXLines) const {
  std::u16string text;
  for (const std::u16string& l : OFXLines) {
    text += l;
    text += u"\r\n";
  }
  const std::u16string& enc = FSettings.Encoding;
  if (enc == u"Unicode" || enc == u"UTF8") return runtime::Utf16ToUtf8(text);
  const char* codePage = runtime::AnsiCodePage;
  if (enc == u"Japanese") codePage = "windows-932";
  else if (enc == u"Hebrew") codePage = "windows-1255";
  // A code page the runtime does not know falls back to the ANSI one, so bytes are produced in
  // either case.
  if (runtime::IsKnownCodePage(codePage)) return runtime::EncodeCodePage(text, codePage);
  return runtime::EncodeCodePage(text, runtime::AnsiCodePage);
}

} // namespace morvaine
