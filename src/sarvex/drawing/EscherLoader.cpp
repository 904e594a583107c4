// The record factory and the whole-tree plan, which know every record class.
#include <memory>

#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherRecord.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/EscherSolver.h"
#include "sarvex/drawing/EscherXlsxShapeRecord.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

namespace {

// Builds one record through the constructor form that these classes share, taking both caches from
// the context. The parent is only passed on as a pointer here; adding the record to it is left to
// CreateRecord.
template <class T>
std::unique_ptr<TEscherRecord> Make(const TEscherRecordHeader& header, TEscherContainerRecord& parent,
                                    const TEscherLoadContext& context) {
  return std::make_unique<T>(header, context.DwgGroupCache, context.DwgCache, &parent);
}

} // namespace

// The container test on header.Pre comes before the id, so one id can give two classes: 0xF00B
// marked as a container becomes a plain TEscherContainerRecord, not a TEscherOPTRecord. The
// parent's list takes ownership, and the reference returned is to the record held there.
TEscherRecord& TEscherLoader::CreateRecord(const TEscherRecordHeader& header, TEscherContainerRecord& parent,
                                           const TEscherLoadContext& context) {
  std::unique_ptr<TEscherRecord> rec;
  if (IsContainer(header.Pre)) {
    switch (header.Id) {
    case 0xF001: rec = Make<TEscherBStoreRecord>(header, parent, context); break;
    case 0xF003: rec = Make<TEscherSpgrContainerRecord>(header, parent, context); break;
    case 0xF004: rec = Make<TEscherSpContainerRecord>(header, parent, context); break;
    case 0xF005: rec = Make<TEscherSolverContainerRecord>(header, parent, context); break;
    // A container id with no class of its own still gets a record that can hold children, so the
    // records below it have a parent to be added to.
    default: rec = Make<TEscherContainerRecord>(header, parent, context); break;
    }
  } else {
    switch (header.Id) {
    case 0xF006: rec = Make<TEscherDggRecord>(header, parent, context); break;
    case 0xF007: rec = Make<TEscherBSERecord>(header, parent, context); break;
    case 0xF008: rec = Make<TEscherDgRecord>(header, parent, context); break;
    case 0xF009: rec = Make<TEscherSpgrRecord>(header, parent, context); break;
    case 0xF00A: rec = Make<TEscherSpRecord>(header, parent, context); break;
    case 0xF00B: rec = Make<TEscherOPTRecord>(header, parent, context); break;
    case 0xF012: rec = Make<TEscherConnectorRuleRecord>(header, parent, context); break;
    case 0xF013: rec = Make<TEscherAlignRuleRecord>(header, parent, context); break;
    case 0xF014:
    case 0xF017: rec = Make<TEscherShapeRuleRecord>(header, parent, context); break;
    case 0xF11E: rec = Make<TEscherSplitMenuRecord>(header, parent, context); break;
    case 0xF122: rec = Make<TEscherXlsxShapeRecord>(header, parent, context); break;
    case 0xF010:
      // The id alone does not settle the class here; the context tells a header image from other
      // drawings. The image anchor also takes OnChartSheet, which Make does not pass, so it is
      // built directly.
      if (context.IsHeaderImage)
        rec = Make<TEscherHeaderAnchorRecord>(header, parent, context);
      else
        rec = std::make_unique<TEscherImageAnchorRecord>(header, context.DwgGroupCache, context.DwgCache, &parent,
                                                         context.OnChartSheet);
      break;
    case 0xF00D: rec = Make<TEscherClientTextBoxRecord>(header, parent, context); break;
    case 0xF00F: rec = Make<TEscherChildAnchorRecord>(header, parent, context); break;
    case 0xF011: rec = Make<TEscherClientDataRecord>(header, parent, context); break;
    // The rest keep their bytes as read.
    default: rec = Make<TEscherDataRecord>(header, parent, context); break;
    }
  }
  // Taken before the move, because rec is null afterwards.
  TEscherRecord& added = *rec;
  parent.ContainedRecords->Add(std::move(rec));
  return added;
}

// Runs the same plan as SaveToStream but with no break list, so only the size comes out. The count
// starts at prefixLength, which makes the prefix part of the total. The result fits a later write
// only if that write uses the same record id, prefix length and continue id.
int64_t TEscherTree::TotalSize(const TEscherContainerRecord& root, TExcelFile* context, int32_t recordId,
                               int32_t prefixLength, int32_t continueId) {
  int32_t nextPos = 0;
  int64_t realSize = prefixLength;
  int32_t nextDwg = recordId;
  root.SplitRecords(context, nextPos, realSize, nextDwg, nullptr, continueId, prefixLength);
  return realSize;
}

void TEscherTree::SaveToStream(const TEscherContainerRecord& root, IDataStream& dataStream, TSaveData& saveData,
                               int32_t recordId, const std::vector<uint8_t>& prefix, int32_t continueId) {
  // The stream need not start at 0: with a start of 1000 and a realSize of 508, the check at the
  // end expects position 1508.
  const int64_t start = dataStream.Position();
  TBreakList breakList(prefix, start);
  const int32_t prefixLength = static_cast<int32_t>(prefix.size());
  int32_t nextPos = 0;
  int64_t realSize = prefixLength;
  int32_t nextDwg = recordId;
  root.SplitRecords(saveData.Workbook, nextPos, realSize, nextDwg, &breakList, continueId, prefixLength);
  // The closing entry needs the final nextPos, so it follows SplitRecords, and it must be in the
  // list before the write uses it.
  breakList.Add(0, nextPos);
  root.SaveToStream(dataStream, saveData, &breakList);
  // The plan and the bytes written must agree, or the sheet offsets computed before are wrong.
  if (dataStream.Position() - start != realSize) XlsMessages::ThrowException(XlsErr::ErrInternal);
}

} // namespace sarvex
