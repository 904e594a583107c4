#pragma once
// The hyperlinks of a sheet: the records in the order they were added (sorted by position when
// written), with a spatial index over their rectangles that is rebuilt lazily after changes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/HLinkRecord.h"
#include "sarvex/workbook/QuadTree.h"

namespace sarvex {

class IDataStream;
class TCellList;
class TSheetInfo;
struct TSaveData;

class THLinkList : public TSarvexObject {
public:
  using TAction = std::function<void(THLinkRecord&)>;

  THLinkList();
  THLinkList(const THLinkList&) = delete;
  THLinkList& operator=(const THLinkList&) = delete;
  ~THLinkList() override;

  void Add(std::unique_ptr<THLinkRecord> record);
  void Delete(int32_t index);
  int32_t Get_Count() const { return static_cast<int32_t>(FRecords.size()); }
  THLinkRecord* Get_Item(int32_t index) const;
  // By first row, then first column; links of the same cell keep their order.
  void Sort();
  void SetCellRange(int32_t index, const TXlsCellRange& range);

  // Calls the action for each link intersecting the range, or lying inside it with
  // containedOnly. The links met are those there when the loop starts; the action may add more.
  void Loop(const TXlsCellRange& range, bool containedOnly, const TAction& action);

  // Appends a copy of each link of the source; copying a list onto itself raises the internal
  // error.
  void CopyFrom(const THLinkList& source, TSheetInfo* sheetInfo);
  std::unique_ptr<THLinkList> Clone(TSheetInfo* sheetInfo) const;
  // Copies of the source's links lying inside range, moved by the offsets.
  void CopyObjectsFrom(THLinkList* source, const TXlsCellRange& range, int32_t rowOffset, int32_t colOffset,
                       TSheetInfo* sheetInfo);

  // Sorts, then writes every link (range null) or those intersecting the range. With the sheet's
  // cells, a link without a description of its own is written with the text its first cell shows
  // as its display name, which readers take for the link's text (they give the address without).
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range,
                    const TCellList* cells = nullptr);
  int64_t TotalSize(const TXlsCellRange* range, const TCellList* cells = nullptr) const;
  // The text the cell shows under its number format; empty for no cell.
  static std::u16string ShownText(const TCellList& cells, int32_t row, int32_t col);

  // Raises the row or column error, before anything changes, when the insertion would push a
  // link past the grid.
  void CheckInsertRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                        int32_t colCount, TVevInsertMode insertMode, const TSheetInfo& sheetInfo) const;
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, TVevInsertMode insertMode, int32_t destRow,
                          int32_t destCol, int32_t rowCount, int32_t colCount, int32_t copyMode,
                          TSheetInfo& sheetInfo);
  void DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, const TSheetInfo& sheetInfo);
  void MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, const TSheetInfo& sheetInfo);
  void ClearRange(const TXlsCellRange& range);

private:
  void RebuildIndex();
  // Raises the first overflow that arranging every link for range and the counts would meet.
  void CheckArrange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                    const TSheetInfo& sheetInfo) const;

  std::vector<std::unique_ptr<THLinkRecord>> FRecords;
  TQuadTree<THLinkRecord> FIndex{false};
  bool FDirty = true;
};

} // namespace sarvex
