/*
 * Turns parsed accounts and transactions into the text lines of a QIF document and then into
 * bytes. AddQIFDocument drives the work: for each account it takes the header from QIFAccountInfo,
 * then appends one record from TransactionToQIF per transaction, switching sections where a record
 * needs it. What differs between target programs comes from one table indexed by the target
 * identifier. The writer's settings are only read, so a call leaves nothing behind for the next
 * one except the lines in the caller's lists. EncodeLines comes last, once the lines are complete,
 * and QIFAccountListInfo is a separate step that puts its lines ahead of those already there.
 */
#include "import/QIFWriter.h"

#include "import/AmountHelper.h"
#include "runtime/FormatText.h"
#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace morvaine {

namespace {

using Lines = std::vector<std::u16string>;

// When a target wants the "!ACCOUNT" block ahead of an account's records.
enum class TAccountBlock : uint8_t { Never, Always, ForInvestments };

// The targets in identifier order: name, date pattern (empty: the date format setting) and rules.
struct TQIFTargetInfo {
  const char16_t* Name;
  const char16_t* DatePattern;
  // When false, no C line is written, not even if the caller asks for every record to be marked
  // cleared.
  bool ClearedLine;
  TAccountBlock AccountBlock;
};
// A row's position is its identifier, so the rows must stay in the order of the QIFTarget
// enumerators in the header; a row inserted in the middle would shift the rules of those after it.
constexpr TQIFTargetInfo kQIFTargets[] = {
    {u"Quicken 2018 for PC", u"MM/DD'YYYY", true, TAccountBlock::ForInvestments},
    {u"Quicken 2017 for PC", u"MM/DD'YYYY", true, TAccountBlock::Always},
    {u"Quicken 2015-16 for PC", u"MM/DD'YYYY", true, TAccountBlock::ForInvestments},
    {u"Quicken 2014 or earlier", u"MM/DD'YYYY", true, TAccountBlock::Always},
    {u"MS Money or other", u"", true, TAccountBlock::Never},
    {u"NetSuite", u"DD/MM/YYYY", false, TAccountBlock::Never},
    {u"MYOB", u"DD/MM/YY", false, TAccountBlock::Never},
    {u"Reckon", u"DD/MM/YYYY", true, TAccountBlock::Never},
    {u"YNAB", u"", true, TAccountBlock::Never},
    {u"Quicken 2007 for Mac", u"MM/DD'YYYY", true, TAccountBlock::Always},
    {u"AccountEdge", u"DD/MM/YYYY", false, TAccountBlock::Never},
    {u"old MS Money non US", u"DD/MM/YYYY", false, TAccountBlock::Never},
    {u"Quicken French 2015-16", u"MM/DD'YYYY", true, TAccountBlock::ForInvestments},
    {u"Quicken French before 2015-16", u"MM/DD'YYYY", true, TAccountBlock::Always},
};

// The rules of a target; an unknown identifier has those of "MS Money or other".
const TQIFTargetInfo& TargetInfo(uint8_t target) {
  // The table has 14 rows, so 13 is the last identifier with rules of its own and 14 to 255 fall
  // back to row 4.
  return target < std::size(kQIFTargets) ? kQIFTargets[target] : kQIFTargets[QIFTargetMSMoneyOrOther];
}

// The first n characters, never cutting a surrogate pair in two.
std::u16string_view QIFWriterLeftChars(std::u16string_view s, size_t n) {
  if (s.size() <= n) return s;
  // When the last unit kept is a high surrogate, its partner lies beyond the cut, so the result is
  // one unit shorter than n.
  if (n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
  return s.substr(0, n);
}

// Clamped before the narrowing cast: -1 gives 0 and 300 gives 13, where the cast alone would turn
// 300 into 44.
uint8_t Decimals(int n) { return static_cast<uint8_t>(std::clamp(n, 0, 13)); }

// Whether the record is written with security lines (Y, I, Q, O), which only an investment
// section allows.
bool HasSecurityLines(const TParsedTransaction& T) { return !runtime::Trim(T.SecurityName()).empty(); }

} // namespace

const std::vector<std::u16string>& AddQIFTargets(std::vector<std::u16string>* list) {
  // Built once on the first call and kept, so the returned reference stays valid; a caller's list
  // receives a copy it may change.
  static const std::vector<std::u16string> targets = [] {
    std::vector<std::u16string> names;
    for (const TQIFTargetInfo& t : kQIFTargets) names.emplace_back(t.Name);
    return names;
  }();
  if (list) *list = targets;
  return targets;
}

void TQIFWriter::TransactionItemToQIF(Lines& QIFLines, std::u16string_view QIFType, std::u16string_view QIFValue) {
  // Optional fields can be passed without a check, since an empty one leaves no line. A line made
  // of the letter alone therefore cannot be written through here.
  if (QIFValue.empty()) return;
  std::u16string line(QIFType);
  line += QIFValue;
  QIFLines.push_back(std::move(line));
}

std::u16string TQIFWriter::Cleanup(std::u16string_view s) {
  // Each replacement is one character for one, so the length stays the same and a text may be cut
  // to its limit before or after this.
  std::u16string r(s);
  for (char16_t& ch : r) {
    if (ch == u'*') ch = u'-';
    else if (ch == u'!') ch = u'.';
    else if (ch == u'\'') ch = u' ';
  }
  return r;
}

std::u16string TQIFWriter::GetInvestmentAction(const std::u16string& RawAction) {
  const std::u16string a = runtime::AnsiUpperCase(runtime::Trim(RawAction));
  // Variants collapse to the plain action, so "Buy to open" becomes BUY, while BUYX and SELLX are
  // kept as actions of their own. Anything else comes back trimmed and in upper case.
  if (a.starts_with(u"BUY") && a != u"BUYX") return u"BUY";
  if (a.starts_with(u"SELL") && a != u"SELLX") return u"SELL";
  return a;
}

std::u16string TQIFWriter::OutputDateFormatForTarget(uint8_t QIFTarget) { return TargetInfo(QIFTarget).DatePattern; }

std::u16string TQIFWriter::QIFAccountType(const std::u16string& RawAccountType, const std::u16string& DefaultAccountType) {
  // The default stands in only for an empty type; a type outside the cases below becomes Bank.
  switch (TParsedAccount::GetAccountType(RawAccountType.empty() ? DefaultAccountType : RawAccountType)) {
  case AccountTypeCreditCard: return u"CCard";
  case AccountTypeCash: return u"Cash";
  case AccountTypeInvestment: return u"Invst";
  case AccountTypeOtherAsset: return u"Oth A";
  case AccountTypeOtherLiability: return u"Oth L";
  default: return u"Bank";
  }
}

Lines& TQIFWriter::TransactionToQIF(const TParsedTransaction& T, Lines& QIFLines, bool QIFDecimalComma,
                                    int AmountDecimals, int SharesDecimals, bool AlwaysMarkCleared,
                                    uint8_t QIFTarget) const {
  // The decimal separator is a value of this call only.
  runtime::TFormatSettings numbers = runtime::TFormatSettings::Invariant();
  numbers.DecimalSeparator = QIFDecimalComma ? u',' : u'.';
  const std::u16string amountFormat = PrepareAmountFormat(Decimals(AmountDecimals));
  const std::u16string sharesFormat = PrepareAmountFormat(Decimals(SharesDecimals));
  QIFLines.clear();
  // Counted first because the split lines are written only when at least two parts carry an
  // amount.
  int nonZeroParts = 0;
  for (const TParsedTransaction* part : T.Split())
    if (part && part->SplitAmount() != 0) ++nonZeroParts;

  // Date: separators written literally, whatever the conventions.
  std::u16string pattern = OutputDateFormatForTarget(QIFTarget);
  if (pattern.empty()) pattern = FSettings.DateFormat;
  std::u16string quoted;
  for (char16_t ch : pattern) {
    // Quotes already in the pattern are dropped, as they would pair up with those added here.
    // MM/DD'YYYY becomes MM"/"DD"'"YYYY.
    if (ch == u'"') continue;
    if (ch == u'-' || ch == u'.' || ch == u'/' || ch == u'\'') {
      quoted += u'"';
      quoted += ch;
      quoted += u'"';
    } else {
      quoted += ch;
    }
  }
  // A transaction without a date gets no date line rather than an invented one.
  if (T.Date() != 0)
    TransactionItemToQIF(QIFLines, u"D", runtime::FormatDateTime(quoted, T.Date(), runtime::TFormatSettings::Invariant()));

  // The number and the action are both settled before the first N line, because either may end up
  // there and the action may be taken from the number.
  std::u16string num = T.CheckNum();
  std::u16string a = runtime::AnsiUpperCase(GetInvestmentAction(T.InvestmentAction()));
  const std::u16string reference = runtime::StringReplace(T.Reference(), u"+", u"");
  // A real check number wins; the reference only fills an empty one, and only after its plus signs
  // are gone, so a reference of "+" alone fills nothing.
  if (FSettings.PassTransactionID && num.empty() && !reference.empty()) num = reference;

  const bool hasSecurity = !T.SecurityName().empty();
  // An investment section read into an account of another type leaves its action in the check
  // number, which a trade does not write: the number becomes the action instead of being lost.
  if (a.empty() && HasSecurityLines(T) && T.Quantity() != 0 && T.Account() &&
      T.Account()->AccountType != AccountTypeInvestment)
    a = runtime::AnsiUpperCase(GetInvestmentAction(num));
  // For a trade with a quantity the N line is left to the action written with the security lines
  // below.
  if (!hasSecurity || T.Quantity() == 0) TransactionItemToQIF(QIFLines, u"N", num);
  // A purchase of -500 is written as 500, while BUYX and the other actions keep their sign. This
  // comes before the action is renamed to ReinvDiv below, so such a purchase loses its sign too.
  const double amount = hasSecurity && T.Quantity() != 0 && a == u"BUY" ? std::fabs(T.Amount()) : T.Amount();
  TransactionItemToQIF(QIFLines, u"T", runtime::FormatFloat(amountFormat, amount, numbers));
  TransactionItemToQIF(QIFLines, u"A", T.Address());

  const size_t textLimit = FSettings.LimitMemo ? 64 : 255;
  const std::u16string p = std::u16string(QIFWriterLeftChars(Cleanup(T.MappedPayee()), textLimit));
  const std::u16string m = std::u16string(QIFWriterLeftChars(Cleanup(T.Memo()), textLimit));
  // The limit applies before commas and periods are taken out further down, so the written
  // category can be shorter than the limit.
  std::u16string c(QIFWriterLeftChars(T.RawJustCategory(), FSettings.LimitCategory ? 32 : 255));

  // The category line of a transfer names the other account, taken from the payee: "Transfer to
  // Savings" matches at 0, and skipping 12 characters leaves "Savings". The position is found in
  // the upper-case copy but applied to p, which keeps the original case. A payee with neither
  // phrase gives no L line.
  if (runtime::AnsiUpperCase(T.RawCategory()) == u"TRANSFER") {
    const std::u16string upper = runtime::AnsiUpperCase(p);
    size_t at = upper.find(u"TRANSFER FROM ");
    size_t len = 14;
    if (at == std::u16string::npos) {
      at = upper.find(u"TRANSFER TO ");
      len = 12;
    }
    if (at != std::u16string::npos) TransactionItemToQIF(QIFLines, u"L", p.substr(at + len));
  } else {
    std::u16string classText;
    if (!T.RawTag().empty()) {
      classText = runtime::Trim(T.RawTag());
      if (!classText.starts_with(u"/")) classText = u"/" + classText;
      // The comma with a blank must go before the bare comma, or its blank would survive after the
      // slash. "a, b,c" becomes "/a, b,c", then "/a /b,c", and finally " /a /b /c".
      classText = runtime::StringReplace(classText, u", ", u" /");
      classText = u" " + runtime::StringReplace(classText, u",", u" /");
    }
    std::u16string cleanCategory;
    for (char16_t ch : c)
      if (ch != u',' && ch != u'.') cleanCategory += ch;
    // The class text has its own limit of 32 characters, leading blank included, so a long
    // category does not shorten it.
    TransactionItemToQIF(QIFLines, u"L", cleanCategory + std::u16string(QIFWriterLeftChars(classText, 32)));
  }

  if (TargetInfo(QIFTarget).ClearedLine)
    TransactionItemToQIF(QIFLines, u"C", AlwaysMarkCleared ? std::u16string(u"*") : T.Cleared());
  TransactionItemToQIF(QIFLines, u"F", T.Reimbursed());

  if (HasSecurityLines(T)) {
    const std::u16string security = runtime::Trim(T.SecurityName());
    // Taken from the full memo, not from m, so that neither the character replacement nor the
    // length limit can spoil the comparisons below.
    const std::u16string memo = runtime::AnsiUpperCase(T.Memo());
    if (a == u"BUY" && memo == u"CHANGE IN MARKET VALUE") a = u"ReinvDiv";
    else if (memo == u"INTEREST INCOME") a = u"INTINC";
    TransactionItemToQIF(QIFLines, u"Y", security);
    TransactionItemToQIF(QIFLines, u"N", a);
    // Price, quantity and commission follow the shares decimals; only the T line and the split
    // amounts use the amount decimals.
    TransactionItemToQIF(QIFLines, u"I", runtime::FormatFloat(sharesFormat, T.Price(), numbers));
    TransactionItemToQIF(QIFLines, u"Q", runtime::FormatFloat(sharesFormat, T.Quantity(), numbers));
    if (T.Commission() != 0)
      TransactionItemToQIF(QIFLines, u"O", runtime::FormatFloat(sharesFormat, T.Commission(), numbers));
    // The comparison uses the cleaned and cut texts, so a memo differing from the payee only
    // beyond the limit is left out as well.
    if (m != p) TransactionItemToQIF(QIFLines, u"M", m);
    TransactionItemToQIF(QIFLines, u"P", p);
  } else {
    // In an investment register the action of a cash record (Cash, XIn, MiscInc...) is its N line,
    // unless a number took that line; a trade without its security lines is written as before.
    const bool cashRecord = T.Account() && T.Account()->AccountType == AccountTypeInvestment && T.Quantity() == 0;
    if (a == u"REMINDER" || (cashRecord && num.empty())) TransactionItemToQIF(QIFLines, u"N", a);
    TransactionItemToQIF(QIFLines, u"M", m);
    TransactionItemToQIF(QIFLines, u"P", p);
  }

  // Zero parts do not count towards the condition but are written once it holds: parts of 30, 20
  // and 0 give three splits, parts of 50 and 0 give none.
  if (nonZeroParts > 1) {
    for (const TParsedTransaction* part : T.Split()) {
      if (!part) continue;
      TransactionItemToQIF(QIFLines, u"E", Cleanup(QIFWriterLeftChars(part->Memo(), 64)));
      // Every part opens with its own category line, an empty one included: without it a part
      // lacking category and memo would give its amount to the part before.
      const std::u16string category = Cleanup(QIFWriterLeftChars(part->RawCategory(), 40));
      // Pushed directly because TransactionItemToQIF would drop the empty value.
      if (category.empty() && part->Memo().empty()) QIFLines.emplace_back(u"S");
      else TransactionItemToQIF(QIFLines, u"S", category);
      TransactionItemToQIF(QIFLines, u"$", runtime::FormatFloat(amountFormat, part->SplitAmount(), numbers));
    }
  }
  // Closes the record whatever lines came before, so the next record cannot run into this one.
  QIFLines.emplace_back(u"^");
  return QIFLines;
}

Lines& TQIFWriter::QIFAccountInfo(const TParsedAccount& A, Lines& QIFLines, Lines& AccountLines,
                                  const std::u16string& DefaultAccountType, const std::u16string& DefaultAccountLabel,
                                  uint8_t QIFTarget) const {
  // Only QIFLines is emptied; AccountLines is appended to, which lets AddQIFDocument pass its
  // whole document there.
  QIFLines.clear();
  // Later assignments win: the target account name, then the account's own name, then the default
  // label.
  std::u16string name = DefaultAccountLabel;
  if (!A.AccountName.empty()) name = A.AccountName;
  if (!A.TargetAccountName.empty()) name = A.TargetAccountName;
  const std::u16string type = QIFAccountType(A.FinalAccountType(), DefaultAccountType);
  const TAccountBlock rule = TargetInfo(QIFTarget).AccountBlock;
  // With Quicken 2018 an Invst account gets the block and a Bank account does not.
  const bool block = rule == TAccountBlock::Always || (rule == TAccountBlock::ForInvestments && type == u"Invst");
  if (block) {
    AccountLines.emplace_back(u"!ACCOUNT");
    AccountLines.push_back(u"N" + name);
    AccountLines.push_back(u"T" + type);
    AccountLines.emplace_back(u"^");
  }
  QIFLines.push_back(u"!Type:" + type);
  return QIFLines;
}

Lines& TQIFWriter::QIFAccountListInfo(const std::vector<const TParsedAccount*>& AccList, Lines& QIFLines,
                                      const std::u16string& DefaultAccountType,
                                      const std::u16string& DefaultAccountLabel) const {
  Lines head{u"!OPTION:AUTOSWITCH"};
  for (const TParsedAccount* A : AccList) {
    if (!A) continue;
    std::u16string name = A->TargetAccountName;
    if (name.empty()) name = A->AccountName;
    if (name.empty()) name = DefaultAccountLabel;
    head.push_back(u"N" + name);
    head.push_back(u"T" + QIFAccountType(A->FinalAccountType(), DefaultAccountType));
    head.emplace_back(u"^");
  }
  head.emplace_back(u"!CLEAR:AUTOSWITCH");
  head.emplace_back(u"!OPTION:AUTOSWITCH");
  // Inserted in one go to keep the order of the list. A second call puts its accounts ahead of the
  // first call's, and an empty list still adds the three option lines.
  QIFLines.insert(QIFLines.begin(), head.begin(), head.end());
  return QIFLines;
}

void TQIFWriter::AddQIFDocument(Lines& QIFLines, const std::vector<const TParsedAccount*>& accounts,
                                bool QIFDecimalComma, int AmountDecimals, int SharesDecimals, bool AlwaysMarkCleared,
                                uint8_t QIFTarget, const std::u16string& DefaultAccountType,
                                const std::u16string& DefaultAccountLabel) const {
  static const std::u16string InvestmentSection = u"!Type:Invst";
  Lines section, record;
  for (const TParsedAccount* A : accounts) {
    if (!A) continue;
    // The document itself receives the account block, so the block stands directly ahead of the
    // "!Type:" line appended next. Existing lines are kept, and an account without transactions
    // still gets its header.
    QIFAccountInfo(*A, section, QIFLines, DefaultAccountType, DefaultAccountLabel, QIFTarget);
    QIFLines.insert(QIFLines.end(), section.begin(), section.end());
    // QIFAccountInfo leaves exactly one line in section, so back() is always valid and is the
    // "!Type:" line.
    const std::u16string accountSection = section.back();
    std::u16string current = accountSection;
    for (const TParsedTransaction* T : A->Transactions()) {
      if (!T || T->SplitPart()) continue; // written by its parent
      // A record with security lines stands in an investment section, whatever the account's type
      // (an account read from sections of two kinds); the others in the account's own section.
      const std::u16string& wanted = HasSecurityLines(*T) ? InvestmentSection : accountSection;
      // A Bank account holding a cash record, two trades and a cash record gets "!Type:Bank", the
      // first record, "!Type:Invst", both trades, then "!Type:Bank" again. In an Invst account
      // both sections are the same text, so no line is added.
      if (wanted != current) {
        QIFLines.push_back(wanted);
        current = wanted;
      }
      TransactionToQIF(*T, record, QIFDecimalComma, AmountDecimals, SharesDecimals, AlwaysMarkCleared, QIFTarget);
      QIFLines.insert(QIFLines.end(), record.begin(), record.end());
    }
  }
}

std::string TQIFWriter::EncodeLines(const Lines& QIFLines) {
  std::u16string text;
  for (const std::u16string& l : QIFLines) {
    text += l;
    text += u"\r\n";
  }
  // ANSI as the importing programs expect; UTF-8 when ANSI would lose characters.
  std::string ansi = runtime::EncodeCodePage(text, runtime::AnsiCodePage);
  // Decoding the bytes again shows whether a character was replaced on the way. The result does
  // not tell the caller which encoding was used.
  if (runtime::DecodeCodePage(ansi, runtime::AnsiCodePage) == text) return ansi;
  return runtime::Utf16ToUtf8(text);
}

} // namespace morvaine
