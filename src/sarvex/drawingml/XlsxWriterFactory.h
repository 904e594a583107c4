#pragma once
// The library's XLSX writer for workbook objects: the package writer, the record writer and the
// drawing writer for the theme, put together. It holds no state, so one object serves every
// workbook.
#include "sarvex/api/XlsxWriterFactory.h"

namespace sarvex {

class TXlsxWriterFactory : public IXlsxWriterFactory {
public:
  void SaveAsXlsx(TXlsFile& file, TWorkbook& workbook, TFileProps& properties, TStream& target, bool macros,
                  bool isTemplate) const override;
  // Form controls, OLE objects, ActiveX controls and web extensions, and any other object
  // the drawing part does not take (comments are the notes' part).
  void AddDrawingsNotWritten(const TWorkbook& workbook, bool strict, std::vector<TMemberUse>& refused,
                             std::vector<TMemberUse>& leftOut) const override;
  // Charts that keep the chart part they were read with.
  bool WritesChart(const TSheet& sheet, int32_t objectIndex) const override;
};

// The one writer a workbook object can be handed (TXlsFile::XlsxWriter).
const IXlsxWriterFactory& BuiltInXlsxWriter();

} // namespace sarvex
