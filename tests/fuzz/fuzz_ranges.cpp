// libFuzzer harness of the records whose bodies hold cell ranges. The first input byte selects the
// kind of record, the second where the body is cut into a record and a continuation piece, and
// the rest is the body (for protected ranges a FEAT body). A body that reads is written with its size checked against the bytes
// written, then follows a few range operations and is written again. Each kind is one case.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/workbook/MergedCells.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/records/ProtectionRecords.h"
#include "sarvex/workbook/RangeShift.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "RecordFuzz.h"

using namespace sarvex;
using namespace sarvex::fuzz;

namespace {

enum TRangeRecordKind : uint8_t {
  MergedCellsKind = 0,
  ProtectedRangeKind = 1,
  DvKind = 2,
  DValKind = 3,
  HLinkKind = 4,
  KindCount = 5,
};

// The body as loaded: cut at split into the record and one continuation piece.
template <class TRecord>
std::unique_ptr<TRecord> Loaded(int32_t id, const std::vector<uint8_t>& body, size_t split) {
  split = body.empty() ? 0 : split % (body.size() + 1);
  std::unique_ptr<TContinueRecord> chain;
  if (split < body.size())
    chain = std::make_unique<TContinueRecord>(0x3C, std::vector<uint8_t>(body.begin() + split, body.end()));
  return std::make_unique<TRecord>(id, std::vector<uint8_t>(body.begin(), body.begin() + split), chain);
}

template <class TEntry>
void CheckWritten(const TEntry& entry) {
  TRecordingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  try {
    entry.SaveToStream(stream, saveData);
  } catch (const ESarvexException&) {
    return; // areas past the XLS grid are refused
  }
  Check(static_cast<int64_t>(stream.Bytes.size()) == entry.TotalSize());
}

// The operations a sheet hands its range entries, with blocks taken from the body.
void FollowSheet(TRangeEntry& entry, const std::vector<uint8_t>& body) {
  TWorkbookGlobals globals;
  TSheetInfo info(0, 0, 0, &globals, &globals, nullptr, nullptr, false);
  const auto at = [&](size_t i) { return i < body.size() ? static_cast<int32_t>(body[i]) : 0; };
  const TXlsCellRange block(at(2), at(3), at(2) + at(4), at(3) + at(5));
  const int32_t count = at(6) % 4 + 1;
  entry.InsertAndCopyRange(block, block.Top + at(7), block.Left, count, 0, 0, TVevInsertMode::InsertShiftDown, info);
  entry.InsertAndCopyRange(block, block.Top, block.Left + at(8), 0, count, 0, TVevInsertMode::InsertWholeColumns, info);
  entry.DeleteRange(block, 1, 0, info);
  entry.MoveRange(block, at(9), at(10), info);
  entry.ClearRange(TXlsCellRange(at(11), at(12), at(11) + at(13), at(12) + at(14)));
}

void ReadOne(uint8_t kind, uint8_t split, const std::vector<uint8_t>& body) {
  try {
    switch (kind % KindCount) {
    case MergedCellsKind: {
      auto record = Loaded<TCellMergingRecord>(TMergedCells::RecordId, body, split);
      TMergedCells merged;
      merged.LoadFromStream(nullptr, *record);
      CheckWritten(merged);
      const TXlsCellRange part(0, 0, split, split);
      TRecordingStream stream;
      TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
      merged.SaveRangeToStream(stream, saveData, part);
      Check(static_cast<int64_t>(stream.Bytes.size()) == merged.TotalRangeSize(part));
      FollowSheet(merged, body);
      CheckWritten(merged);
      break;
    }
    case ProtectedRangeKind: {
      // A FEAT record of a protected range: read, kept, written with its size, then following
      // inserted and deleted cells.
      if (!TSheetProtectUserRangesRecord::IsProtectUserRangeRecord(body)) break;
      TProtectedRangeList list;
      list.Add(TSheetProtectUserRangesRecord::GetProtectedRange(body));
      const auto written = [&list] {
        for (int32_t i = 0; i < list.Get_Count(); ++i) {
          TRecordingStream stream;
          const TProtectedRange range = list.Get_Item(i);
          TSheetProtectUserRangesRecord::SaveRecord(stream, range);
          Check(static_cast<int64_t>(stream.Bytes.size()) == TSheetProtectUserRangesRecord::Biff8Size(range));
        }
      };
      written();
      const TXlsCellRange block(split, split / 2, split + 3, split);
      list.ArrangeRanges([&](TXlsCellRange& a) { return ShiftRange(a, block, split % 5 + 1, 0); });
      list.ArrangeRanges([&](TXlsCellRange& a) { return ShiftRange(a, block, 0, -(split % 3 + 1)); });
      written();
      break;
    }
    case DvKind: {
      TWorkbookGlobals globals;
      TDataValidation dv;
      dv.LoadFromBiff8(&globals, body);
      CheckWritten(dv);
      const TXlsCellRange part(0, 0, split, split);
      TRecordingStream stream;
      TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
      dv.SaveRangeToStream(stream, saveData, part);
      Check(static_cast<int64_t>(stream.Bytes.size()) == dv.TotalRangeSize(part));
      FollowSheet(dv, body);
      CheckWritten(dv);
      break;
    }
    case DValKind: {
      TDataValidationList list;
      list.LoadDVal(body);
      list.Set_DisablePrompts(!list.Get_DisablePrompts());
      auto dv = std::make_unique<TDataValidation>();
      dv->AddRange(TXlsCellRange(0, 0, split, 0));
      list.Add(std::move(dv));
      TRecordingStream stream;
      TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
      list.SaveToStream(stream, saveData, nullptr);
      Check(static_cast<int64_t>(stream.Bytes.size()) == list.TotalSize(nullptr));
      break;
    }
    case HLinkKind: {
      // The body up to split is an HLINK, the rest its HLINKTOOLTIP; the list follows the same
      // operations as a sheet's and is written whole and in part.
      const size_t cut = body.empty() ? 0 : split % (body.size() + 1);
      THLinkList links;
      links.Add(THLinkRecord::CreateFromBiff8(0x01B8, std::span(body).first(cut)));
      try {
        links.Get_Item(0)->Hint = TScreenTipRecord::CreateFromBiff8(0x0800, std::span(body).subspan(cut));
      } catch (const ESarvexException&) {
      }
      TWorkbookGlobals globals;
      TSheetInfo info(0, 0, 0, &globals, &globals, nullptr, nullptr, false);
      const auto at = [&](size_t i) { return i < body.size() ? static_cast<int32_t>(body[i]) : 0; };
      const TXlsCellRange block(at(0), at(4), at(0) + at(2), at(4) + at(6));
      const auto written = [&](const TXlsCellRange* part) {
        TRecordingStream stream;
        TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
        try {
          links.SaveToStream(stream, saveData, part);
        } catch (const ESarvexException&) {
          return; // links past the XLS grid or too long for a record are refused
        }
        Check(static_cast<int64_t>(stream.Bytes.size()) == links.TotalSize(part));
      };
      written(nullptr);
      links.InsertAndCopyRange(block, TVevInsertMode::InsertShiftDown, block.Top + at(7), block.Left, at(8) % 4, 0,
                               at(9) % 6, info);
      links.DeleteRange(block, 1, 0, info);
      links.MoveRange(block, at(10), at(11), info);
      links.Loop(block, (at(12) & 1) != 0, [](THLinkRecord& link) { link.GetProperties(); });
      links.ClearRange(TXlsCellRange(at(13), at(14), at(13) + at(15), at(14) + at(16)));
      written(nullptr);
      written(&block);
      break;
    }
    default: break;
    }
  } catch (const ERangeError&) {
  } catch (const EArgumentOutOfRangeException&) {
  } catch (const ESarvexException&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  ReadOne(data[0], data[1], std::vector<uint8_t>(data + 2, data + size));
  return 0;
}
