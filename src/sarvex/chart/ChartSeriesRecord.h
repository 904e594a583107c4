#pragma once
// A chart series (SERIES) with its block: linked data, formats per point, legend entries and the
// chart group it is drawn in. Trend lines and error bars are series of their own whose block names
// a parent series (SERPARENT); after loading they hang under that parent as related series.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/chart/ChartRecordBase.h"

namespace sarvex {

class IFormulaCellList;
class TChartErrorBars;
class TChartPlotArea;
class TChartSeries;
class TChartSeriesOptions;
class TExcelFile;
struct TChartCachedData;
struct TChartLinkedValues;

// DATAFORMAT: the format of one point of a series, or of all its points.
class TChartDataFormatRecord : public TChartRecordOf<TChartDataFormatRecord> {
public:
  static constexpr int32_t Id_DATAFORMAT = 0x1006;
  using TChartRecordOf::TChartRecordOf;
  // -1 for the whole series.
  int32_t Get_PointNumber() const;
  int32_t Get_SeriesIndex() const { return GetWord(2); }
  void Set_SeriesIndex(int32_t value) { SetWord(2, value); }
  int32_t Get_SeriesNumber() const { return GetWord(4); }
};

// SERPARENT: the 1-based index of the series a trend line or an error bar belongs to.
class TChartSerParentRecord : public TChartRecordOf<TChartSerParentRecord> {
public:
  static constexpr int32_t Id_SERPARENT = 0x104A;
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_ParentSeries() const { return GetWord(0); }
  void Set_ParentSeries(int32_t value) { SetWord(0, value); }
};

// SERAUXERRBAR: one side of the error bars of a series.
class TChartSerAuxErrBarRecord : public TChartRecordOf<TChartSerAuxErrBarRecord> {
public:
  static constexpr int32_t Id_SERAUXERRBAR = 0x105B;
  using TChartRecordOf::TChartRecordOf;
  // 1 for bars along X, 0 along Y.
  int32_t Get_Direction() const;
  // 2 the plus side, 3 the minus side, 0 other.
  int32_t Get_BarType() const;
  int32_t Get_ErrorType() const;
  bool Get_IsTShaped() const;
  double Get_NumValue() const;
};

class TChartSeriesRecord : public TxChartBaseRecord {
public:
  static constexpr int32_t Id_SERIES = 0x1003;
  static constexpr int32_t Id_SERTOCRT = 0x1045;
  using TxChartBaseRecord::TxChartBaseRecord;

  // A new series block (BEGIN, name, values and categories links, the series' DATAFORMAT with
  // BEGIN and END, SERTOCRT for chart groups 1 to 0xFFFE, END) from the description's definitions,
  // its data types and counts from the values they give on the chart's 1-based sheet.
  static std::unique_ptr<TChartSeriesRecord> CreateFromData(TExcelFile* workbook, const TChartSeries& series,
                                                            int32_t sheet, TChartCache* cache);
  // The series' name, values and categories links and chart group set from the description; links
  // the block lacks are added before its END; data types and counts as in a new series.
  void SetDefinition(TExcelFile* workbook, const TChartSeries& series, int32_t sheet, TChartCache* cache);
  // The series as the chart API sees it: definitions, values (with number formats), point formats,
  // legend entries and the error bars of its related series. cached: the chart's SIINDEX values,
  // used for formulas that are not references of this workbook (null: none).
  std::shared_ptr<TChartSeries> GetValuesAndDefinition(TExcelFile* workbook, const IFormulaCellList* cellList,
                                                       int32_t sheet, bool getDefinitions, bool getValues,
                                                       bool getOptions, double fontScale,
                                                       const TChartCachedData* cached) const;
  // The formats a DATAFORMAT gives its point or series; null for null.
  static std::unique_ptr<TChartSeriesOptions> GetSeriesOptions(TExcelFile* workbook,
                                                               const TChartDataFormatRecord* record);
  // The plot area of a chart record: the FRAME right after its PLOTAREA child; null when there is
  // no PLOTAREA, it is the last child or no FRAME follows it.
  static std::unique_ptr<TChartPlotArea> GetPlotArea(TExcelFile* workbook, const TChartBaseRecord* record);
  // Adds to series the error bars of the related series, in their order.
  void LoadRelated(TExcelFile* workbook, const IFormulaCellList* cellList, int32_t sheet, TChartSeries& series,
                   const TChartCachedData* cached) const;
  // The bar kind of existing bars (null: none) combined with a SERAUXERRBAR: plus and minus make both.
  static int32_t CalcBarType(const TChartErrorBars* existing, const TChartSerAuxErrBarRecord& record);

  // The 0-based index of the parent series (the last SERPARENT child), -1 without one.
  int32_t ParentSeries() const;
  // A trend-line or error-bar series of this one (not owned).
  void AddRelated(TChartSeriesRecord* series) { Related.push_back(series); }
  // The DATAFORMAT of the whole series (the last one with point -1), or null.
  TChartDataFormatRecord* SeriesFormat() const;

  void Set_XDataType(int32_t value) { SetWord(0, value); }
  void Set_YDataType(int32_t value) { SetWord(2, value); }
  void Set_XDataCount(int32_t value) { SetWord(4, value); }
  void Set_YDataCount(int32_t value) { SetWord(6, value); }
  void Set_BubbleSize(int32_t value) { SetWord(8, value); }

  // A clone shares the related series; a copy starts with none.
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  std::unique_ptr<TChartBaseRecord> CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const override;

  // Trend lines and error bars of this series, in file order.
  std::vector<TChartSeriesRecord*> Related;

private:
  // X data type numeric when every category is a number, else text; the counts of both; bubble
  // data type 1.
  void SetDataTypes(const TChartLinkedValues& categories, const TChartLinkedValues& values);
};

// The loader's record of a series-block id (SERIES, DATAFORMAT, SERPARENT, SERAUXERRBAR); null
// for any other id.
std::unique_ptr<TChartBaseRecord> CreateChartSeriesRecord(int32_t id, std::vector<uint8_t> data,
                                                          std::unique_ptr<TContinueRecord>& continuation);

} // namespace sarvex
