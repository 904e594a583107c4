#pragma once
// The XLSX workbook loader as the layers below it see it: the readers that the theme record,
// kept shape packages, charts and the built-in table styles call back into, and the factory
// that makes a loader over a part reader without those layers depending on the loader itself.
#include <cstdint>
#include <memory>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TOpenXmlReader;
class TThemeRecord;
class TPageSetup;
class TDXFRecordList;
class TXlsxTableStyleRecordList;
class TPendingStructRefList;

class TBaseXlsxRecordLoader : public TSarvexObject {
public:
  // The theme part the reader has selected, into the record.
  virtual void ReadTheme(TThemeRecord& theme) = 0;
  // The current "printSettings" element of a chart.
  virtual std::unique_ptr<TPageSetup> ReadChartPrintSettings() = 0;
  // Each "dxf" child of the current element, appended.
  virtual void ReadDxfs(TDXFRecordList& list) = 0;
  // The current "tableStyles" element; dxfOffset shifts the differential-format indexes.
  virtual void ReadTableStyles(TXlsxTableStyleRecordList& list, int32_t dxfOffset) = 0;
  // Structured references met in formulas before their tables are known.
  virtual TPendingStructRefList* GetStructRefs() = 0;
};

class TBaseXlsxRecordLoaderFactory : public TSarvexObject {
public:
  // A loader over the reader, which must outlive it.
  virtual std::unique_ptr<TBaseXlsxRecordLoader> CreateClass(TOpenXmlReader& reader) = 0;
};

} // namespace sarvex
