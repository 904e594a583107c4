#pragma once
// Writes one kept XLSX chart ("chartSpace") as the XML of a chart part: its settings and
// well-known children in the package's order, whatever order they were read in, the "chart"
// element with formulas printed again and data caches computed again, and the relationship to the
// chart's user-shapes part.
#include <cstdint>
#include <string>

#include "sarvex/xlsx/OpenXmlWriter.h"

namespace sarvex {

class IFormulaGlobals;
class TSheet;
class TXlsxChartSpace;
class TXlsxDrawingWriter;
class TXlsxRecordWriter;

// The sheet whose drawing refers to a chart, and its number (the number of its drawing part, and
// the 1-based sheet the chart's values are computed for).
struct TSheetAndId {
  TSheet* Sheet = nullptr;
  int32_t Id = 0;
  static TSheetAndId Create(TSheet* sheet, int32_t id) { return TSheetAndId{sheet, id}; }
};

class TXlsxChartWriter {
public:
  // recordWriter writes the print settings (null: an empty "printSettings"); drawingWriter the
  // pictures and hyperlinks inside the chart (null: a chart holding one fails); formulaContext
  // prints the formulas and reaches the cells of the workbook.
  static TXlsxChartWriter Create(TOpenXmlWriter& writer, TXlsxRecordWriter* recordWriter,
                                 TXlsxDrawingWriter* drawingWriter, const IFormulaGlobals* formulaContext,
                                 const TSheetAndId& sheetAndId);

  // The whole part, in the part the writer stands in; chartNumber names the user-shapes part.
  void WriteChartPart(const TXlsxChartSpace& chartSpace, int32_t chartNumber);
  void WriteChartSpace(const TXlsxChartSpace& chartSpace, int32_t chartNumber);

  void WriteDate1904(const TXlsxChartSpace& chartSpace);
  void WriteLang(const TXlsxChartSpace& chartSpace);
  void WriteRoundedCorners(const TXlsxChartSpace& chartSpace);
  void WriteStyle(const TXlsxChartSpace& chartSpace);
  void WriteClrMapOvr(const TXlsxChartSpace& chartSpace);
  void WritePivotSource(const TXlsxChartSpace& chartSpace);
  void WriteProtection(const TXlsxChartSpace& chartSpace);
  void WriteChart(const TXlsxChartSpace& chartSpace);
  void WriteSpPr(const TXlsxChartSpace& chartSpace);
  void WriteTxPr(const TXlsxChartSpace& chartSpace);
  void WritePrintSettings(const TXlsxChartSpace& chartSpace);
  void WriteUserShapes(const TXlsxChartSpace& chartSpace, int32_t chartNumber);
  void WriteExtLst(const TXlsxChartSpace& chartSpace);

  // Whether the chart has a user-shapes part to write.
  static bool HasUserShapes(const TXlsxChartSpace& chartSpace);

  TOpenXmlWriter* Writer = nullptr;
  const TOpenXmlNamespaces* Namespaces = nullptr;
  TXlsxRecordWriter* RecordWriter = nullptr;
  TXlsxDrawingWriter* DrawingWriter = nullptr;
  const IFormulaGlobals* FormulaContext = nullptr;
  TSheetAndId SheetAndId;

private:
  // An element of the chart namespace with prefix "c"; deferred ones are left out when they get
  // no attribute and no child.
  void StartElement(std::u16string_view localName, bool deferred);
  void WriteVal(std::u16string_view localName, std::u16string_view value, bool deferred);
};

} // namespace sarvex
