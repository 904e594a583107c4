#pragma once
// The chart lines of xls-dump, as the workbook object gives the charts of each sheet: per chart
// (a chart sheet's own chart, then the charts of the sheet's drawing objects in drawing order),
//   {"kind":"chart","sheet":i,"chart":k,"object":n|null,"type":"area"|"bar"|"line"|"pie"|"scatter"|
//    "unknown","series":n,"title":s|null}
// (sheet from 0; chart: its 0-based number in the sheet; object: the 1-based object index as in the
// object lines, null on a chart sheet; type: that of the first chart group by ZOrder; title: the
// text of the label linked to the chart title, its formula when it has no text), then per series
//   {"kind":"series","sheet":i,"chart":k,"index":j,"name":s,"values":s,"categories":s,"points":n}
// (index from 1; name, values and categories: the definitions as GetSeries gives them, "" when
// none; points: the number of values).
#include <cstdint>
#include <memory>
#include <string>

#include "JsonLine.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/ExcelChart.h"

namespace morvaine::test {

inline const char* ChartTypeName(sarvex::TChartType type) {
  switch (type) {
  case sarvex::TChartType::Area: return "area";
  case sarvex::TChartType::Bar: return "bar";
  case sarvex::TChartType::Line: return "line";
  case sarvex::TChartType::Pie: return "pie";
  case sarvex::TChartType::Scatter: return "scatter";
  default: return "unknown";
  }
}

// The title: the text of the free label linked to the chart title, else its formula.
inline std::string ChartTitle(sarvex::IExcelChart& chart) {
  using namespace sarvex;
  for (const IDataLabelPtr& label : chart.GetDataLabels()) {
    if (!label || label->Get_LinkedTo() != TLinkOption::ChartTitle) continue;
    std::u16string text;
    for (const TCellValue& value : label->Get_LabelValues()) text += value.ToStringInvariant().Value();
    if (text.empty()) text = label->Get_LabelDefinition();
    return JsonString(text);
  }
  return "null";
}

inline void ChartLines(int32_t sheet, int32_t k, int32_t object, sarvex::IExcelChart& chart, std::string& out) {
  using namespace sarvex;
  const std::vector<IChartOptionsPtr> groups = chart.Get_ChartOptions();
  const std::string head = "\"sheet\":" + std::to_string(sheet) + ",\"chart\":" + std::to_string(k);
  const int32_t count = chart.Get_SeriesCount();
  out += "{\"kind\":\"chart\"," + head + ",\"object\":" + (object > 0 ? std::to_string(object) : "null") +
         ",\"type\":\"" + (groups.empty() ? "unknown" : ChartTypeName(groups.front()->Get_ChartType())) +
         "\",\"series\":" + std::to_string(count) + ",\"title\":" + ChartTitle(chart) + "}\n";
  for (int32_t j = 1; j <= count; ++j) {
    const IChartSeriesPtr series = chart.GetSeries(j, true, true, false);
    out += "{\"kind\":\"series\"," + head + ",\"index\":" + std::to_string(j) + ",\"name\":" +
           JsonString(series->Get_TitleDefinition()) + ",\"values\":" + JsonString(series->Get_DataDefinition()) +
           ",\"categories\":" + JsonString(series->Get_CategoriesDefinition()) +
           ",\"points\":" + std::to_string(series->Get_DataValues().size()) + "}\n";
  }
}

inline void DumpCharts(sarvex::TXlsFile& xls, std::string& out) {
  using namespace sarvex;
  const int32_t active = xls.Get_ActiveSheet();
  for (int32_t sheet = 1; sheet <= xls.Get_SheetCount(); ++sheet) {
    xls.Set_ActiveSheet(sheet);
    int32_t k = 0;
    // A chart sheet answers with its own chart for any index and an empty path.
    if (xls.Get_SheetType() == TSheetType::Chart) {
      if (const auto chart = xls.GetChart(1, u"")) ChartLines(sheet - 1, k++, 0, *chart, out);
      continue;
    }
    for (int32_t index = 1; index <= xls.Get_ObjectCount(); ++index)
      if (const auto chart = xls.GetChart(index, u"")) ChartLines(sheet - 1, k++, index, *chart, out);
  }
  if (xls.Get_SheetCount() > 0) xls.Set_ActiveSheet(active);
}

} // namespace morvaine::test
