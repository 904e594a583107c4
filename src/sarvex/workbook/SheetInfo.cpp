/*
 * Resolves the sheets a copy works between, steps the copy generation and carries differential
 * formats from one workbook to another. The generation is kept in the source workbook's globals
 * and not in this object, so contexts over the same source share one counter. Without source
 * globals, reading it gives a default value and changing it does nothing.
 */
#include "sarvex/workbook/SheetInfo.h"

#include "sarvex/records/DXFRecord.h"

namespace sarvex {

namespace {
TSheet* SheetAt(std::span<TSheet* const> sheets, int32_t position) {
  if (position < 0 || static_cast<size_t>(position) >= sheets.size()) return nullptr;
  return sheets[static_cast<size_t>(position)];
}
} // namespace

TSheetInfo::TSheetInfo(int32_t insSheet, int32_t sourceFormulaSheet, int32_t destFormulaSheet,
                       TWorkbookGlobals* sourceGlobals, TWorkbookGlobals* destGlobals, TSheet* sourceSheet,
                       TSheet* destSheet, bool option)
    : InsSheet(insSheet), SourceFormulaSheet(sourceFormulaSheet), DestFormulaSheet(destFormulaSheet),
      SourceSheet(sourceSheet), DestSheet(destSheet), SourceGlobals(sourceGlobals), DestGlobals(destGlobals),
      Option(option) {}

TSheetInfo::TSheetInfo(int32_t insSheet, int32_t sourceFormulaSheet, int32_t destFormulaSheet,
                       TWorkbookGlobals* sourceGlobals, TWorkbookGlobals* destGlobals,
                       std::span<TSheet* const> sourceSheets, std::span<TSheet* const> destSheets, bool option)
    : TSheetInfo(insSheet, sourceFormulaSheet, destFormulaSheet, sourceGlobals, destGlobals,
                 SheetAt(sourceSheets, sourceFormulaSheet), SheetAt(destSheets, destFormulaSheet), option) {}

TCopiedGen TSheetInfo::CopiedGen() const { return SourceGlobals ? SourceGlobals->CopiedGen : TCopiedGen{}; }

void TSheetInfo::IncCopiedGen() {
  if (SourceGlobals) TCopiedGen::IncGeneration(SourceGlobals->CopiedGen);
}

// The returned value has to go back to PopCopiedGen, which overwrites the counter with it, so
// nested levels must be popped in reverse order.
TCopiedGen TSheetInfo::PushCopiedGen() {
  if (!SourceGlobals) return {};
  const TCopiedGen saved = SourceGlobals->CopiedGen;
  TCopiedGen::Push(SourceGlobals->CopiedGen);
  return saved;
}

void TSheetInfo::PopCopiedGen(const TCopiedGen& saved) {
  if (SourceGlobals) SourceGlobals->CopiedGen = saved;
}

int32_t TSheetInfo::CopyDXF(int32_t dxfIndex) const {
  // Inside one workbook the index is already right, and a negative index refers to no format, so
  // both come back unchanged.
  if (dxfIndex < 0 || !DiffWorkbook()) return dxfIndex;
  if (!SourceGlobals || !DestGlobals || !SourceGlobals->DXF || !DestGlobals->DXF) return dxfIndex;
  std::unique_ptr<TBaseRecord> copy = SourceGlobals->DXF->CloneDxf(dxfIndex);
  if (!copy) return dxfIndex;
  // The result is a position in the destination's list and can differ from dxfIndex, so the caller
  // must store it in the copied record.
  return DestGlobals->DXF->AddUnique(std::move(copy));
}

} // namespace sarvex
