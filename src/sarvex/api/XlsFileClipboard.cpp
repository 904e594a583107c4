// A cell range of the active sheet copied to a clipboard stream, and clipboard data pasted in.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/api/TextDelim.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/SarvexClipboardFormat.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/core/XmlWriter.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

// Every cell of the source, as it is.
constexpr int32_t CopyEverything = 0;

// Text copy and text paste both take the encoding by pointer from here, so it is one static object
// that outlives each reader and writer and keeps the two directions alike.
const TUnicodeEncodingNoBom& Utf16WithoutBom() {
  static const TUnicodeEncodingNoBom encoding;
  return encoding;
}

// Rows and columns are sorted separately, so any two opposite corners will do: row 5, column 3
// with row 2, column 7 gives Top 2, Left 3, Bottom 5, Right 7.
TXlsCellRange Ordered(const TXlsCellRange& r) {
  return TXlsCellRange(std::min(r.Top, r.Bottom), std::min(r.Left, r.Right), std::max(r.Top, r.Bottom),
                       std::max(r.Left, r.Right));
}

// The 1-based range a pasted sheet offers: its loaded DIMENSIONS record (the range its writer
// saved), else the used range of its cells; cut to the sheet's limits. Empty: Top > Bottom.
TXlsCellRange PastedRange(const TSheet& sheet) {
  // The limits are zero-based last indexes, so one is added to compare them with 1-based rows and
  // columns. The work is done in 64 bits and narrowed only after the cut and the checks, when each
  // value is known to fit.
  const int64_t maxRow = TVevConsts::Get_Max_Rows() + 1, maxCol = TVevConsts::Get_Max_Columns() + 1;
  int64_t top, left, bottom, right;
  if (const auto* dimensions = dynamic_cast<const TDimensionsRecord*>(sheet.Dimensions.get())) {
    // The record stores a zero-based first row and the row after the last one, so only the first
    // values are shifted. Rows 3 to 10 are stored as 2 and 10 and come out as Top 3, Bottom 10.
    top = dimensions->FirstRow() + 1;
    left = dimensions->FirstCol() + 1;
    bottom = dimensions->LastRow();
    right = dimensions->LastCol();
  } else {
    TXlsCellRange used;
    sheet.Cells->CalcUsedRange(&sheet, used);
    // Unlike the record, the used range is zero-based and includes its last row and column, so all
    // four values move by one.
    top = used.Top + 1;
    left = used.Left + 1;
    bottom = used.Bottom + 1;
    right = used.Right + 1;
  }
  bottom = std::min(bottom, maxRow);
  right = std::min(right, maxCol);
  // A record of an empty sheet with 0 in each field gives Top 1 and Bottom 0, which ends here as
  // the empty range.
  if (top < 1 || left < 1 || top > bottom || left > right) return TXlsCellRange(1, 1, 0, 0);
  return TXlsCellRange(static_cast<int32_t>(top), static_cast<int32_t>(left), static_cast<int32_t>(bottom),
                       static_cast<int32_t>(right));
}

} // namespace

// A null stream returns before any check, even when no file is open. The corners may come in
// either order, and a format without a case ends in the exception after the switch.
void TXlsFile::CopyToClipboardFormat(const TXlsCellRange& range, SarvexClipboardFormat format, TStream* dataStream) {
  if (!dataStream) return;
  CheckFileOpen();
  CheckRowAndCol(range.Top, range.Left);
  CheckRowAndCol(range.Bottom, range.Right);
  const TXlsCellRange r = Ordered(range);
  // Recalculation comes before either format is written, so the copy is taken from results already
  // brought up to date.
  Recalc(false);
  switch (format) {
  case SarvexClipboardFormat::Text: {
    TXmlStreamWriter writer(*dataStream, &Utf16WithoutBom(), 8192, false);
    TextDelim::Write(writer, *this, u'\t', r, true, Culture());
    // Text still held in the writer must reach dataStream before the method returns.
    writer.Flush();
    return;
  }
  case SarvexClipboardFormat::Native: {
    // OtherStreams is the OLE2 container the copy is built from a few lines below, so nothing can
    // be written without it.
    if (OtherStreams.empty()) TVevMessages::ThrowException(VevErr::NoOpenFile);
    // The range is written as an XLS file is: what that format cannot hold fails the copy before
    // the first byte, naming it. Document properties stay behind, as every other sheet does.
    TMemberGuard::RefuseAny(*FWorkbook, FWorkbook->UnreadMembers, u"not read from the XLSX file yet");
    TMemberGuard::RefuseNotRead(*FWorkbook);
    RefuseHashedPasswords();
    RefuseFiltersAndRangesNotInXls();
    RefuseMergedCellsOutsideXls();
    RefuseUnwritableBackgrounds();
    RefuseKeptPartsInXls();
    RefuseHyperlinksOutsideXls(true);
    TWorkbookGlobals& globals = Globals();
    TReadOnlyMemoryStream input(OtherStreams);
    TOle2File file(input);
    file.PrepareForWrite(*dataStream, u"Workbook", {});
    TSaveData saveData(ErrorActionActive(ErrorAction::ErrorOnTooManyPageBreaks) ? 1 : 0, this, globals.Borders.get(),
                       &globals, 0);
    // The save counts rows, columns and sheets from zero: A1:C5 goes in as rows 0 to 4 and columns
    // 0 to 2, and sheet 1 as 0.
    const TXlsCellRange zeroBased = TXlsCellRange(r).Dec();
    FWorkbook->SaveRangeToStream(file, saveData, FActiveSheet - 1, &zeroBased);
    file.FinishStream();
    return;
  }
  case SarvexClipboardFormat::Rendering: RaiseNoRenderEngine();
  }
  XlsMessages::ThrowException(XlsErr::ErrInvalidFileFormat);
}

// The text is parsed into a scratch workbook at A1, and the filled block is then inserted at the
// target cell, as a native paste does. Empty text changes nothing.
void TXlsFile::PasteFromTextClipboardFormat(int32_t row, int32_t col, TVevInsertMode insertMode,
                                            std::u16string_view data) {
  CheckFileOpen();
  CheckRowAndCol(row, col);
  if (data.empty()) return;
  TXlsFile pasted;
  pasted.NewFile(1, TExcelFileFormat::v2003);
  std::vector<uint8_t> bytes(data.size() * 2);
  // The low byte goes first whatever the byte order of the machine: U+20AC becomes AC 20.
  for (size_t i = 0; i < data.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(data[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(data[i] >> 8);
  }
  TReadOnlyMemoryStream stream(bytes);
  TSarvexStreamReader reader(stream, false, &Utf16WithoutBom());
  TextDelim::Read(reader, pasted, u'\t', u'"', 1, 1, {}, {});
  const int32_t rowCount = pasted.Get_RowCount();
  const int32_t colCount = pasted.Get_ColCountOnlyData();
  if (rowCount < 1 || colCount < 1) return;
  // The insertion marks the workbook for recalculation once it is accepted.
  InsertAndCopyRange(TXlsCellRange(1, 1, rowCount, colCount), row, col, 1, insertMode, CopyEverything, &pasted, 1,
                     false);
}

void TXlsFile::PasteFromXlsClipboardFormat(int32_t row, int32_t col, TStream& dataStream, TVevInsertMode insertMode,
                                           bool valuesOnly) {
  CheckFileOpen();
  CheckRowAndCol(row, col);
  TXlsFile pasted;
  // These are set before Open because the load itself has to work with the same reader, drawing
  // and chart members as this workbook.
  pasted.XlsxReader = XlsxReader;
  pasted.Drawings = Drawings;
  pasted.Charts = Charts;
  pasted.Open(dataStream, TFileFormats::Automatic, u'\t', 1, 1, {}, {}, nullptr, false);
  // Only the first sheet of the data is pasted, and nothing happens when it is not a worksheet.
  if (pasted.Get_SheetCount() < 1 || !pasted.FWorkbook->IsWorkSheet(0)) return;
  const TXlsCellRange range = PastedRange(*pasted.FWorkbook->Sheets->Get_Item(0));
  if (range.Top > range.Bottom) return;
  pasted.Set_ActiveSheet(1);
  CheckAutofilters(pasted, range);
  // Formulas become values in the scratch workbook before the insertion, so no formula of the
  // source reaches this one.
  if (valuesOnly) pasted.ConvertFormulasToValues(false);
  InsertAndCopyRange(range, row, col, 1, insertMode, CopyEverything, &pasted, 1, false);
}

// Fits the filter of the scratch sheet to the pasted range before the insertion. With a filter on
// B1:F20 and a range of C1:D10, left is max(2, 3) = 3 and right is min(6, 4) = 4, so the filter is
// set again on C to D of row 1.
void TXlsFile::CheckAutofilters(TXlsFile& pasted, const TXlsCellRange& range) {
  if (!pasted.HasAutoFilter()) return;
  const TXlsCellRange filter = pasted.GetAutoFilterRange();
  if (filter.IsNull()) return;
  // The filter's top row lies above the pasted rows and would not come along, so the filter goes.
  if (range.Top > filter.Top) {
    pasted.RemoveAutoFilter();
    return;
  }
  const int32_t left = std::max(filter.Left, range.Left);
  const int32_t right = std::min(filter.Right, range.Right);
  // A filter with no column left in the range has nothing to filter.
  if (left > right) {
    pasted.RemoveAutoFilter();
    return;
  }
  if (left != filter.Left || right != filter.Right) pasted.SetAutoFilter(filter.Top, left, right);
}

} // namespace sarvex
