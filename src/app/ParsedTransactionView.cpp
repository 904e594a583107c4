#include "app/ParsedTransactionView.h"

#include "app/ParsedTransactionColumnNames.h"
#include "runtime/FormatText.h"
#include "runtime/StrUtils.h"

#include <cmath>

namespace morvaine {

using runtime::FormatDateTime;
using runtime::FormatFloat;

namespace {

const TValueFormats InitialViewFormats{u"YYYY\"-\"MMM\"-\"DD", u",0.00;-,0.00", u",0.000000;-,0.000000",
                                       u",0.000000;-,0.000000"};
const TValueFormats InitialOutputFormats{u"MM\"/\"DD\"/\"YYYY", u"0.00;-0.00", u"0.000000;-0.000000",
                                         u"0.000000;-0.000000"};

constexpr int pos(std::u16string_view caption) { return ColumnIndex(caption); }

} // namespace

TParsedTransactionView::TParsedTransactionView(runtime::TFormatSettings settings)
    : FSettings(std::move(settings)), FView(InitialViewFormats), FOutput(InitialOutputFormats),
      FCurrent(InitialViewFormats) {}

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

std::u16string TParsedTransactionView::Value(const TParsedTransaction& T, int position, const TValueFormats& f,
                                             bool grid) const {
  switch (position) {
  case pos(captRowNo): return runtime::IntToStr(T.Row());
  case pos(captDate): return Date(T.Date(), f.DateFormat);
  case pos(captAmount): return Number(T.Amount(), f.AmountFormat);
  case pos(captDeposit): return T.AmountIn() == 0 ? std::u16string() : Number(T.AmountIn(), f.AmountFormat);
  case pos(captWithdrawal): return T.AmountOut() == 0 ? std::u16string() : Number(T.AmountOut(), f.AmountFormat);
  case pos(captName): return grid ? T.Payee() : T.MappedPayee();
  case pos(captMemo): return T.Memo();
  case pos(captDocNo): return T.CheckNum();
  case pos(captCurrency): return T.Currency();
  case pos(captInvestmentAction): return T.InvestmentAction();
  case pos(captSecurityID): return T.SecurityID();
  case pos(captSecurityName): return T.SecurityName();
  case pos(captTicker): return T.Ticker();
  case pos(captPrice): return Number(T.Price(), f.PriceFormat);
  case pos(captQuantity): return Number(T.Quantity(), f.QuantityFormat);
  case pos(captCommission): return Number(T.Commission(), f.AmountFormat);
  case pos(captDebitCredit): return T.TransType();
  case pos(captUniqueTransID): return T.Reference();
  case pos(captBankID): return T.BankID();
  case pos(captAccountNo): return T.AccountID();
  case pos(captAccountType): return T.AccountRawType();
  case pos(captBalance): return Number(T.Balance(), f.AmountFormat);
  case pos(captInitiated): return Date(T.InitiatedDate(), f.DateFormat);
  case pos(captSettleDate): return Date(T.SettleDate(), f.DateFormat);
  case pos(captTradeDate): return Date(T.TradeDate(), f.DateFormat);
  default: return {};
  }
}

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
  if (dateFormat.empty()) {
    f = {InitialViewFormats.DateFormat, u",0.00;-,0.00", u",0.000000;-,0.000000", u",0.000000;-,0.000000"};
  } else {
    f = {dateFormat, u"0.00;-0.00", u"0.000000;-0.000000", u"0.000000;-0.000000"};
  }
  return Value(T, position, f, true);
}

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

std::vector<std::u16string> TParsedTransactionView::XeroRow(const TParsedTransaction& T) const {
  return {Date(T.Date(), FOutput.DateFormat), Number(T.Amount(), FOutput.AmountFormat), T.MappedPayee(), T.Memo(),
          T.Reference2(), T.CheckNum()};
}

std::vector<std::u16string> TParsedTransactionView::POSHRow(const TParsedTransaction& T) const {
  return {Date(T.Date(), std::u16string(POSHDateFormat)), Number(T.Amount(), std::u16string(POSHAmountFormat)),
          T.Notes()};
}

void ChangeAmountSign(TParsedTransaction& T) {
  const double amountIn = T.AmountIn();
  T.SetAmountIn(T.AmountOut());
  T.SetAmountOut(amountIn);
  for (TParsedTransaction* part : T.Split())
    if (part) part->SetSplitAmount(-part->SplitAmount());
}

} // namespace morvaine
