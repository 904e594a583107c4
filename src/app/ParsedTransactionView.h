#pragma once
// The texts of one output row and the header of every output layout: the regular 26-column
// layout (regular CSV, clipboard and workbooks), and the layouts for Mint-style CSV, QuickBooks
// Online, Xero and POSH; also the cell texts of the review grid.
//
// The value formats and the locale conventions are the view's own state (one view per window),
// never process-wide: a writer takes a copy with the decimal point it needs.
#include "import/ParsedTransaction.h"
#include "runtime/FormatSettings.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

// Date, amount, price and quantity pictures of one format set (see runtime/FormatText.h).
struct TValueFormats {
  std::u16string DateFormat;
  std::u16string AmountFormat;
  std::u16string PriceFormat;
  std::u16string QuantityFormat;
};

class TParsedTransactionView {
public:
  explicit TParsedTransactionView(runtime::TFormatSettings settings = runtime::TFormatSettings::Invariant());

  void SetViewDateFormat(std::u16string f) { FView.DateFormat = std::move(f); }
  void SetViewAmountFormat(std::u16string f) { FView.AmountFormat = std::move(f); }
  void SetViewPriceFormat(std::u16string f) { FView.PriceFormat = std::move(f); }
  void SetViewQuantityFormat(std::u16string f) { FView.QuantityFormat = std::move(f); }
  void SetOutputDateFormat(std::u16string f) { FOutput.DateFormat = std::move(f); }
  void SetOutputAmountFormat(std::u16string f) { FOutput.AmountFormat = std::move(f); }
  void SetOutputPriceFormat(std::u16string f) { FOutput.PriceFormat = std::move(f); }
  void SetOutputQuantityFormat(std::u16string f) { FOutput.QuantityFormat = std::move(f); }
  // The current set := the output set when isOutput, else the view set.
  void SetFormats(bool isOutput) { FCurrent = isOutput ? FOutput : FView; }

  const TValueFormats& ViewFormats() const { return FView; }
  const TValueFormats& OutputFormats() const { return FOutput; }
  const TValueFormats& CurrentFormats() const { return FCurrent; }

  // Separators and month names used for every text of this view.
  const runtime::TFormatSettings& FormatSettings() const { return FSettings; }
  void SetFormatSettings(runtime::TFormatSettings settings) { FSettings = std::move(settings); }

  // The regular layout's 26 captions.
  static const std::vector<std::u16string>& Header();
  // One regular row, with the output set when isOutput, else the view set. Unlike ColumnValue
  // without formats it does not change the current set.
  std::vector<std::u16string> Row(const TParsedTransaction& T, bool isOutput) const;
  // The same texts handed one by one to f, for a writer that copies them out at once: each view is
  // valid only during its call.
  void ForEachRowValue(const TParsedTransaction& T, bool isOutput,
                       const std::function<void(std::u16string_view)>& f) const;
  // The regular layout's text at a 0-based position, with the current set or the given one.
  // A position that no caption's index matches (the first "Unique Trans. ID", anything out of
  // range) gives the empty text. A date of 0 (not set) gives the empty text.
  std::u16string ColumnValue(const TParsedTransaction& T, int position) const;
  std::u16string ColumnValue(const TParsedTransaction& T, int position, const TValueFormats& formats) const;

  // The review grid's cell text: the regular texts, except that "Name" shows Payee and that
  // amounts, prices and quantities take the grid's patterns: with an empty dateFormat
  // YYYY"-"MMM"-"DD (whatever the view date format is) and ",0.00;-,0.00" /
  // ",0.000000;-,0.000000", otherwise dateFormat and the same
  // patterns without thousands separators.
  std::u16string GridValue(const TParsedTransaction& T, int position, const std::u16string& dateFormat) const;

  static std::vector<std::u16string> MintHeader();
  static std::vector<std::u16string> QBHeader();
  static std::vector<std::u16string> XeroHeader();
  static std::vector<std::u16string> POSHHeader();
  std::vector<std::u16string> MintRow(const TParsedTransaction& T) const;
  std::vector<std::u16string> QBRow(const TParsedTransaction& T) const;
  std::vector<std::u16string> XeroRow(const TParsedTransaction& T) const;
  std::vector<std::u16string> POSHRow(const TParsedTransaction& T) const;

private:
  std::u16string Value(const TParsedTransaction& T, int position, const TValueFormats& formats, bool grid) const;
  // The text of Value: a stored text as it stands, or one computed into scratch.
  std::u16string_view ValueView(const TParsedTransaction& T, int position, const TValueFormats& formats, bool grid,
                                std::u16string& scratch) const;
  std::u16string Date(TDate d, const std::u16string& pattern) const;
  std::u16string Number(double v, const std::u16string& pattern) const;

  runtime::TFormatSettings FSettings;
  TValueFormats FView;
  TValueFormats FOutput;
  TValueFormats FCurrent;
};

// The date patterns of the layouts with fixed dates: the separators are always "/".
inline constexpr std::u16string_view MintDateFormat = u"m\"/\"dd\"/\"yyyy";
inline constexpr std::u16string_view POSHDateFormat = u"dd\"/\"mm\"/\"yyyy";
inline constexpr std::u16string_view POSHAmountFormat = u"0.00;-0.00";

// The sign swap of the "Change amount sign" button for one transaction: deposit and
// withdrawal change places and every split part's amount changes sign.
void ChangeAmountSign(TParsedTransaction& T);

} // namespace morvaine
