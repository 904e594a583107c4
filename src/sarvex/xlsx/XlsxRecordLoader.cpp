#include "sarvex/xlsx/XlsxRecordLoader.h"

#include "sarvex/core/XlsMessages.h"
#include "sarvex/model/PageSetup.h"

namespace sarvex {

TXlsxRecordLoader::TXlsxRecordLoader(TOpenXmlReader& reader, TExcelFile* workbook, TSST* sharedStrings)
    : FDataStream(reader), FWorkbook(workbook), FSST(sharedStrings), FNamespaces(&reader.Namespaces()) {}

void TXlsxRecordLoader::ReadTheme(TThemeRecord&) { XlsMessages::ThrowException(XlsErr::ErrInternal); }

std::unique_ptr<TPageSetup> TXlsxRecordLoader::ReadChartPrintSettings() {
  XlsMessages::ThrowException(XlsErr::ErrInternal);
}

void TXlsxRecordLoader::ReadDxfs(TDXFRecordList&) { XlsMessages::ThrowException(XlsErr::ErrInternal); }

void TXlsxRecordLoader::ReadTableStyles(TXlsxTableStyleRecordList&, int32_t) {
  XlsMessages::ThrowException(XlsErr::ErrInternal);
}

std::unique_ptr<TBaseXlsxRecordLoader> TXlsxRecordLoaderFactory::CreateClass(TOpenXmlReader& reader) {
  return std::make_unique<TXlsxRecordLoader>(reader, nullptr, nullptr);
}

} // namespace sarvex
