#pragma once
// The chart records the library models as classes of their own: typed getters over the body as
// read (offsets into the body), the two records normalised on load (LINEFORMAT, CHARTFORMAT) and
// the four that re-home workbook references when copied (FONTX, IFMT, ALRUNS, FBI). Series,
// linked data, texts, legends and frames have their own files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/chart/ChartRecordBase.h"
#include "sarvex/core/ChartValues.h"
#include "sarvex/core/RichString.h"

namespace sarvex {

class TExcelFile;

namespace ChartIds {
inline constexpr int32_t LineFormat = 0x1007;
inline constexpr int32_t MarkerFormat = 0x1009;
inline constexpr int32_t AreaFormat = 0x100A;
inline constexpr int32_t PieFormat = 0x100B;
inline constexpr int32_t AttachedLabel = 0x100C;
inline constexpr int32_t SeriesText = 0x100D;
inline constexpr int32_t ChartFormat = 0x1014;
inline constexpr int32_t Bar = 0x1017;
inline constexpr int32_t Line = 0x1018;
inline constexpr int32_t Pie = 0x1019;
inline constexpr int32_t Area = 0x101A;
inline constexpr int32_t Scatter = 0x101B;
inline constexpr int32_t CrtLine = 0x101C;
inline constexpr int32_t Axis = 0x101D;
inline constexpr int32_t Tick = 0x101E;
inline constexpr int32_t ValueRange = 0x101F;
inline constexpr int32_t CatSerRange = 0x1020;
inline constexpr int32_t AxisLine = 0x1021;
inline constexpr int32_t FontX = 0x1026;
inline constexpr int32_t ObjectLink = 0x1027;
inline constexpr int32_t PlotArea = 0x1035;
inline constexpr int32_t Radar = 0x103E;
inline constexpr int32_t Surface = 0x103F;
inline constexpr int32_t AxisParent = 0x1041;
inline constexpr int32_t ShtProps = 0x1044;
inline constexpr int32_t IFmt = 0x104E;
inline constexpr int32_t Pos = 0x104F;
inline constexpr int32_t ALRuns = 0x1050;
inline constexpr int32_t SerFmt = 0x105D;
inline constexpr int32_t FBI = 0x1060;
inline constexpr int32_t AxcExt = 0x1062;
inline constexpr int32_t PlotGrowth = 0x1064;
inline constexpr int32_t CrtLayout12 = 0x089D;
inline constexpr int32_t CrtMlFrt = 0x089E;
inline constexpr int32_t CrtLayout12A = 0x08A7;
} // namespace ChartIds

// The first record of every chart tree.
class TChartChartRecord : public TChartRecordOf<TChartChartRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
};

// LINEFORMAT. The automatic-colour flag and colour index 77 are made to agree when read.
class TChartLineFormatRecord : public TChartRecordOf<TChartLineFormatRecord> {
public:
  static constexpr int32_t AutomaticColorIndex = 77;
  TChartLineFormatRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation);
  TChartLineFormatRecord(int32_t id, std::vector<uint8_t> data);

  TUIColor Get_LineColor() const { return ColorFromLong(GetCardinal(0)); }
  int32_t Get_LineStyle() const { return GetWord(4); }
  // The width in points: -1 hairline 0.25, 0 single 1, 1 double 2, 2 triple 3; else 1.
  double Get_Weight() const;
  int32_t Get_Flags() const { return GetWord(8); }
  int32_t Get_ColorIndex() const { return GetWord(10); }
  // The colour, style and width of the line.
  std::unique_ptr<TChartLineOptions> GetLineFormat() const;

private:
  void Normalize();
};

class TChartMarkerFormatRecord : public TChartRecordOf<TChartMarkerFormatRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  TUIColor Get_ForeColor() const { return ColorFromLong(GetCardinal(0) & 0xFFFFFF); }
  TUIColor Get_BackColor() const { return ColorFromLong(GetCardinal(4) & 0xFFFFFF); }
  int32_t Get_MarkerType() const { return GetWord(8); }
  int32_t Get_Flags() const { return GetWord(10); }
  int32_t Get_MarkerSize() const { return GetWord(16); }
};

class TChartAreaFormatRecord : public TChartRecordOf<TChartAreaFormatRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  TUIColor Get_ForeColor() const { return ColorFromLong(GetCardinal(0)); }
  TUIColor Get_BackColor() const { return ColorFromLong(GetCardinal(4)); }
  int32_t Get_Pattern() const { return GetWord(8); }
  int32_t Get_Flags() const { return GetWord(10); }
  bool Get_FrameRoundedCorners() const { return (GetByte(10) & 2) != 0; }
};

class TChartPieFormatRecord : public TChartRecordOf<TChartPieFormatRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_PercentSliceDistance() const { return GetWord(0); }
};

class TChartAttachedLabelRecord : public TChartRecordOf<TChartAttachedLabelRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
};

// SERIESTEXT: a reserved word and a short string.
class TChartSeriesTextRecord : public TChartRecordOf<TChartSeriesTextRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  // A record holding text (at most 255 characters are kept, as the short string allows).
  static std::unique_ptr<TChartSeriesTextRecord> CreateFromData(const std::u16string& text);
  // The text; a string running past the body reads as far as the body goes.
  std::u16string Get_Text() const;
};

// CHARTFORMAT. The reserved rectangle and flag bits are cleared when read; the z-order is kept.
class TChartChartFormatRecord : public TChartRecordOf<TChartChartFormatRecord> {
public:
  TChartChartFormatRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation);
  TChartChartFormatRecord(int32_t id, std::vector<uint8_t> data);
  bool Get_ChangeColorsOnEachSeries() const { return (GetWord(16) & 1) != 0; }
  int32_t Get_ZOrder() const { return GetWord(18); }

private:
  void Normalize();
};

// The chart-group records, found by class.
class TChartFormatBaseRecord : public TxChartBaseRecord {
public:
  using TxChartBaseRecord::TxChartBaseRecord;
};

class TChartBarRecord : public TChartRecordOf<TChartBarRecord, TChartFormatBaseRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_BarOverlap() const { return GetInt16(0); }
  int32_t Get_CategoriesOverlap() const { return GetInt16(2); }
  int32_t Get_Flags() const { return GetWord(4); }
};

class TChartLineRecord : public TChartRecordOf<TChartLineRecord, TChartFormatBaseRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_Flags() const { return GetWord(0); }
};

class TChartPieRecord : public TChartRecordOf<TChartPieRecord, TChartFormatBaseRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_FirstSliceAngle() const { return GetWord(0); }
  int32_t Get_DonutRadius() const { return GetWord(2); }
  int32_t Get_Flags() const { return GetWord(4); }
};

class TChartAreaRecord : public TChartRecordOf<TChartAreaRecord, TChartFormatBaseRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_Flags() const { return GetWord(0); }
};

class TChartScatterRecord : public TChartRecordOf<TChartScatterRecord, TChartFormatBaseRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_PercentOfLargestBubble() const { return GetWord(0); }
  int32_t Get_BubbleSize() const { return GetWord(2); }
  int32_t Get_Flags() const { return GetWord(4); }
};

class TChartRadarRecord : public TChartRecordOf<TChartRadarRecord, TChartFormatBaseRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
};

class TChartSurfaceRecord : public TChartRecordOf<TChartSurfaceRecord, TChartFormatBaseRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
};

class TChartChartLineRecord : public TChartRecordOf<TChartChartLineRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  bool Get_HasDropLines() const { return GetWord(0) == 0; }
  bool Get_HasHiLoLines() const { return GetWord(0) == 1; }
  bool Get_HasSeriesLines() const { return GetWord(0) == 2; }
};

class TChartAxisRecord : public TChartRecordOf<TChartAxisRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_AxisType() const { return GetWord(0); }
};

class TChartTickRecord : public TChartRecordOf<TChartTickRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_MajorType() const { return GetByte(0); }
  int32_t Get_MinorType() const { return GetByte(1); }
  int32_t Get_LabelPosition() const { return GetByte(2); }
  int32_t Get_BackgroundMode() const { return GetByte(3); }
  TUIColor Get_LabelColor() const { return ColorFromLong(GetCardinal(4)); }
  int32_t Get_Rotation() const { return GetWord(28); }
};

class TChartValueRangeRecord : public TChartRecordOf<TChartValueRangeRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  double Get_Min() const { return GetDouble(0); }
  double Get_Max() const { return GetDouble(8); }
  double Get_Major() const { return GetDouble(16); }
  double Get_Minor() const { return GetDouble(24); }
  double Get_CrossValue() const { return GetDouble(32); }
  int32_t Get_AxisOptions() const { return GetWord(40); }

private:
  double GetDouble(int32_t pos) const;
};

class TChartCatSerRangeRecord : public TChartRecordOf<TChartCatSerRangeRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_CatCross() const { return GetWord(0); }
  int32_t Get_LabelFrequency() const { return GetWord(2); }
  int32_t Get_TickFrequency() const { return GetWord(4); }
  int32_t Get_Flags() const { return GetWord(6); }
};

// AXISLINE: which axis line the following LINEFORMAT describes.
class TChartAxisLineFormatRecord : public TChartRecordOf<TChartAxisLineFormatRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_AxisType() const { return GetWord(0); }
};

// FONTX: a workbook font index, re-homed when copied.
class TChartFontXRecord : public TChartRecordOf<TChartFontXRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_FontIndex() const { return GetWord(0); }
  // The workbook font at the index (font 0 for an index past the fonts) at scale 1; fontScale is
  // not used.
  TVevChartFont GetFont(TExcelFile* workbook, double fontScale) const;
  std::unique_ptr<TChartBaseRecord> CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const override;
};

class TChartObjectLinkRecord : public TChartRecordOf<TChartObjectLinkRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_LinkType() const { return GetWord(0); }
  int32_t Get_SeriesIndex() const { return GetWord(2); }
  void Set_SeriesIndex(int32_t value) { SetWord(2, value); }
  int32_t Get_DataPointIndex() const { return GetInt16(4); }
};

class TChartPlotAreaRecord : public TChartRecordOf<TChartPlotAreaRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
};

class TChartAxisParentRecord : public TChartRecordOf<TChartAxisParentRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  // 0 primary, 1 secondary axis group.
  int32_t Get_Index() const { return GetWord(0); }
  struct TRect {
    double X, Y, Width, Height;
  };
  TRect Get_Rect() const;
};

class TChartShtPropsRecord : public TChartRecordOf<TChartShtPropsRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  bool Get_ShowDataInEmptyRowsAndCols() const { return (GetByte(0) & 0x02) == 0; }
  bool Get_AutoScalePlotArea() const { return (GetByte(0) & 0x10) == 0; }
  int32_t Get_PlotEmptyCells() const { return GetByte(2); }
};

// IFMT: a number-format index, re-homed when copied to another workbook.
class TChartIFmtRecord : public TChartRecordOf<TChartIFmtRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_FormatIndex() const { return GetWord(0); }
  std::unique_ptr<TChartBaseRecord> CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const override;
};

class TChartPosRecord : public TChartRecordOf<TChartPosRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_TopLeftMode() const { return GetWord(0); }
  int32_t Get_BottomRightMode() const { return GetWord(2); }
  int32_t Get_X1() const { return GetInt16(4); }
  int32_t Get_Y1() const { return GetInt16(8); }
  int32_t Get_X2() const { return GetInt16(12); }
  int32_t Get_Y2() const { return GetInt16(16); }
};

// ALRUNS: formatting runs of a text (first character, font index), fonts re-homed when copied.
class TChartALRunsRecord : public TChartRecordOf<TChartALRunsRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  static constexpr int32_t FirstRunOffset = 2;
  static constexpr int32_t RunSize = 4;
  // The stored run count; a count larger than the body holds raises ErrExcelInvalid.
  int32_t Get_RunCount() const;
  // The runs with the workbook's fonts; empty for a count of 0.
  std::vector<TRTFRun> Runs(TExcelFile& workbook) const;
  std::unique_ptr<TChartBaseRecord> CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const override;
};

class TChartSerFmtRecord : public TChartRecordOf<TChartSerFmtRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_Flags() const { return GetWord(0); }
};

// FBI: the font basis of a chart, bound to the workbook whose font its index names; a copy adds
// that font to the destination as a font of its own.
class TChartFBIRecord : public TChartRecordOf<TChartFBIRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_FontId() const { return GetWord(8); }
  void Set_FontId(int32_t value) { SetWord(8, value); }
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  // Raises the internal error when the record is bound to no workbook.
  std::unique_ptr<TChartBaseRecord> CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const override;

  // Not owned.
  TWorkbookGlobals* Globals = nullptr;
};

class TChartAxcExtRecord : public TChartRecordOf<TChartAxcExtRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_Min() const { return GetWord(0); }
  int32_t Get_Max() const { return GetWord(2); }
  int32_t Get_MajorValue() const { return GetWord(4); }
  int32_t Get_MajorUnits() const { return GetWord(6); }
  int32_t Get_MinorValue() const { return GetWord(8); }
  int32_t Get_MinorUnits() const { return GetWord(10); }
  int32_t Get_BaseUnits() const { return GetWord(12); }
  int32_t Get_AxisOptions() const { return GetWord(16); }
};

// PLOTGROWTH: scalings in 16.16 fixed point, returned raw.
class TChartPlotGrowthRecord : public TChartRecordOf<TChartPlotGrowthRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int64_t Get_XScaling() const { return GetCardinal(0); }
  int64_t Get_YScaling() const { return GetCardinal(4); }
};

} // namespace sarvex
