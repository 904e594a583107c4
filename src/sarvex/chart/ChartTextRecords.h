#pragma once
// Texts of a BIFF8 chart (titles, axis titles, data labels), the legend with its per-series
// entries, and the records that qualify texts, read into the chart API's values on request.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/chart/ChartRecordBase.h"
#include "sarvex/core/ChartValues.h"
#include "sarvex/core/ChartValuesAxes.h"

namespace sarvex {

class ICellList;
class TChartPosRecord;
class TCrtLayout12Record;
class TExcelFile;
struct TChartValueSource;

namespace ChartIds {
inline constexpr int32_t DataLabExtContents = 0x086B;
inline constexpr int32_t Legend = 0x1015;
inline constexpr int32_t DefaultText = 0x1024;
inline constexpr int32_t Text = 0x1025;
inline constexpr int32_t LegendException = 0x1043;
} // namespace ChartIds

// TEXT: alignment, colour, place and label flags of one text; its children hold its position,
// font, frame, link and runs.
class TChartTextRecord : public TChartRecordOf<TChartTextRecord> {
public:
  using TChartRecordOf::TChartRecordOf;

  // The text options of the body and of its POS child.
  std::unique_ptr<TChartTextOptions> GetTextBaseOptions() const;
  // The base options with the font of the last FONTX child.
  std::unique_ptr<TChartTextOptions> GetTextOptions(TExcelFile* workbook, double fontScale) const;
  // Gives the label new label options read from the label flags.
  void AddLabelOptions(TDataLabel& label) const;
  // The text as a data label. cellList gives the formula text of a linked label and, through its
  // globals, number formats; definitions and values are read only when asked for. sheet (1-based)
  // and source are where linked values are read.
  IDataLabelPtr GetDataLabel(TExcelFile* workbook, const ICellList* cellList, int32_t sheet, bool wantDefinitions,
                             bool wantValues, double fontScale, const TChartValueSource& source) const;
  // The series of the last OBJECTLINK child; -1 without one.
  int32_t SeriesIndex() const;
};

// LEGEND: place, size and docking of the legend; children POS, TEXT, FRAME, CRTLAYOUT12.
class TChartLegendRecord : public TChartRecordOf<TChartLegendRecord> {
public:
  using TChartRecordOf::TChartRecordOf;

  // The last POS and CRTLAYOUT12 children, or null. Looked up in the record's own children on
  // every call, so that a copy never refers to the records of the tree it was copied from.
  TChartPosRecord* EnsurePos() const;
  TCrtLayout12Record* EnsureLayout12() const;

  int64_t Get_xPos() const;
  int64_t Get_yPos() const;
  int64_t Get_xSize() const;
  int64_t Get_ySize() const;
  // x2 and y2 of the POS child; 0 without one.
  double Get_xSizeInPoints() const;
  double Get_ySizeInPoints() const;
  // The docking of the CRTLAYOUT12 child when there is one, else of the body.
  int32_t Get_LegendType() const;
  bool Get_CanOverlap() const;
};

// LEGENDEXCEPTION: one series' legend entry, deleted or with a text format of its own.
class TChartLegendXnRecord : public TChartRecordOf<TChartLegendXnRecord> {
public:
  using TChartRecordOf::TChartRecordOf;

  int32_t Get_SeriesId() const;
  bool Get_EntryDeleted() const;
  bool Get_EntryFormatted() const;
  std::unique_ptr<TLegendEntryOptions> GetLegendOptions(TExcelFile* workbook, double fontScale) const;
};

// DEFAULTTEXT: which default text the TEXT after it describes.
class TChartDefaultTextRecord : public TChartRecordOf<TChartDefaultTextRecord> {
public:
  using TChartRecordOf::TChartRecordOf;

  int32_t Get_AppliesTo() const;
};

// DATALABEXTCONTENTS: the parts a data label shows and their separator.
class TChartDataLabExtContentsRecord : public TChartRecordOf<TChartDataLabExtContentsRecord> {
public:
  using TChartRecordOf::TChartRecordOf;

  // All false on a body of 12 bytes or less.
  bool Get_ShowSeriesName() const;
  bool Get_ShowCategories() const;
  bool Get_ShowValues() const;
  bool Get_ShowPercents() const;
  bool Get_ShowBubbles() const;
  // Empty on a body of 16 bytes or less.
  std::u16string Get_Separator() const;
};

// The loader's record of TEXT, LEGEND, LEGENDEXCEPTION, DEFAULTTEXT and DATALABEXTCONTENTS; null
// for any other id.
std::unique_ptr<TChartBaseRecord> CreateChartTextRecord(int32_t id, std::vector<uint8_t> data,
                                                        std::unique_ptr<TContinueRecord>& continuation);

} // namespace sarvex
