// The workbook targets of the Convert action.
#include "app/CSVHelper.h"
#include "app/ParsedTransactionColumnNames.h"

#include "runtime/FileName.h"
#include "runtime/FloatText.h"
#include "runtime/Stream.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/core/SarvexException.h"

#include <cmath>
#include <exception>
#include <string>

namespace morvaine {

namespace {

enum class TColumnKind { Text, Number, Date };

// Amounts, prices, quantities and balances are numbers, the four date columns dates, and the
// rest (names, memos, ids, account numbers, references) texts that must keep every character.
TColumnKind KindOf(std::u16string_view caption) {
  if (caption == captRowNo || caption == captAmount || caption == captDeposit || caption == captWithdrawal ||
      caption == captPrice || caption == captQuantity || caption == captCommission || caption == captBalance)
    return TColumnKind::Number;
  if (caption == captDate || caption == captInitiated || caption == captSettleDate || caption == captTradeDate)
    return TColumnKind::Date;
  return TColumnKind::Text;
}

TDate DateOf(const TParsedTransaction& T, std::u16string_view caption) {
  if (caption == captInitiated) return T.InitiatedDate();
  if (caption == captSettleDate) return T.SettleDate();
  if (caption == captTradeDate) return T.TradeDate();
  return T.Date();
}

// The output date pattern as a number format: its letters in lower case, a quoted literal of one
// character written with a backslash (MM"/"DD"/"YYYY -> mm\/dd\/yyyy), the same format
// in the form the spreadsheet application and LibreOffice write it, which readers that tell dates
// by their format's characters take for a date; longer quoted literals stay as they are.
std::u16string NumberFormatOfDatePattern(std::u16string_view pattern) {
  std::u16string r;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    if (c == u'"') {
      const size_t close = pattern.find(u'"', i + 1);
      if (close == std::u16string_view::npos) {
        r += pattern.substr(i);
        break;
      }
      if (close == i + 2) {
        r += u'\\';
        r += pattern[i + 1];
      } else {
        r += pattern.substr(i, close - i + 1);
      }
      i = close;
      continue;
    }
    r += c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  }
  return r;
}

sarvex::TFileFormats FileFormatOf(const std::u16string& fileName, int target) {
  std::u16string ext = runtime::ExtractFileExt(fileName);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  if (ext == u".xls") return sarvex::TFileFormats::Xls;
  if (ext == u".xlsx") return sarvex::TFileFormats::Xlsx;
  return target == TCSVHelper::XLSExcelIndex ? sarvex::TFileFormats::Xls : sarvex::TFileFormats::Xlsx;
}

} // namespace

std::unique_ptr<sarvex::TExcelFile> NewLibraryWorkbook() {
  auto book = std::make_unique<sarvex::TXlsFile>();
  book->XlsxWriter = &sarvex::BuiltInXlsxWriter();
  book->XlsxReader = &sarvex::BuiltInXlsxReader();
  book->Drawings = &sarvex::BuiltInDrawings();
  book->Charts = &sarvex::BuiltInCharts();
  return book;
}

bool TCSVHelper::CreateExcel(const TParsedTransactionView& view, int target,
                             const std::vector<TParsedTransaction*>& list, const std::u16string& fileName,
                             const TWorkbookFactory& factory) {
  const std::string path = runtime::Utf16ToUtf8(fileName);
  const sarvex::TFileFormats format = FileFormatOf(fileName, target);
  if (format == sarvex::TFileFormats::Xls && list.size() > XLSMaxTransactions)
    throw runtime::EFileError(path, "an XLS sheet holds at most 65,535 transactions below its header row and this "
                                    "export has " + std::to_string(list.size()) +
                                    "; choose \"XLSX Excel\" to export them all");

  // Numbers are read back from the texts the CSV targets write, so both agree to the digit.
  TParsedTransactionView w = view;
  runtime::TFormatSettings fs = view.FormatSettings();
  fs.DecimalSeparator = u'.';
  fs.ThousandSeparator = u',';
  w.SetFormatSettings(fs);

  const auto& header = TParsedTransactionView::Header();
  runtime::TMemoryStream out;
  try {
    std::unique_ptr<sarvex::TExcelFile> book = factory();
    book->NewFile(1);
    sarvex::TVevFormat dateFormat = book->GetFormat(sarvex::TExcelFile::DefaultFormatId);
    dateFormat.Format = NumberFormatOfDatePattern(view.OutputFormats().DateFormat);
    const int32_t dateXF = book->AddFormat(dateFormat);

    for (size_t c = 0; c < header.size(); ++c)
      book->SetCellValue(1, static_cast<int32_t>(c + 1), sarvex::TCellValue(header[c]), -1);
    int32_t row = 1;
    std::u16string digits;
    for (const TParsedTransaction* T : list) {
      if (!T) continue;
      ++row;
      int32_t col = 0;
      w.ForEachRowValue(*T, true, [&](std::u16string_view value) {
        ++col;
        const std::u16string_view caption = RegularColumns[static_cast<size_t>(col - 1)];
        if (value.empty()) return;
        switch (KindOf(caption)) {
        case TColumnKind::Date:
          book->SetCellValue(row, col, sarvex::TCellValue(std::floor(DateOf(*T, caption))), dateXF);
          return;
        case TColumnKind::Number: {
          digits.clear();
          for (const char16_t ch : value)
            if (ch != fs.ThousandSeparator) digits += ch;
          double number = 0;
          if (runtime::TryStrToFloat(digits, number, u'.')) {
            book->SetCellValue(row, col, sarvex::TCellValue(number), -1);
            return;
          }
          break;
        }
        case TColumnKind::Text: break;
        }
        book->SetCellValue(row, col, sarvex::TCellValue(std::u16string(value)), -1);
      });
    }
    book->Save(out, format);
  } catch (const std::exception& e) {
    // The library's own errors, and any other failure while the workbook is built in memory,
    // end the export with the file untouched.
    throw runtime::EFileError(path, e.what());
  }
  const auto bytes = out.Memory();
  runtime::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return true;
}

} // namespace morvaine
