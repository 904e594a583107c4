// The chart operations of the workbook object: their results are charts of the chart layer, so
// they are defined here.
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartDef.h"
#include "sarvex/chart/VevChart.h"
#include "sarvex/chart/XlsChart.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetObjects.h"

namespace sarvex {

std::shared_ptr<IExcelChart> TXlsFile::GetChart(int32_t objectIndex, std::u16string_view objectPath) {
  CheckFileOpen();
  TSheet& active = Sheet(FActiveSheet);
  const TGuid sheetId = active.SheetGuid;
  // Series and labels read against the worksheet's cells; other sheets get an empty list.
  const ICellList* cells = active.Get_SheetType() == TSheetType::Worksheet ? active.Cells.get() : nullptr;
  if (objectPath.empty() && active.Get_SheetType() == TSheetType::Chart) {
    // A chart sheet whose chart was not read (kept as an unknown sheet) has nothing to show; one
    // read from a package may keep its chart part with the object its drawing holds.
    const auto* chartSheet = dynamic_cast<const TVevChart*>(&active);
    if (!dynamic_cast<TChartDef*>(active.Chart.get()) && !(chartSheet && chartSheet->GetChartSpace()))
      ThrowUnsupportedMember(u"charts");
    return std::make_shared<TXlsChart>(*this, &active, sheetId, cells);
  }

  ISheetObjects* objects = ActiveObjects();
  CheckRangeObjPath(objectPath, objectIndex, 1, objects ? objects->ObjectCount() : 0, TVevParam::ObjectIndex);
  auto* drawing = dynamic_cast<TDrawing*>(active.Drawing.get());
  TSheet* chartSheet = drawing ? drawing->GetChart(objectIndex - 1, objectPath) : nullptr;
  if (!chartSheet) return nullptr; // the object holds no chart
  return std::make_shared<TXlsChart>(*this, chartSheet, sheetId, cells);
}

} // namespace sarvex
