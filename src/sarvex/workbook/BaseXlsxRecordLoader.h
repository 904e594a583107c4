#pragma once
// The XLSX workbook loader as the layers below it see it: the readers that the theme record,
// kept shape packages, charts and the built-in table styles call back into, and the factory
// that makes a loader over a part reader without those layers depending on the loader itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/workbook/MemberGuard.h"

namespace sarvex {

class TOpenXmlReader;
class TThemeRecord;
class TPageSetup;
class TDXFRecordList;
class TXlsxTableStyleRecordList;
class TObjectProperties;
class TPendingStructRefList;
class TSheet;
class TSheetList;
class TVirtualReader;
class TWorkbookGlobals;

class TBaseXlsxRecordLoader : public TSarvexObject {
public:
  // The shape or picture XML of the first anchor of the small package the reader opened, into
  // props (the object is not placed). False, props untouched, when it holds none.
  virtual bool ReadShapeXml(TObjectProperties& props) = 0;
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

  // ---- the steps of a workbook load, in the order the workbook model calls them
  // The workbook part: globals, sheets and names (formulas kept as text, one per name added),
  // external-link relationship ids in document order; hasMacros from the part's content type.
  virtual void ReadWorkbook(TWorkbookGlobals& globals, std::vector<std::u16string>& externalLinkIds,
                            bool& hasMacros, std::vector<std::u16string>& nameFormulas) = 0;
  // Document properties, custom XML and the other package parts kept for writing back.
  virtual void ReadWorkbookParts(TWorkbookGlobals& globals) = 0;
  // One external-link part, by the workbook's relationship id, as the next external book.
  virtual void ReadExternalLink(TWorkbookGlobals& globals, const std::u16string& relationshipId) = 0;
  // The formulas of the names added by ReadWorkbook, parsed now that every sheet, name and
  // external book is known.
  virtual void LoadNameDefinitions(TWorkbookGlobals& globals, const std::vector<std::u16string>& nameFormulas) = 0;
  virtual void ReadStyles(TWorkbookGlobals& globals) = 0;
  virtual void ReadConnections(TWorkbookGlobals& globals) = 0;
  virtual void ReadSST() = 0;
  // Before each sheet in virtual mode.
  virtual void SwitchSheets() = 0;
  // One sheet part, by the workbook's relationship id, appended to the sheet list.
  virtual void ReadSheet(const std::u16string& relationshipId, TSheetList& sheets, TWorkbookGlobals& globals) = 0;
  virtual void ReadMacros() = 0;

  // Cells go to this reader's events instead of the sheets; not owned, may be null.
  TVirtualReader* VirtualReader = nullptr;
  // What the load met but did not read; every save of the workbook refuses naming it.
  std::vector<TMemberUse> UnreadMembers;
};

class TBaseXlsxRecordLoaderFactory : public TSarvexObject {
public:
  // A loader over the reader, which must outlive it.
  virtual std::unique_ptr<TBaseXlsxRecordLoader> CreateClass(TOpenXmlReader& reader) = 0;
};

} // namespace sarvex
