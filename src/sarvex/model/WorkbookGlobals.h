#pragma once
// The workbook-wide part of a workbook that the cell model reaches: the copy generation of
// drawing objects, the formula tables and the differential formats. The globals section grows
// around these members.
#include <cstdint>
#include <memory>

#include "sarvex/core/IRowColSize.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/model/BaseRecord.h"
#include "sarvex/model/SST.h"

namespace sarvex {

class TReferences;
class TExcelFile;
class TNameRecordList;
class TBoundSheetList;
class TFontRecordList;
class TFormatRecordList;
class TXFRecordList;
class TStyleRecordList;
class TBorderList;
class TPatternList;
class TMiscRecordList;
class TBiff8XFMap;
class TCalcOptions;

// The differential-format list as the copy context needs it; the format store implements it.
class IDxfList {
public:
  virtual ~IDxfList() = default;
  // A copy of the record at index, or null when there is none.
  virtual std::unique_ptr<TBaseRecord> CloneDxf(int32_t index) const = 0;
  // The position of an equal record, or the record appended at the end and its position.
  // A record that was not appended is freed.
  virtual int32_t AddUnique(std::unique_ptr<TBaseRecord> dxf) = 0;
};

class TWorkbookGlobals : public TSarvexObject {
public:
  TWorkbookGlobals();
  ~TWorkbookGlobals() override;
  TWorkbookGlobals(const TWorkbookGlobals&) = delete;
  TWorkbookGlobals& operator=(const TWorkbookGlobals&) = delete;

  // Splits the BIFF8 XF records of a read into style and cell formats; exists only while an XLS
  // file is read.
  void InitBiff8X();
  void DestroyBiff8X();

  TCopiedGen CopiedGen{};
  // Formula tables and differential formats; not owned here.
  TReferences* References = nullptr;
  TNameRecordList* Names = nullptr;
  IDxfList* DXF = nullptr;
  // Style formats come first in the BIFF8 XF table; cell formats follow them.
  int32_t StyleFormatCount = 0;
  // The workbook API object that owns the workbook; not owned.
  TExcelFile* Workbook = nullptr;
  // The shared strings of every sheet's text cells.
  std::unique_ptr<TSST> SST = std::make_unique<TSST>();
  bool Dates1904 = false;
  // The measured width of the default font, for anchor computations.
  TCachedFontWidth FontWidthCache;

  // The sheet directory and the format store.
  std::unique_ptr<TBoundSheetList> BoundSheets;
  std::unique_ptr<TFontRecordList> Fonts;
  std::unique_ptr<TFormatRecordList> Formats;
  std::unique_ptr<TXFRecordList> StyleXF;
  std::unique_ptr<TXFRecordList> CellXF;
  std::unique_ptr<TStyleRecordList> Styles;
  std::unique_ptr<TBorderList> Borders;
  std::unique_ptr<TPatternList> Patterns;
  // Every workbook record that no member claims, written back as read.
  std::unique_ptr<TMiscRecordList> UnknownRecords;
  std::unique_ptr<TBiff8XFMap> XFMap;
  // CALCMODE, CALCCOUNT, REFMODE, ITERATION, DELTA and SAVERECALC, written by every sheet.
  std::unique_ptr<TCalcOptions> CalcOptions;

  bool HasTemplate = false;
  bool Backup = false;
  int32_t HideObj = 0;
  bool PrecisionAsDisplayed = false;
  bool RefreshAll = false;
  bool UsesElfs = false;
  bool InInterfaceBlock = false;
};

} // namespace sarvex
