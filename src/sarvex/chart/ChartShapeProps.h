#pragma once
// Formatting a chart element carries beside its BIFF8 line and area records: the DrawingML shape
// properties of a SHAPEPROPSSTREAM (read on first query, never while loading or saving), the
// Escher option table of GELFRAME chains, and the frame options built from a FRAME's children.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/chart/ChartRecordBase.h"
#include "sarvex/core/ChartValues.h"
#include "sarvex/core/ChartValuesAxes.h"

namespace sarvex {

class TEscherDwgGroupCache;
class TExcelFile;
class TObjectProperties;
class TShapeOptionList;

namespace ChartIds {
inline constexpr int32_t ShapePropsStream = 0x08A4;
inline constexpr int32_t Frame = 0x1032;
inline constexpr int32_t DropBar = 0x103D;
inline constexpr int32_t GelFrame = 0x1066;
} // namespace ChartIds

class TChartShapePropsStreamRecord : public TxChartBaseRecord {
public:
  TChartShapePropsStreamRecord(int32_t id, std::vector<uint8_t> data, std::unique_ptr<TContinueRecord>& continuation);
  TChartShapePropsStreamRecord(int32_t id, std::vector<uint8_t> data);
  ~TChartShapePropsStreamRecord() override;

  // Copies the decoded state too; the copy shares the parsed properties.
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;

  // 1 the element itself, 2 the marker of a series, 0 anything else.
  int32_t ObjectContext() const;
  bool HasAutoFillColors() const;
  bool HasAutoLineColors() const;
  bool HasAutoMarkerShape() const;
  // The shape properties of the XML; null without XML.
  std::shared_ptr<TObjectProperties> ObjProps() const;

  // The stream's line colour, width and dash over the options; nothing without a line.
  void FillLine(TChartLineOptions* options, TExcelFile* workbook) const;
  // The stream's line over the marker's border and its fill over the marker's fill.
  void FillMarker(TChartSeriesMarkerOptions* marker, TExcelFile* workbook) const;

private:
  // Decodes the body once; the record's bytes stay as read.
  void Parse() const;

  mutable bool FParsed = false;
  mutable int32_t FObjectContext = 0;
  mutable bool FHasAutoFillColors = false;
  mutable bool FHasAutoLineColors = false;
  mutable bool FHasAutoMarkerShape = false;
  mutable std::shared_ptr<TObjectProperties> FObjProps;
};

// An Escher option table (a fill effect) stored in one GELFRAME and continued in the GELFRAMEs
// right after it.
class TChartGelFrameRecord : public TChartRecordOf<TChartGelFrameRecord> {
public:
  using TChartRecordOf::TChartRecordOf;

  // The options of the table this record starts. list holds the record, nextIndex is the position
  // after it; drawingContext resolves pictures of the blip store (null: a picture reference is
  // invalid). A table that runs past its last continuation raises message 20.
  std::shared_ptr<TShapeOptionList> ShapeProperties(const TChartBaseRecordList& list, int32_t nextIndex,
                                                    TEscherDwgGroupCache* drawingContext) const;
};

class TChartFrameRecord : public TChartRecordOf<TChartFrameRecord> {
public:
  using TChartRecordOf::TChartRecordOf;

  // The border, area and fill effect of the frame's children.
  IChartFrameOptionsPtr GetFrameOptions(TExcelFile* workbook, TEscherDwgGroupCache* drawingContext = nullptr) const;
  // The same over any children list; null gives empty options.
  static IChartFrameOptionsPtr GetFrameOptions(const TChartBaseRecordList* children, TExcelFile* workbook,
                                               TEscherDwgGroupCache* drawingContext = nullptr);
};

// DROPBAR: the up or down bars of a line or area group, formatted by their children.
class TChartDropBarRecord : public TChartRecordOf<TChartDropBarRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  // The gap between the bars in percent of the bar width.
  int32_t Get_GapWidth() const { return GetWord(0); }
  IChartFrameOptionsPtr GetFrame(TExcelFile* workbook, TEscherDwgGroupCache* drawingContext = nullptr) const;
};

// The loader's record of SHAPEPROPSSTREAM, GELFRAME, FRAME and DROPBAR; null for any other id.
std::unique_ptr<TChartBaseRecord> CreateChartShapePropsRecord(int32_t id, std::vector<uint8_t> data,
                                                              std::unique_ptr<TContinueRecord>& continuation);

} // namespace sarvex
