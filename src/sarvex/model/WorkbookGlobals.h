#pragma once
// The workbook-wide part of a workbook that the cell model reaches: the copy generation of
// drawing objects, the formula tables and the differential formats. The globals section grows
// around these members.
#include <cstdint>
#include <memory>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/model/BaseRecord.h"
#include "sarvex/model/SST.h"

namespace sarvex {

class TReferences;
class TExcelFile;
class TNameRecordList;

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
};

} // namespace sarvex
