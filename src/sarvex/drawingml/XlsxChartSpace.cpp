/*
 * Copies the settings and owned parts of a chart part, and passes reference edits on to its chart
 * tree. Both ways of copying start from CopyParts, which duplicates everything but the user
 * shapes; the caller then adds those, because each shape must be bound to a drawing that only the
 * caller knows. The edit methods reach formulas through Chart alone, so the other fields, raw XML
 * included, stay as they are when cells move.
 */
#include "sarvex/drawingml/XlsxChartSpace.h"

#include "sarvex/chart/ChartUserShapes.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxChartRecords.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetInfo.h"

namespace sarvex {

TColorMapOvr::TColorMapOvr() = default;
TColorMapOvr::~TColorMapOvr() = default;

// Copied field by field because ExtLst is a unique_ptr, which rules out the copy constructor; a
// field added to the class but not here would silently keep its default in every copy.
std::unique_ptr<TColorMapOvr> TColorMapOvr::MemberwiseClone() const {
  auto copy = std::make_unique<TColorMapOvr>();
  copy->Bg1 = Bg1;
  copy->Tx1 = Tx1;
  copy->Bg2 = Bg2;
  copy->Tx2 = Tx2;
  copy->Accent1 = Accent1;
  copy->Accent2 = Accent2;
  copy->Accent3 = Accent3;
  copy->Accent4 = Accent4;
  copy->Accent5 = Accent5;
  copy->Accent6 = Accent6;
  copy->Hlink = Hlink;
  copy->FolHlink = FolHlink;
  copy->ExtLst = TFutureStorage::Clone(ExtLst.get());
  return copy;
}

TPivotSource::TPivotSource() = default;
TPivotSource::~TPivotSource() = default;

std::unique_ptr<TPivotSource> TPivotSource::MemberwiseClone() const {
  auto copy = std::make_unique<TPivotSource>();
  copy->Name = Name;
  copy->FmtId = FmtId;
  copy->ExtLst = TFutureStorage::Clone(ExtLst.get());
  return copy;
}

TXlsxChartSpace::TXlsxChartSpace() : TXlsxObjectExtension(TExtensionType::ChartSpace) {}
TXlsxChartSpace::~TXlsxChartSpace() = default;

// The sheetInfo goes to the chart and the print settings, the two parts whose copies take the
// destination into account. UserShapes stays null in the result.
std::unique_ptr<TXlsxChartSpace> TXlsxChartSpace::CopyParts(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TXlsxChartSpace>();
  copy->Date1904 = Date1904;
  copy->Lang = Lang;
  copy->RoundedCorners = RoundedCorners;
  copy->Style = Style;
  copy->SpPr = SpPr;
  copy->TxPr = TxPr;
  if (ClrMapOvr) copy->ClrMapOvr = ClrMapOvr->Clone();
  if (PivotSource) copy->PivotSource = PivotSource->Clone();
  if (Protection) copy->Protection = Protection->Clone();
  if (Chart) copy->Chart = Chart->Clone(sheetInfo);
  if (PrintSettings) copy->PrintSettings = PrintSettings->Clone(sheetInfo);
  copy->ExtLst = TFutureStorage::Clone(ExtLst.get());
  return copy;
}

std::unique_ptr<TXlsxObjectExtension> TXlsxChartSpace::MemberwiseClone() const {
  std::unique_ptr<TXlsxChartSpace> copy = CopyParts(nullptr);
  // The same sheet: each shape's copy is bound to the drawing the shape is bound to.
  if (UserShapes) {
    // Made even for an empty list, so that the copy differs from a chart space that has no list.
    copy->UserShapes = std::make_unique<TChartShapePropsList>();
    // Cloned one by one, since each shape brings its own pair of caches; a shape without Shape
    // gets null for both.
    for (const auto& shape : UserShapes->Items)
      copy->UserShapes->Add(shape->Clone(shape->Shape ? shape->Shape->DwgGroupCache : nullptr,
                                         shape->Shape ? shape->Shape->DwgCache : nullptr, nullptr));
  }
  return copy;
}

std::unique_ptr<TXlsxChartSpace> TXlsxChartSpace::Clone(TSheetInfo& sheetInfo) const {
  std::unique_ptr<TXlsxChartSpace> copy = CopyParts(&sheetInfo);
  if (UserShapes) {
    // Null when there is no destination sheet, or its Drawing is absent or of another type; the
    // shapes are then still copied, but with null caches.
    const auto* drawing = sheetInfo.DestSheet ? dynamic_cast<const TDrawing*>(sheetInfo.DestSheet->Drawing.get())
                                              : nullptr;
    copy->UserShapes = UserShapes->Clone(drawing ? drawing->Get_DwgGroupCache() : nullptr,
                                         drawing ? drawing->DwgCache.get() : nullptr, &sheetInfo);
  }
  return copy;
}

void TXlsxChartSpace::ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
  if (Chart) Chart->ArrangeCopyRange(rowOffset, colOffset, sheetInfo);
}

void TXlsxChartSpace::ArrangeCopySheet(TSheetInfo& sheetInfo) {
  if (Chart) Chart->ArrangeCopySheet(sheetInfo);
}

void TXlsxChartSpace::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                         TSheetInfo& sheetInfo) {
  if (Chart) Chart->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
}

void TXlsxChartSpace::ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                       TSheetInfo& sheetInfo) {
  if (Chart) Chart->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
}

void TXlsxChartSpace::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  if (Chart) Chart->UpdateDeletedRanges(deletedRanges);
}

bool TXlsxChartSpace::HasExternRefs() const { return Chart && Chart->HasExternRefs(); }

} // namespace sarvex
