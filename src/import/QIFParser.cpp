#include "import/QIFParser.h"

#include "import/AmountHelper.h"
#include "import/DateHelper.h"
#include "runtime/FileName.h"
#include "runtime/AsciiText.h"
#include "runtime/LargeBlock.h"
#include "runtime/StrUtils.h"
#include "runtime/Unicode.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <utility>

namespace morvaine {

namespace {

using runtime::UpperCase;

using runtime::IsDigit;
using runtime::TrimView;

enum class TSection {
  Clear,
  Account,
  Transactions,
  Categories,
  Memorized,
  Classes,
  Tags,
  Prices,
  Budget,
  InvestmentItems,
  Templates,
  AccountList,
  Securities,
};

// Sections entered by "!Type:<name>" other than the transaction registers.
struct TTypeSection {
  const char16_t* Name;
  TSection Section;
};
constexpr TTypeSection TypeSections[] = {
    {u"CAT", TSection::Categories},      {u"MEMORIZED", TSection::Memorized},
    {u"CLASS", TSection::Classes},       {u"TAG", TSection::Tags},
    {u"PRICES", TSection::Prices},       {u"BUDGET", TSection::Budget},
    {u"INVITEM", TSection::InvestmentItems}, {u"TEMPLATE", TSection::Templates},
    {u"SECURITY", TSection::Securities},
};

// Field lines that store their value as it stands, or read as an amount.
struct TTextField {
  char16_t Letter;
  void (TParsedTransaction::*Set)(std::u16string);
};
constexpr TTextField TextFields[] = {
    {u'P', &TParsedTransaction::SetPayee},        {u'L', &TParsedTransaction::SetRawCategory},
    {u'C', &TParsedTransaction::SetCleared},      {u'F', &TParsedTransaction::SetReimbursed},
    {u'Y', &TParsedTransaction::SetSecurityName},
};
struct TNumberField {
  char16_t Letter;
  void (TParsedTransaction::*Set)(double);
};
constexpr TNumberField NumberFields[] = {
    {u'I', &TParsedTransaction::SetPrice},
    {u'Q', &TParsedTransaction::SetQuantity},
    {u'O', &TParsedTransaction::SetCommission},
};

// K lines: the kind of transaction.
struct TTransactionKind {
  const char16_t* Tag;
  const char16_t* Text;
};
constexpr TTransactionKind TransactionKinds[] = {
    {u"KC", u"Check transaction"},      {u"KD", u"Deposit transaction"},
    {u"KP", u"Payment transaction"},    {u"KI", u"Investment transaction"},
    {u"KE", u"Electronic payee transaction"},
};

// Account type code of a QIF type name (compared in upper case); 0 for any other name.
uint8_t qifAccountType(const std::u16string& name) {
  const std::u16string n = UpperCase(name);
  if (n == u"BANK") return AccountTypeBank;
  if (n == u"CCARD") return AccountTypeCreditCard;
  if (n == u"CASH") return AccountTypeCash;
  if (n == u"INVST") return AccountTypeInvestment;
  if (n == u"OTH A") return AccountTypeOtherAsset;
  if (n == u"OTH L") return AccountTypeOtherLiability;
  return AccountTypeNotSet;
}

std::u16string withoutBlanks(const std::u16string& s) {
  std::u16string r;
  r.reserve(s.size());
  for (char16_t c : s)
    if (c != u' ') r.push_back(c);
  return r;
}

// Digits and the separators a numeric date is written with.
bool isDateCharacter(char16_t c) {
  return IsDigit(c) || c == u'/' || c == u'-' || c == u'.' || c == u'\'';
}

class TQIFReader {
public:
  TQIFReader(TParsedAccounts& accounts, const runtime::TLines& list, const std::u16string& filename,
             const TLoadCallback& load, const TImportItemCallback& view,
             const TImportCategoryItemCallback& viewCategory, const TImportMemorizedItemCallback& viewMemorized,
             const std::u16string& dateFormat, const std::u16string& currency, TDateHelper& dates,
             const runtime::TFormatSettings& settings, const TQIFRemap& remap)
      : FAccounts(accounts), FList(list), FFileName(runtime::ExtractFileName(filename)), FLoad(load), FView(view),
        FViewCategory(viewCategory), FViewMemorized(viewMemorized), FDateFormat(dateFormat),
        FCurrency(currency), FDates(dates), FSettings(settings), FRemap(remap) {}

  // Reads the lines; the finished records are kept until Deliver. False when a progress answer
  // stopped the reading. A failure leaves what was read for Discard.
  bool Read() {
    const bool complete = readLines();
    // End of the lines: an open category record and an open record are completed. A transaction
    // record that holds values but no "^" is where a file cut short ends.
    FCutShort = complete && FRecord && FRecord->isTouched();
    flushCategory();
    if (FRecord) completeRecord(true);
    releaseCurrentIfEmpty();
    return complete;
  }

  // Hands the finished records over, in the order they were completed.
  void Deliver() {
    for (TFinished& f : FFinished) {
      if (f.Category) FViewCategory(std::move(f.Category));
      else if (f.Memorized) FViewMemorized(std::move(f.Transaction));
      else FView(std::move(f.Transaction));
    }
    FFinished.clear();
  }

  // Releases what was read and not handed over, and the accounts left without transactions; with
  // everything, also the accounts of this file that still keep records (before a second reading).
  void Discard(bool everything) {
    FRecord.reset();
    FCategory.reset();
    FFinished.clear();
    for (auto it = FCreated.rbegin(); it != FCreated.rend(); ++it)
      if (everything || !(*it)->HasTransactions()) FAccounts.Release(*it);
    FCreated.clear();
    FCurrent = nullptr;
  }

  int Counter() const { return FCounter; }
  bool CutShort() const { return FCutShort; }

private:
  bool progress(int mode, int value) { return FLoad ? FLoad(mode, value) : true; }

  bool readLines() {
    std::u16string_view pending; // the rest of a "^..." line, read as the next line
    bool hasPending = false;
    size_t index = 0;
    while (hasPending || index < FList.size()) {
      if (!progress(1, FCounter)) return false;
      std::u16string_view line;
      if (hasPending) {
        line = pending;
        hasPending = false;
      } else {
        line = FList[index++];
      }
      line = TrimView(line);
      if (line.size() > 1 && line[0] == u'^') {
        pending = line.substr(1);
        hasPending = true;
        line = line.substr(0, 1);
      }
      if (line.empty() && FRecord && FRecord->isTouched() && index < FList.size()) {
        // A blank line before a cleared-status line closes the record, as "^" would.
        TagValue next;
        getQIFValue(FList[index], next);
        if (next.Tag == u"C") line = u"^";
      }
      handleLine(line);
    }
    return true;
  }

  void handleLine(std::u16string_view line) {
    TagValue v;
    getQIFValue(line, v);
    const bool header = v.Tag == u"!";
    if (header) handleHeader(v);
    if (FSection != TSection::Categories) flushCategory();
    // A header line or a blank line carries no field.
    if (header || v.Tag.empty()) return;
    switch (FSection) {
    case TSection::Account:
      accountLine(v);
      break;
    case TSection::Categories:
      categoryLine(v);
      break;
    case TSection::Securities:
      securityLine(v);
      break;
    case TSection::Transactions:
    case TSection::Memorized:
      transactionLine(v);
      break;
    default:
      break;
    }
  }

  void handleHeader(const TagValue& v) {
    const std::u16string keyword = UpperCase(v.SubTag);
    const std::u16string name = UpperCase(v.Value);
    const bool autoSwitch = (keyword == u"OPTION" || keyword == u"CLEAR") && name == u"AUTOSWITCH";
    const bool account = keyword.empty() && name == u"ACCOUNT";
    if (!autoSwitch && !account && keyword != u"TYPE") return; // any other header is ignored
    // A record never runs across a section or account header: one left without "^" is completed in
    // the section and account it was read in, so that the next section's lines do not overwrite it.
    // A record that received no value (opened by a stray line) is dropped.
    if (FRecord) completeRecord(false);
    if (keyword == u"OPTION" && name == u"AUTOSWITCH") {
      FSection = TSection::AccountList;
    } else if (keyword == u"CLEAR" && name == u"AUTOSWITCH") {
      FSection = TSection::Clear;
    } else if (keyword.empty() && name == u"ACCOUNT") {
      // Each account keeps the running balances computed as its records were completed.
      releaseCurrentIfEmpty();
      FCurrent = newAccount(FFileName);
      FSection = TSection::Account;
    } else if (keyword == u"TYPE") {
      for (const TTypeSection& s : TypeSections) {
        if (name == s.Name) {
          FSection = s.Section;
          return;
        }
      }
      FSection = TSection::Transactions;
      if (!FCurrent) FCurrent = newAccount(FFileName);
      if (FCurrent->AccountType == AccountTypeNotSet) {
        FCurrent->AccountRawType = v.Value;
        // The register type names an account that has no name of its own; a name given in the
        // account block is kept.
        if (FCurrent->AccountName.empty()) FCurrent->AccountName = v.Value;
        FCurrent->AccountType = qifAccountType(v.Value);
      }
    }
  }

  TParsedAccount* newAccount(const std::u16string& fileName) {
    TParsedAccount* a = TParsedAccount::Create(FAccounts, fileName);
    a->Currency = FCurrency;
    FCreated.push_back(a);
    return a;
  }

  void releaseCurrentIfEmpty() {
    if (FCurrent && !FCurrent->HasTransactions()) {
      // Usually the newest account of this file: looked for from the end.
      if (const auto it = std::find(FCreated.rbegin(), FCreated.rend(), FCurrent); it != FCreated.rend())
        FCreated.erase(std::next(it).base());
      FAccounts.Release(FCurrent);
    }
    FCurrent = nullptr;
  }

  void accountLine(const TagValue& v) {
    if (v.Tag == u"N") {
      FCurrent->AccountName = v.Value;
    } else if (v.Tag == u"T") {
      FCurrent->AccountRawType = v.Value;
      FCurrent->AccountType = qifAccountType(v.Value);
    } else if (v.Tag == u"^") {
      FSection = TSection::Clear;
    }
  }

  void flushCategory() {
    if (!FCategory) return;
    std::unique_ptr<TParsedCategory> c = std::move(FCategory);
    if (FViewCategory) FFinished.push_back({nullptr, std::move(c), false});
  }

  void categoryLine(const TagValue& v) {
    if (v.Tag == u"^") {
      flushCategory();
      return;
    }
    if (!FCategory) {
      FCategory = std::make_unique<TParsedCategory>();
      FCategory->Row = ++FCategoryCounter;
    }
    if (v.Tag == u"N")
      FCategory->Name = v.Value;
    else if (v.Tag == u"D")
      FCategory->Description = v.Value;
    else if (v.Tag == u"I")
      FCategory->CategoryType = u"I";
    else if (v.Tag == u"E")
      FCategory->CategoryType = u"E";
    else if (v.Tag == u"B")
      FCategory->Budget = ConvertAmount(v.Value, FSettings);
    else if (v.Tag == u"T")
      FCategory->Tax = true;
    else if (v.Tag == u"R")
      FCategory->TaxSchedule = v.Value;
  }

  void securityLine(const TagValue& v) {
    if (v.Tag == u"N") {
      FSecurityName = v.Value;
    } else if (v.Tag == u"S") {
      FSecuritySymbol = v.Value;
    } else if (v.Tag == u"T") {
      FSecurityType = v.Value;
    } else if (v.Tag == u"^") {
      if (!FSecurityName.empty() && !FSecuritySymbol.empty())
        FAccounts.RegisterSecurityLookup(FSecurityName, FSecuritySymbol, FSecurityType);
      FSecurityName.clear();
      FSecuritySymbol.clear();
      FSecurityType.clear();
    }
  }

  void transactionLine(const TagValue& v) {
    if (!FCurrent)
      FCurrent = newAccount(FSection == TSection::Memorized ? std::u16string(u"Memorized(Internal)") : FFileName);
    if (v.Tag == u"^") {
      if (FRecord) completeRecord(false);
      return;
    }
    if (!FRecord) {
      FRecord = std::make_unique<TParsedTransaction>(FCurrent);
      FSplit = nullptr;
      FAddress.clear();
      FHasAddress = false;
    }
    TParsedTransaction& r = *FRecord;
    const std::u16string& t = v.Tag;
    if (t.size() == 1) {
      switch (t[0]) {
      case u'D': {
        r.SetRawDate(v.Value);
        TDate d = 0;
        // A date that cannot be read leaves the record undated; RawDate keeps the text.
        if (readDate(v.Value, d)) r.SetDate(d);
        break;
      }
      case u'M':
        r.SetMemo(v.FullValue);
        break;
      case u'N':
        if (r.Account() && r.Account()->AccountType == AccountTypeInvestment) {
          r.SetInvestmentAction(v.Value);
          r.SetRawInvestmentAction(v.Value);
        } else {
          r.SetCheckNum(v.Value);
        }
        break;
      case u'T':
        setAmount(r, ConvertAmount(v.Value, FSettings));
        break;
      case u'U':
        if (r.Amount() == 0) setAmount(r, ConvertAmount(v.Value, FSettings));
        break;
      case u'A':
        // Address lines are joined without separator; collected here and stored once at completion.
        FAddress += v.Value;
        FHasAddress = true;
        r.SetTouched();
        break;
      case u'S':
        if (!FSplit || FSplit->HasCategory) openSplit();
        FSplit->Category = v.Value;
        FSplit->HasCategory = true;
        r.SetTouched();
        break;
      case u'E':
        if (!FSplit || FSplit->HasMemo) openSplit();
        FSplit->Memo = v.Value;
        FSplit->HasMemo = true;
        break;
      case u'$': {
        const double a = ConvertAmount(v.Value, FSettings);
        if (FSplit)
          FSplit->Amount = a;
        else if (r.Amount() == 0)
          r.SetAmount(a);
        else
          r.SetAmountTransferred(a);
        break;
      }
      default:
        for (const TTextField& f : TextFields)
          if (f.Letter == t[0]) (r.*f.Set)(v.Value);
        for (const TNumberField& f : NumberFields)
          if (f.Letter == t[0]) (r.*f.Set)(ConvertAmount(v.Value, FSettings));
        break;
      }
    } else {
      for (const TTransactionKind& k : TransactionKinds)
        if (t == k.Tag) r.SetTransType(k.Text);
    }
  }

  bool readDate(const std::u16string& value, TDate& d) {
    const std::u16string text = withoutBlanks(value);
    if (FDates.ConvertDate(text, d, FDateFormat, 0) && d != 0) return true;
    // Some bank downloads glue the description to the date ("03/25/099Share Withdrawal"): the
    // leading date is then read on its own, and only when it carries its year.
    size_t n = 0;
    while (n < text.size() && isDateCharacter(text[n])) ++n;
    while (n > 0 && !IsDigit(text[n - 1])) --n;
    if (n == 0 || n == text.size()) return false;
    return FDates.ConvertDate(text.substr(0, n), d, FDateFormat, -1) && d != 0;
  }

  static void setAmount(TParsedTransaction& r, double a) {
    if (a > 0) {
      r.SetAmountIn(a);
      r.SetAmountOut(0);
    } else {
      r.SetAmountOut(0.0 - a);
      r.SetAmountIn(0);
    }
  }

  // The part takes the record's date, raw date and payee when it becomes a transaction of its own.
  void openSplit() { FSplit = &FRecord->NewSplitPart(); }

  void completeRecord(bool atEnd) {
    runtime::PrefaultHeapEnd();
    std::unique_ptr<TParsedTransaction> r = std::move(FRecord);
    FSplit = nullptr;
    if (FHasAddress) {
      r->SetAddress(std::move(FAddress));
      FAddress.clear();
      FHasAddress = false;
    }
    if (!r->isTouched()) return; // released: it leaves its account
    if (atEnd) r->PopulateSecurityByName(FAccounts.SecuritiesIfCreated());
    r->SetRow(++FCounter);
    if (r->SplitParent()) {
      bool anyAmount = false;
      for (int i = 0; i < r->SplitCount() && !anyAmount; ++i) anyAmount = r->GetSplitAmounts(i) != 0;
      if (!anyAmount) {
        r->SetSplitParent(false);
        r->ClearSplit();
      }
    }
    if (!r->SplitPart() && r->Account()) {
      TParsedAccount& a = *r->Account();
      a.Balance += r->AmountIn() - r->AmountOut();
      r->SetBalance(a.Balance);
    }
    RemapTransaction(*r, FRemap.PayeeAs, FRemap.MemoAs, FRemap.CheckAs, FRemap.CategoryAs);
    // Kept until the reading is final; a record nobody receives stays with its account.
    const bool memorized = FSection == TSection::Memorized;
    if (memorized ? bool(FViewMemorized) : bool(FView))
      FFinished.push_back({std::move(r), nullptr, memorized});
    else if (TParsedAccount* a = r->Account())
      a->KeepTransaction(std::move(r));
  }

  // A finished record waiting to be handed over.
  struct TFinished {
    std::unique_ptr<TParsedTransaction> Transaction;
    std::unique_ptr<TParsedCategory> Category;
    bool Memorized = false;
  };

  TParsedAccounts& FAccounts;
  const runtime::TLines& FList;
  const std::u16string FFileName;
  const TLoadCallback& FLoad;
  const TImportItemCallback& FView;
  const TImportCategoryItemCallback& FViewCategory;
  const TImportMemorizedItemCallback& FViewMemorized;
  const std::u16string FDateFormat;
  const std::u16string& FCurrency;
  TDateHelper& FDates;
  const runtime::TFormatSettings& FSettings;
  const TQIFRemap FRemap;

  TSection FSection = TSection::Transactions;
  TParsedAccount* FCurrent = nullptr;
  std::vector<TParsedAccount*> FCreated; // the accounts this reading created, in creation order
  std::deque<TFinished> FFinished; // no copying peak as it grows
  std::unique_ptr<TParsedTransaction> FRecord;
  TParsedTransaction::TSplitPart* FSplit = nullptr; // the open split part of the record
  std::u16string FAddress;
  bool FHasAddress = false;
  std::unique_ptr<TParsedCategory> FCategory;
  std::u16string FSecurityName;
  std::u16string FSecuritySymbol;
  std::u16string FSecurityType;
  int FCounter = 0;
  int FCategoryCounter = 0;
  bool FCutShort = false;
};

} // namespace

void getQIFValue(std::u16string_view line, TagValue& record) {
  record = TagValue{};
  std::u16string_view s = TrimView(line);
  if (!s.empty() && s.front() == u'"') {
    s.remove_prefix(1);
    if (!s.empty() && s.back() == u'"') s.remove_suffix(1);
  }
  if (s.empty()) return;
  const size_t tagLength = (s[0] == u'K' && s.size() >= 2) ? 2 : 1;
  record.Tag = std::u16string(s.substr(0, tagLength));
  record.FullValue = std::u16string(s.substr(tagLength));
  record.Value = record.FullValue;
  if (record.Tag == u"M" || record.Tag == u"!") {
    const size_t colon = record.Value.find(u':');
    if (colon != std::u16string::npos) {
      record.SubTag = std::u16string(TrimView(std::u16string_view(record.Value).substr(0, colon)));
      record.Value = std::u16string(TrimView(std::u16string_view(record.Value).substr(colon + 1)));
    }
  }
}

void RemapTransaction(TParsedTransaction& transaction, uint8_t PayeeAs, uint8_t MemoAs, uint8_t CheckAs,
                      uint8_t CategoryAs) {
  const std::u16string checkNum = transaction.CheckNum();
  const std::u16string memo = transaction.Memo();
  const std::u16string payee = transaction.Payee();
  const std::u16string category = transaction.RawCategory();
  // The value a choice selects; false for a choice that keeps the field.
  auto pick = [&](uint8_t choice, std::u16string& out) {
    switch (choice) {
    case 1: out = checkNum; return true;
    case 2: out = memo; return true;
    case 3: out = payee; return true;
    case 4: out = category; return true;
    case 5: out.clear(); return true;
    default: return false;
    }
  };
  std::u16string value;
  if (pick(PayeeAs, value)) transaction.SetPayee(value);
  if (pick(MemoAs, value)) transaction.SetMemo(value);
  if (pick(CheckAs, value)) transaction.SetCheckNum(value);
  if (pick(CategoryAs, value)) transaction.SetRawCategory(value);
}

int TQIFParser::ParseStrings(TParsedAccounts& accounts, const runtime::TLines& list,
                             const std::u16string& filename, const TLoadCallback& LoadCallback,
                             const TImportItemCallback& ViewCallback,
                             const TImportCategoryItemCallback& ViewCategoryCallback,
                             const TImportMemorizedItemCallback& ViewMemorizedCallback,
                             const TImportResetCallback& /*ResetCallback: nothing is handed over early*/,
                             const std::u16string& aDateFormat, const std::u16string& aCurrency, TDateHelper& dates,
                             const runtime::TFormatSettings& settings, const TQIFRemap& remap, bool* cutShort) {
  auto progress = [&](int mode) { return LoadCallback ? LoadCallback(mode, 0) : true; };
  auto newReader = [&](const std::u16string& order) {
    return std::make_unique<TQIFReader>(accounts, list, filename, LoadCallback, ViewCallback, ViewCategoryCallback,
                                        ViewMemorizedCallback, order, aCurrency, dates, settings, remap);
  };
  // A line is one field (with its letters, a record end before it or quotes around it): a longer line
  // is refused before anything is read, so no reading copies it.
  constexpr size_t longestLine = MaxStatementFieldLength + 8;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].size() > longestLine && TrimView(list[i]).size() > longestLine)
      throw FieldTooLongError(filename, i + 1, "the line");
  progress(0);
  // One date order per file: when the dates prove another order than the one the file was read
  // under, the file is read again under the proven order before anything is handed over.
  const std::u16string used = TDateHelper::GetDateFormatByIndex(dates.GetDateFormatIndex(aDateFormat));
  std::u16string order = aDateFormat;
  std::unique_ptr<TQIFReader> reader;
  try {
    dates.SetConfirmedDateFormat(used);
    reader = newReader(order);
    const bool complete = reader->Read();
    const int proven = dates.GetDateFormatIndex(dates.ConfirmedDateFormat());
    if (complete && proven >= 0 && proven != dates.GetDateFormatIndex(used)) {
      reader->Discard(true);
      order = TDateHelper::GetDateFormatByIndex(proven);
      reader = newReader(order);
      reader->Read();
    }
    reader->Deliver();
  } catch (...) {
    // What was not handed over is released with the accounts it leaves empty; the end of progress is
    // still reported before the failure passes on.
    if (reader) reader->Discard(false);
    progress(2);
    throw;
  }
  progress(2);
  if (cutShort) *cutShort = reader->CutShort();
  return reader->Counter();
}

} // namespace morvaine
