#pragma once
// The context that every operation moving, copying, inserting or deleting cells, sheets or names
// carries: the sheet being changed, the sheets and workbooks formulas come from and go to, and
// the copy generation of drawing objects.
#include <cstdint>
#include <span>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

class TSheet;

class TSheetInfo : public TCoreSheetInfo {
public:
  TSheetInfo(int32_t insSheet, int32_t sourceFormulaSheet, int32_t destFormulaSheet, TWorkbookGlobals* sourceGlobals,
             TWorkbookGlobals* destGlobals, TSheet* sourceSheet, TSheet* destSheet, bool option);
  // The sheets are looked up in the two lists at the formula sheet positions; a missing list or
  // a position outside it leaves that sheet null.
  TSheetInfo(int32_t insSheet, int32_t sourceFormulaSheet, int32_t destFormulaSheet, TWorkbookGlobals* sourceGlobals,
             TWorkbookGlobals* destGlobals, std::span<TSheet* const> sourceSheets, std::span<TSheet* const> destSheets,
             bool option);

  TCopiedGen CopiedGen() const override;
  int32_t GetInsSheet() const override { return InsSheet; }
  int32_t GetSourceFormulaSheet() const override { return SourceFormulaSheet; }

  void IncCopiedGen();
  // Saves the counter, starting a new level, and returns the saved value.
  TCopiedGen PushCopiedGen();
  void PopCopiedGen(const TCopiedGen& saved);

  bool DiffWorkbook() const { return SourceGlobals != DestGlobals; }
  TReferences* Get_SourceReferences() const { return SourceGlobals ? SourceGlobals->References.get() : nullptr; }
  TReferences* Get_DestReferences() const { return DestGlobals ? DestGlobals->References.get() : nullptr; }
  TNameRecordList* Get_SourceNames() const { return SourceGlobals ? SourceGlobals->Names.get() : nullptr; }
  TNameRecordList* Get_DestNames() const { return DestGlobals ? DestGlobals->Names.get() : Get_SourceNames(); }

  // The index in the destination workbook of a differential format of the source workbook.
  int32_t CopyDXF(int32_t dxfIndex) const;

  int32_t InsSheet;
  int32_t SourceFormulaSheet;
  int32_t DestFormulaSheet;
  TSheet* SourceSheet;
  TSheet* DestSheet;
  TWorkbookGlobals* SourceGlobals;
  TWorkbookGlobals* DestGlobals;
  bool Option;
  // Set by the workbook for some operations; not owned.
  TSarvexObject* ExtraContext = nullptr;
};

} // namespace sarvex
