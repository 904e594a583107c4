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
// A chart kept as an XLSX chart part gives the same lines from its XML: type from the first chart
// element of "plotArea" (XlsxChartTypes), one series per "ser" of the plot area in document
// order, name, values and categories from "tx", "val" or "yVal" and "cat" or "xVal": a reference's
// formula with "=", else the literal ("v", or a literal list's points as "{a,b}"); points: the
// values a save writes in the values' cache (counted from the cells, or the kept cache's count);
// title: the text of the title's runs (paragraphs joined by a line break), or "=" and the
// formula of a linked title, null without a title.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "JsonLine.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartAIRecord.h"
#include "sarvex/chart/VevChart.h"
#include "sarvex/core/ExcelChart.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/drawingml/XlsxChartRecords.h"
#include "sarvex/drawingml/XlsxChartSpace.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace morvaine::test {

// The chart elements of a plot area and the type the chart lines give them.
struct TXlsxChartType {
  std::u16string_view Element;
  const char* Type;
};
inline constexpr std::array<TXlsxChartType, 13> XlsxChartTypes{{
    {u"areaChart", "area"},   {u"area3DChart", "area"},  {u"barChart", "bar"},       {u"bar3DChart", "bar"},
    {u"lineChart", "line"},   {u"line3DChart", "line"},  {u"stockChart", "line"},    {u"pieChart", "pie"},
    {u"pie3DChart", "pie"},   {u"doughnutChart", "pie"}, {u"ofPieChart", "pie"},     {u"scatterChart", "scatter"},
    {u"bubbleChart", "scatter"},
}};

// The first child element with the local name; null without one.
inline const sarvex::TXlsxChartRecord* XlsxChild(const sarvex::TXlsxChartRecord* record, std::u16string_view name) {
  if (!record) return nullptr;
  for (const auto& child : record->Children)
    if (child->LocalName == name) return child.get();
  return nullptr;
}

inline const char* XlsxChartType(const sarvex::TXlsxChartRecord* plotArea) {
  if (!plotArea) return "unknown";
  for (const auto& child : plotArea->Children) {
    if (!child->LocalName.ends_with(u"Chart")) continue;
    for (const TXlsxChartType& t : XlsxChartTypes)
      if (t.Element == child->LocalName) return t.Type;
    return "unknown";
  }
  return "unknown";
}

// The reference or literal inside a "tx", "val", "cat" (or their scatter names): "=" and the
// formula of a "strRef" or "numRef", the text of a "v", the points of a literal list as "{a,b}".
inline std::u16string XlsxChartSource(const sarvex::TXlsxChartRecord* data, const sarvex::IFormulaGlobals* globals) {
  using namespace sarvex;
  if (!data) return {};
  for (const auto& child : data->Children) {
    if (const auto* ref = dynamic_cast<const TXlsxChartStrNumRefRecord*>(child.get())) {
      const std::u16string text = ref->Formula ? ref->Formula->FormulaText(globals) : std::u16string();
      return text.empty() ? text : u"=" + text;
    }
    if (child->LocalName == u"v") return child->Value;
    if (child->LocalName == u"numLit" || child->LocalName == u"strLit") {
      std::u16string list;
      for (const auto& pt : child->Children)
        if (const TXlsxChartRecord* v = pt->LocalName == u"pt" ? XlsxChild(pt.get(), u"v") : nullptr)
          list += (list.empty() ? u"" : u",") + v->Value;
      return u"{" + list + u"}";
    }
  }
  return {};
}

// The points a save writes in the cache of the values: computed from the cells where the formula
// refers to them only, else those of the cache kept as read (or of a literal list).
inline int32_t XlsxChartPoints(const sarvex::TXlsxChartRecord* values, sarvex::TExcelFile& workbook,
                               int32_t sheetIndex) {
  using namespace sarvex;
  if (!values) return 0;
  const auto count = [](const TXlsxChartRecord* holder) {
    const TXlsxChartRecord* ptCount = XlsxChild(holder, u"ptCount");
    if (!ptCount) return 0;
    int32_t n = 0;
    for (const TXlsxAttribute& a : ptCount->Attributes)
      if (a.LocalName == u"val")
        for (const char16_t c : a.Value) {
          if (c < u'0' || c > u'9' || n > 100000000) break;
          n = n * 10 + (c - u'0');
        }
    return n;
  };
  for (const auto& child : values->Children) {
    if (const auto* ref = dynamic_cast<const TXlsxChartStrNumRefRecord*>(child.get())) {
      if (ref->Formula) {
        const TChartStoredValues stored =
            TChartAIRecord::CalcStoredValues(ref->Formula->Tokens.get(), &workbook, sheetIndex);
        if (stored.FromCells) return stored.Count;
      }
      return ref->KeptCache ? count(ref->KeptCache.get()) : 0;
    }
    if (child->LocalName == u"numLit" || child->LocalName == u"strLit") return count(child.get());
  }
  return 0;
}

// The text of the title's runs, paragraphs joined by a line break; "=" and the formula of a linked
// title; null without a title.
inline std::string XlsxChartTitle(const sarvex::TXlsxChartRecord* chart, const sarvex::IFormulaGlobals* globals) {
  using namespace sarvex;
  const TXlsxChartRecord* tx = XlsxChild(XlsxChild(chart, u"title"), u"tx");
  if (!tx) return "null";
  if (const TXlsxChartRecord* rich = XlsxChild(tx, u"rich")) {
    std::u16string text;
    bool first = true;
    for (const auto& p : rich->Children) {
      if (p->LocalName != u"p") continue;
      if (!first) text += u"\n";
      first = false;
      for (const auto& run : p->Children)
        if (run->LocalName == u"r" || run->LocalName == u"fld")
          if (const TXlsxChartRecord* t = XlsxChild(run.get(), u"t")) text += t->Value;
    }
    return JsonString(text);
  }
  return JsonString(XlsxChartSource(tx, globals));
}

// The chart and series lines of a chart kept as an XLSX chart part; sheetIndex: the 1-based
// sheet its values are computed for.
inline void XlsxChartLines(int32_t sheet, int32_t k, int32_t object, const sarvex::TXlsxChartSpace& space,
                           sarvex::TXlsFile& xls, int32_t sheetIndex, std::string& out) {
  using namespace sarvex;
  const IFormulaGlobals* globals = xls.GetWorkbook().Globals.get();
  const TXlsxChartRecord* chart = space.Chart ? space.Chart->Root.get() : nullptr;
  const TXlsxChartRecord* plotArea = XlsxChild(chart, u"plotArea");
  std::vector<const TXlsxChartRecord*> series;
  if (plotArea)
    for (const auto& group : plotArea->Children)
      if (group->LocalName.ends_with(u"Chart"))
        for (const auto& ser : group->Children)
          if (ser->LocalName == u"ser") series.push_back(ser.get());
  const std::string head = "\"sheet\":" + std::to_string(sheet) + ",\"chart\":" + std::to_string(k);
  out += "{\"kind\":\"chart\"," + head + ",\"object\":" + (object > 0 ? std::to_string(object) : "null") +
         ",\"type\":\"" + XlsxChartType(plotArea) + "\",\"series\":" + std::to_string(series.size()) +
         ",\"title\":" + XlsxChartTitle(chart, globals) + "}\n";
  for (size_t j = 0; j < series.size(); ++j) {
    const TXlsxChartRecord* ser = series[j];
    const TXlsxChartRecord* values = XlsxChild(ser, u"val");
    if (!values) values = XlsxChild(ser, u"yVal");
    const TXlsxChartRecord* categories = XlsxChild(ser, u"cat");
    if (!categories) categories = XlsxChild(ser, u"xVal");
    out += "{\"kind\":\"series\"," + head + ",\"index\":" + std::to_string(j + 1) +
           ",\"name\":" + JsonString(XlsxChartSource(XlsxChild(ser, u"tx"), globals)) +
           ",\"values\":" + JsonString(XlsxChartSource(values, globals)) +
           ",\"categories\":" + JsonString(XlsxChartSource(categories, globals)) +
           ",\"points\":" + std::to_string(XlsxChartPoints(values, xls, sheetIndex)) + "}\n";
  }
}

// The XLSX chart part of the active sheet's chart: a chart sheet's own (object 0), or that of the
// chart held by a drawing object (1-based); null for a chart kept as BIFF8 records only.
inline const sarvex::TXlsxChartSpace* XlsxChartOf(sarvex::TXlsFile& xls, int32_t object) {
  using namespace sarvex;
  TSheet* sheet = xls.GetWorkbook().Sheets->Get_Item(xls.Get_ActiveSheet() - 1);
  if (object == 0) {
    const auto* chart = dynamic_cast<const TVevChart*>(sheet);
    return chart ? chart->GetChartSpace() : nullptr;
  }
  const auto* drawing = dynamic_cast<const TDrawing*>(sheet->Drawing.get());
  const RUrObj* obj = drawing ? drawing->FindObj(object - 1, u"") : nullptr;
  const auto* chart = obj ? dynamic_cast<const TVevChart*>(obj->Chart()) : nullptr;
  return chart ? chart->GetXlsxChart() : nullptr;
}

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
      if (const TXlsxChartSpace* space = XlsxChartOf(xls, 0)) XlsxChartLines(sheet - 1, k++, 0, *space, xls, sheet, out);
      else if (const auto chart = xls.GetChart(1, u"")) ChartLines(sheet - 1, k++, 0, *chart, out);
      continue;
    }
    for (int32_t index = 1; index <= xls.Get_ObjectCount(); ++index) {
      if (const TXlsxChartSpace* space = XlsxChartOf(xls, index))
        XlsxChartLines(sheet - 1, k++, index, *space, xls, sheet, out);
      else if (const auto chart = xls.GetChart(index, u""))
        ChartLines(sheet - 1, k++, index, *chart, out);
    }
  }
  if (xls.Get_SheetCount() > 0) xls.Set_ActiveSheet(active);
}

} // namespace morvaine::test
