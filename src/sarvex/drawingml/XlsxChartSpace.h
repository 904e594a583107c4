#pragma once
// An XLSX chart part ("chartSpace") kept in memory so that it can be written into a new package,
// also after the workbook was edited: its settings and well-known children as typed fields, the
// "chart" element as a record tree (XlsxChartRecords.h), "spPr" and "txPr" as raw XML and the
// extension lists as kept fragments.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/ExcelColor.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/records/FutureStorage.h"

namespace sarvex {

class TChartShapePropsList;
class TDeletedRanges;
class TPageSetup;
class TSheetInfo;
class TXlsxChart;
struct TXlsCellRange;

// "clrMapOvr": the theme colours the chart uses in place of the sheet's colour map.
class TColorMapOvr : public TSarvexObject {
public:
  TColorMapOvr();
  ~TColorMapOvr() override;
  // A copy with its own copy of the kept extension XML.
  virtual std::unique_ptr<TColorMapOvr> MemberwiseClone() const;
  std::unique_ptr<TColorMapOvr> Clone() const { return MemberwiseClone(); }

  TThemeColor Bg1 = TThemeColor::lt1;
  TThemeColor Tx1 = TThemeColor::dk1;
  TThemeColor Bg2 = TThemeColor::lt2;
  TThemeColor Tx2 = TThemeColor::dk2;
  TThemeColor Accent1 = TThemeColor::accent1;
  TThemeColor Accent2 = TThemeColor::accent2;
  TThemeColor Accent3 = TThemeColor::accent3;
  TThemeColor Accent4 = TThemeColor::accent4;
  TThemeColor Accent5 = TThemeColor::accent5;
  TThemeColor Accent6 = TThemeColor::accent6;
  TThemeColor Hlink = TThemeColor::hlink;
  TThemeColor FolHlink = TThemeColor::folHlink;
  // The element's kept children ("extLst"); may be null.
  std::unique_ptr<TFutureStorage> ExtLst;
};

// "pivotSource": the pivot table a pivot chart shows.
class TPivotSource : public TSarvexObject {
public:
  TPivotSource();
  ~TPivotSource() override;
  virtual std::unique_ptr<TPivotSource> MemberwiseClone() const;
  std::unique_ptr<TPivotSource> Clone() const { return MemberwiseClone(); }

  std::u16string Name;
  int32_t FmtId = 0;
  std::unique_ptr<TFutureStorage> ExtLst;
};

// "protection": what a protected sheet keeps users from changing in the chart.
class TChartProtection : public TSarvexObject {
public:
  virtual std::unique_ptr<TChartProtection> MemberwiseClone() const { return std::make_unique<TChartProtection>(*this); }
  std::unique_ptr<TChartProtection> Clone() const { return MemberwiseClone(); }

  bool ChartObject = false;
  bool Data = false;
  bool Formatting = false;
  bool Selection = false;
  bool UserInterface = false;
};

class TXlsxChartSpace : public TXlsxObjectExtension {
public:
  TXlsxChartSpace();
  ~TXlsxChartSpace() override;

  // Every copy owns its parts: a copy for the same workbook and sheet (the parts a chart space
  // refers to have one owner, so none is shared).
  std::unique_ptr<TXlsxObjectExtension> MemberwiseClone() const override;
  // A deep copy for the destination of sheetInfo: formulas made for its workbook, user shapes
  // bound to the destination sheet's drawing.
  std::unique_ptr<TXlsxChartSpace> Clone(TSheetInfo& sheetInfo) const;
  using TXlsxObjectExtension::Clone;

  // Forwarded to Chart; nothing without one.
  void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo);
  void ArrangeCopySheet(TSheetInfo& sheetInfo);
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);
  // False without Chart.
  bool HasExternRefs() const;

  bool Date1904 = false;
  // "lang" val; empty when absent.
  std::u16string Lang;
  bool RoundedCorners = false;
  // "style" val; 2 when absent.
  int32_t Style = 2;
  std::unique_ptr<TColorMapOvr> ClrMapOvr;
  std::unique_ptr<TPivotSource> PivotSource;
  std::unique_ptr<TChartProtection> Protection;
  std::unique_ptr<TXlsxChart> Chart;
  // The whole "spPr" and "txPr" elements as XML text; empty when absent.
  std::u16string SpPr;
  std::u16string TxPr;
  std::unique_ptr<TPageSetup> PrintSettings;
  // The shapes of the chart drawing part that "userShapes" names.
  std::unique_ptr<TChartShapePropsList> UserShapes;
  // "extLst", kept as XML fragments.
  std::unique_ptr<TFutureStorage> ExtLst;

private:
  // The copy without its user shapes; sheetInfo null for the same workbook.
  std::unique_ptr<TXlsxChartSpace> CopyParts(TSheetInfo* sheetInfo) const;
};

} // namespace sarvex
