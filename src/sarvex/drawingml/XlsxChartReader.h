#pragma once
// Reads one chart part of an XLSX package ("chartSpace") into a TXlsxChartSpace: its settings and
// well-known children as typed fields, the "chart" element as a record tree whose formulas are
// parsed for the sheet that holds the chart, and the shapes of its chart drawing.
#include <cstdint>
#include <string_view>

namespace sarvex {

class TChartShapePropsList;
class TExcelFile;
class TOpenXmlNamespaces;
class TOpenXmlReader;
class TSheet;
class TXlsxChartSpace;
class TXlsxRecordLoader;

// Reads the chart drawing part (user shapes) that a chart part names; the drawing part reader
// implements it, so that the chart reader needs nothing else of it.
class IChartDrawingReader {
public:
  virtual void ReadChartDrawing(std::u16string_view relationshipId, TChartShapePropsList& userShapes) = 0;

protected:
  ~IChartDrawingReader() = default;
};

struct TXlsxChartReader {
  // recordLoader (print settings, structured references) and drawingLoader (user shapes) may be
  // null: the chart then keeps neither, and its structured references are not collected.
  TXlsxChartReader(TOpenXmlReader& xmlReader, TExcelFile* workbook, TXlsxRecordLoader* recordLoader,
                   IChartDrawingReader* drawingLoader, TSheet* sheet, int32_t sheetIndex);

  // Reads the part that the relationship id of the current part names into chartSpace, and
  // returns to the current part. A part named but missing raises error 86 (or, where the
  // workbook tolerates missing parts, leaves chartSpace without a chart).
  void ReadChart(std::u16string_view relationshipId, TXlsxChartSpace& chartSpace);
  // The reader stands on "chartSpace" and ends after it.
  void ReadChartSpace(TXlsxChartSpace& chartSpace);

  // One reader per child; each stands on its element and ends after it.
  void ReadDate1904(TXlsxChartSpace& chartSpace);
  void ReadLang(TXlsxChartSpace& chartSpace);
  void ReadRoundedCorners(TXlsxChartSpace& chartSpace);
  void ReadStyle(TXlsxChartSpace& chartSpace);
  void ReadClrMapOvr(TXlsxChartSpace& chartSpace);
  void ReadPivotSource(TXlsxChartSpace& chartSpace);
  void ReadProtection(TXlsxChartSpace& chartSpace);
  // The "chart" element, into a new TXlsxChart.
  void ReadChartElement(TXlsxChartSpace& chartSpace);
  void ReadSpPr(TXlsxChartSpace& chartSpace);
  void ReadTxPr(TXlsxChartSpace& chartSpace);
  void ReadExternalData(TXlsxChartSpace& chartSpace);
  void ReadPrintSettings(TXlsxChartSpace& chartSpace);
  void ReadUserShapes(TXlsxChartSpace& chartSpace);
  void ReadExtLst(TXlsxChartSpace& chartSpace);

  TExcelFile* Workbook;
  TOpenXmlReader& XmlReader;
  TXlsxRecordLoader* RecordLoader;
  IChartDrawingReader* DrawingLoader;
  const TOpenXmlNamespaces& Namespaces;
  TSheet* Sheet;
  // The 1-based sheet that holds the chart: the sheet its formulas are parsed for.
  int32_t SheetIndex;
};

} // namespace sarvex
