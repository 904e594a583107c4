/*
 * Creates the chart definitions and chart sheets a workbook asks for through IChartFactory, and
 * lists the charts that would be lost in an XLS file. Callers share one factory object without
 * fields, so what a call makes depends on its arguments alone, and the caller owns the result. The
 * XLS check tests each sheet twice, first as a chart itself and then through the objects of its
 * drawing, and appends what it finds to the caller's list.
 */
#include "sarvex/chart/ChartFactory.h"

#include <string>
#include <vector>

#include "sarvex/chart/ChartDef.h"
#include "sarvex/chart/VevChart.h"
#include "sarvex/core/Guid.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/drawingml/XlsxChartSpace.h"
#include "sarvex/workbook/DrawingLayer.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

namespace {
// The objects of a sheet's drawing, nested ones included, that hold an XLSX chart part: their
// shape names in drawing order.
std::vector<std::u16string> XlsxChartObjects(const TSheet& sheet) {
  std::vector<std::u16string> names;
  const auto* drawing = dynamic_cast<const TDrawing*>(sheet.Drawing.get());
  if (!drawing || !drawing->DwgCache || !drawing->DwgCache->Obj) return names;
  for (const TEscherClientDataRecord* client : drawing->DwgCache->Obj->Items()) {
    const auto* obj = client ? dynamic_cast<const RUrObj*>(client->ClientData.get()) : nullptr;
    const auto* chart = obj ? dynamic_cast<const TVevChart*>(obj->Chart()) : nullptr;
    // Either sign is enough: the object's own flag or an XLSX part on its chart. An object whose
    // chart is null can still count through the flag.
    if (!obj || !(obj->IsXlsxChart() || (chart && chart->GetXlsxChart()))) continue;
    const TEscherContainerRecord* shape = client->Get_Parent();
    const auto* opt = shape ? shape->FindRec<TEscherOPTRecord>() : nullptr;
    // An unnamed chart still gets an entry, so the result has one element per chart and the caller
    // picks the wording for an empty name.
    names.push_back(opt ? opt->Get_ShapeName() : std::u16string());
  }
  return names;
}

// XLS holds charts as chart records, which Sarvex does not build from an XLSX chart part.
constexpr std::u16string_view NoXlsForm = u"Sarvex does not convert charts between the formats";

class TBuiltInChartFactory final : public IChartFactory {
public:
  void AddChartsNotInXls(const TWorkbook& workbook, std::vector<TMemberUse>& uses) const override {
    for (int32_t s = 0; s < workbook.Sheets->Get_Count(); ++s) {
      const TSheet& sheet = *workbook.Sheets->Get_Item(s);
      // A chart sheet stays a sheet; its chart goes.
      const auto* chartSheet = dynamic_cast<const TVevChart*>(&sheet);
      if (chartSheet && chartSheet->GetXlsxChart()) TMemberGuard::Add(uses, u"chart", s, 1, NoXlsForm);
      // Objects named "Sales" and "" give the entries chart "Sales" and chart.
      for (const std::u16string& name : XlsxChartObjects(sheet))
        TMemberGuard::Add(uses, name.empty() ? u"chart" : u"chart \"" + name + u"\"", s, 1, NoXlsForm);
    }
  }

  std::unique_ptr<TCoreChartDef> CreateChartDef(TWorkbookGlobals* globals) const override {
    return std::make_unique<TChartDef>(globals);
  }
  std::unique_ptr<TSheet> CreateChartSheet(TWorkbookGlobals* globals, bool embedded, bool skipSettings, bool skipAll,
                                           const TGuid& sheetGuid) const override {
    return std::make_unique<TVevChart>(globals, embedded, skipSettings, skipAll, sheetGuid);
  }
  std::unique_ptr<TSheet> CreateXlsxChart(TWorkbookGlobals* globals,
                                          std::unique_ptr<TXlsxObjectExtension> chartSpace) const override {
    auto* space = dynamic_cast<TXlsxChartSpace*>(chartSpace.get());
    // A null chartSpace passes and gives a chart without a part. An object of another type raises
    // the error while chartSpace still owns it, so it is freed.
    if (chartSpace && !space) XlsMessages::ThrowException(XlsErr::ErrInternal);
    // From here space is the sole pointer to the object until the next line takes ownership; a
    // step between them that throws would leak it.
    chartSpace.release();
    auto chart = std::make_unique<TChartDef>(globals, std::unique_ptr<TXlsxChartSpace>(space));
    return std::make_unique<TVevChart>(globals, true, std::move(chart), NewGuid());
  }
};
} // namespace

const IChartFactory& BuiltInCharts() {
  static const TBuiltInChartFactory factory;
  return factory;
}

} // namespace sarvex
