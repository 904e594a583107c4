/*
 * Turns parsed transactions into text, field by field, for the grid, the regular layout and the
 * Mint, QuickBooks, Xero and POSH layouts. Regular columns are addressed by position: ValueView
 * picks the field and formats it, and the row, column and grid methods differ in the format set
 * they pass and in the payee they ask for. The other layouts bypass it and build their rows
 * directly, each beside a header of the same order. Dates and numbers are formatted with the
 * settings held by the view.
 */
#include "app/ParsedTransactionView.h"

#include "app/ParsedTransactionColumnNames.h"
#include "runtime/FormatText.h"
#include "runtime/StrUtils.h"

#include <cmath>

namespace morvaine {

using runtime::FormatDateTime;
using runtime::FormatFloat;

namespace {

// The part after the semicolon formats negative numbers, and the leading comma asks for thousand
// separators.
const TValueFormats InitialViewFormats{u"YYYY\"-\"MMM\"-\"DD", u",0.00;-,0.00", u",0.000000;-,0.000000",
                                       u",0.000000;-,0.000000"};
// No grouping here: with "." as the decimal point, -1234.5 becomes -1234.50, which holds no comma
// and so needs no CSV quoting.
const TValueFormats InitialOutputFormats{u"MM\"/\"DD\"/\"YYYY", u"0.00;-0.00", u"0.000000;-0.000000",
                                         u"0.000000;-0.000000"};

// Must be constexpr to serve as a case label. A caption outside the regular set gives 255, which
// no column position reaches.
constexpr int pos(std::u16string_view caption) { return ColumnIndex(caption); }

} // namespace

TParsedTransactionView::TParsedTransactionView(runtime::TFormatSettings settings)
    : FSettings(std::move(settings)), FView(InitialViewFormats), FOutput(InitialOutputFormats),
      FCurrent(InitialViewFormats) {}

// Built on the first call and kept for the life of the program, so the reference stays valid. Its
// size also sets how many positions the row methods visit.
const std::vector<std::u16string>& TParsedTransactionView::Header() {
  static const std::vector<std::u16string> header = PopulateColumnsAndMappings();
  return header;
}

std::u16string TParsedTransactionView::Date(TDate d, const std::u16string& pattern) const {
  // A date that was never set stays empty instead of showing 30 December 1899.
  if (d == 0) return {};
  return FormatDateTime(pattern, d, FSettings);
}

std::u16string TParsedTransactionView::Number(double v, const std::u16string& pattern) const {
  return FormatFloat(pattern, v, FSettings);
}

// The returned view may point into scratch, which every call clears first, so it must be used or
// copied before the same buffer is passed again.
std::u16string_view TParsedTransactionView::ValueView(const TParsedTransaction& T, int position,
                                                     const TValueFormats& f, bool grid, std::u16string& scratch) const {
  scratch.clear();
  const auto date = [&](TDate d, const std::u16string& pattern) -> std::u16string_view {
    // A date that was never set stays empty instead of showing 30 December 1899.
    if (d != 0) runtime::AppendFormatDateTime(scratch, pattern, d, FSettings);
    return scratch;
  };
  const auto number = [&](double v, const std::u16string& pattern) -> std::u16string_view {
    runtime::AppendFormatFloat(scratch, pattern, v, FSettings);
    return scratch;
  };
  // Moves the string into the caller's buffer, because a view of the local text would dangle after
  // the return.
  const auto computed = [&](std::u16string text) -> std::u16string_view {
    scratch = std::move(text);
    return scratch;
  };
  switch (position) {
  case pos(captRowNo): return computed(runtime::IntToStr(T.Row()));
  case pos(captDate): return date(T.Date(), f.DateFormat);
  case pos(captAmount): return number(T.Amount(), f.AmountFormat);
  // A zero deposit or withdrawal gives an empty field, whereas a zero amount, price or balance is
  // still formatted as a number.
  case pos(captDeposit): return T.AmountIn() == 0 ? std::u16string_view() : number(T.AmountIn(), f.AmountFormat);
  case pos(captWithdrawal): return T.AmountOut() == 0 ? std::u16string_view() : number(T.AmountOut(), f.AmountFormat);
  // The grid shows the payee as it stands in the transaction; output gets the mapped one.
  case pos(captName): return grid ? T.Payee() : T.MappedPayee();
  case pos(captMemo): return T.Memo();
  case pos(captDocNo): return T.CheckNum();
  case pos(captCurrency): return computed(T.Currency());
  case pos(captInvestmentAction): return T.InvestmentAction();
  case pos(captSecurityID): return T.SecurityID();
  case pos(captSecurityName): return T.SecurityName();
  case pos(captTicker): return T.Ticker();
  case pos(captPrice): return number(T.Price(), f.PriceFormat);
  case pos(captQuantity): return number(T.Quantity(), f.QuantityFormat);
  case pos(captCommission): return number(T.Commission(), f.AmountFormat);
  case pos(captDebitCredit): return T.TransType();
  // This label is position 18, the later of the two with this caption. Position 9 has no case and
  // falls to the default, which leaves it empty.
  case pos(captUniqueTransID): return T.Reference();
  case pos(captBankID): return computed(T.BankID());
  case pos(captAccountNo): return computed(T.AccountID());
  case pos(captAccountType): return computed(T.AccountRawType());
  case pos(captBalance): return number(T.Balance(), f.AmountFormat);
  case pos(captInitiated): return date(T.InitiatedDate(), f.DateFormat);
  case pos(captSettleDate): return date(T.SettleDate(), f.DateFormat);
  case pos(captTradeDate): return date(T.TradeDate(), f.DateFormat);
  default: return {};
  }
}

std::u16string TParsedTransactionView::Value(const TParsedTransaction& T, int position, const TValueFormats& f,
                                             bool grid) const {
  std::u16string scratch;
  const std::u16string_view v = ValueView(T, position, f, grid, scratch);
  // When the text already lies in scratch, the buffer itself is returned instead of a second copy.
  // An empty default view has a null pointer and takes the other path.
  if (v.data() == scratch.data()) return scratch;
  return std::u16string(v);
}

void TParsedTransactionView::ForEachRowValue(const TParsedTransaction& T, bool isOutput,
                                             const std::function<void(std::u16string_view)>& f) const {
  const TValueFormats& formats = isOutput ? FOutput : FView;
  std::u16string scratch;
  // One buffer serves the whole row, so f must not keep the view after it returns. Empty fields
  // are passed too, which lets a callback derive the column by counting its calls.
  for (size_t i = 0; i < Header().size(); ++i) f(ValueView(T, static_cast<int>(i), formats, false, scratch));
}

// Gives the same fields as ForEachRowValue, but as strings of their own that outlive the call.
std::vector<std::u16string> TParsedTransactionView::Row(const TParsedTransaction& T, bool isOutput) const {
  const TValueFormats& f = isOutput ? FOutput : FView;
  std::vector<std::u16string> r;
  r.reserve(Header().size());
  for (size_t i = 0; i < Header().size(); ++i) r.push_back(Value(T, static_cast<int>(i), f, false));
  return r;
}

std::u16string TParsedTransactionView::ColumnValue(const TParsedTransaction& T, int position) const {
  return Value(T, position, FCurrent, false);
}

std::u16string TParsedTransactionView::ColumnValue(const TParsedTransaction& T, int position,
                                                   const TValueFormats& formats) const {
  return Value(T, position, formats, false);
}

std::u16string TParsedTransactionView::GridValue(const TParsedTransaction& T, int position,
                                                 const std::u16string& dateFormat) const {
  TValueFormats f;
  // An explicit date format also turns off digit grouping: with "," and "." as separators, 1234.5
  // shows as 1,234.50 without one and as 1234.50 with one.
  if (dateFormat.empty()) {
    f = {InitialViewFormats.DateFormat, u",0.00;-,0.00", u",0.000000;-,0.000000", u",0.000000;-,0.000000"};
  } else {
    f = {dateFormat, u"0.00;-0.00", u"0.000000;-0.000000", u"0.000000;-0.000000"};
  }
  return Value(T, position, f, true);
}

// Header and row are tied by position only, here and in the three layouts below, so a column added
// or moved in one needs the same change in the other.
std::vector<std::u16string> TParsedTransactionView::MintHeader() {
  return {u"Date", u"Description", u"Original Description", u"Amount", u"Transaction Type",
          u"Category", u"Account Name", u"Labels", u"Notes"};
}

std::vector<std::u16string> TParsedTransactionView::QBHeader() { return {u"Date", u"Description", u"Amount"}; }

std::vector<std::u16string> TParsedTransactionView::XeroHeader() {
  return {u"Date", u"Amount", u"Payee", u"Description", u"Reference", u"Check Number"};
}

std::vector<std::u16string> TParsedTransactionView::POSHHeader() {
  return {u"tran_date", u"tran_amount", u"description"};
}

std::vector<std::u16string> TParsedTransactionView::MintRow(const TParsedTransaction& T) const {
  // The description is the first non-empty of trimmed mapped payee, trimmed memo and raw category,
  // and it fills both description columns.
  std::u16string p = runtime::Trim(T.MappedPayee());
  if (p.empty()) p = runtime::Trim(T.Memo());
  if (p.empty() && !T.RawCategory().empty()) p = T.RawCategory();
  const double amount = T.Amount();
  return {Date(T.Date(), std::u16string(MintDateFormat)),
          p,
          p,
          Number(std::fabs(amount), FOutput.AmountFormat),
          amount > 0 ? u"credit" : u"debit",
          T.RawJustCategory(),
          T.AccountName(),
          T.RawClass(),
          T.Notes()};
}

std::vector<std::u16string> TParsedTransactionView::QBRow(const TParsedTransaction& T) const {
  return {Date(T.Date(), FOutput.DateFormat), T.Notes(), Number(T.Amount(), FOutput.AmountFormat)};
}

// The Reference column takes Reference2, not the Reference text that the regular layout puts under
// Unique Trans. ID.
std::vector<std::u16string> TParsedTransactionView::XeroRow(const TParsedTransaction& T) const {
  return {Date(T.Date(), FOutput.DateFormat), Number(T.Amount(), FOutput.AmountFormat), T.MappedPayee(), T.Memo(),
          T.Reference2(), T.CheckNum()};
}

// Date and amount use this layout's own patterns, so the output formats of the view have no effect
// on them.
std::vector<std::u16string> TParsedTransactionView::POSHRow(const TParsedTransaction& T) const {
  return {Date(T.Date(), std::u16string(POSHDateFormat)), Number(T.Amount(), std::u16string(POSHAmountFormat)),
          T.Notes()};
}

// Swaps the incoming and outgoing amounts and negates each split part: 100 in and 0 out with parts
// 60 and 40 becomes 0 in and 100 out with parts -60 and -40. The incoming amount is saved first
// because the next line overwrites it.
void ChangeAmountSign(TParsedTransaction& T) {
  const double amountIn = T.AmountIn();
  T.SetAmountIn(T.AmountOut());
  T.SetAmountOut(amountIn);
  for (TParsedTransaction* part : T.Split())
    if (part) part->SetSplitAmount(-part->SplitAmount());
}

} // namespace morvaine
