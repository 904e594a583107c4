#pragma once
// What the formula tests read of a workbook: the formula text of a cell, the workbook an XLS save
// gives back, and cells of the sample workbook with defined names copied into another workbook.
#include <memory>
#include <string>

#include "TestPaths.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"

namespace sarvex::test {

// The formula text of a cell in the reference style, or "-" when the cell holds no formula.
inline std::string FormulaAt(TXlsFile& xls, int32_t sheet, int32_t row, int32_t col,
                             TReferenceStyle style = TReferenceStyle::A1) {
  xls.FormulaReferenceStyle = style;
  int32_t xf = -1;
  const TCellValue value = xls.GetCellValue(sheet, row, col, xf);
  xls.FormulaReferenceStyle = TReferenceStyle::A1;
  return value.IsFormula() ? morvaine::runtime::Utf16ToUtf8(value.Text.Value()) : std::string("-");
}

// What xls saves as XLS, opened again.
inline std::unique_ptr<TXlsFile> Reopened(TXlsFile& xls) {
  morvaine::runtime::TMemoryStream out;
  xls.Save(out, TFileFormats::Xls);
  morvaine::runtime::TReadOnlyMemoryStream in(out.Memory());
  auto back = std::make_unique<TXlsFile>();
  back->Open(in);
  return back;
}

// The sample workbook with the global names nr_A1 (Sheet1!$A$1) and nr_B2_D3 (Sheet1!$B$2:$D$3).
inline void OpenNamesSample(TXlsFile& xls) {
  xls.Open(morvaine::runtime::Utf8ToUtf16(morvaine::test::CorpusDir() + "/xls/poi-testNames.xls"));
}

// Copies into B5 and B6 of the destination sheet a formula typed into the names sample,
// "=nr_A1*2+SUM(nr_B2_D3)", and one the sample holds, "=SUM(nr_B2_D3)/nr_A1".
inline void CopyNamedFormulas(TXlsFile& dest, int32_t destSheet) {
  TXlsFile source;
  OpenNamesSample(source);
  source.SetCellFromString(20, 1, u"=nr_A1*2+SUM(nr_B2_D3)");
  dest.CopyCell(source, 1, destSheet, 20, 1, 5, 2);
  dest.CopyCell(source, 1, destSheet, 9, 1, 6, 2);
}

} // namespace sarvex::test
