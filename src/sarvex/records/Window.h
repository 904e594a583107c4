#pragma once
// The window of a sheet: its WINDOW2, PLV, SCL and PANE records and the cell selections of
// its four panes (0 bottom right, 1 top right, 2 bottom left, 3 top left).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/records/Window2Record.h"

namespace sarvex {

// A SELECTION record as read.
class TBiff8SelectionRecord : public TxBaseRecord {
public:
  // Raises the invalid-file error when the body is shorter than its reference count says.
  TBiff8SelectionRecord(int32_t id, std::vector<uint8_t> data);
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TBiff8SelectionRecord>(Id, Data); }

  int32_t Get_PanePosition() const { return Data[0]; }
  int32_t Get_ActiveCellRow() const { return GetWord(1); }
  int32_t Get_ActiveCellCol() const { return GetWord(3); }
  int32_t Get_ActiveCellRef() const { return GetWord(5); }
  std::vector<TXlsCellRange> Get_SelectedCells() const;
};

class TPaneSelection : public TSarvexObject {
public:
  static constexpr int32_t MaxRefsPerRecord = 1367;

  // Null for null.
  static std::unique_ptr<TPaneSelection> Clone(const TPaneSelection* source);
  // The first record of a pane gives the ranges; later ones append theirs.
  void AddRecord(const TBiff8SelectionRecord& record);
  // Nothing for no ranges; a negative row or column takes the first range's top-left cell.
  void Select(const std::vector<TXlsCellRange>& ranges, int32_t row, int32_t col, int32_t activeRef);
  const std::vector<TXlsCellRange>& GetSelection() const { return Ranges; }
  TCellAddress GetActiveCellBase1() const { return TCellAddress(ActiveRow + 1, ActiveCol + 1); }
  int32_t GetActiveCellId() const { return ActiveRef; }

  // The size of the record holding references from position on; position moves past them.
  int32_t ActualRecordSize(int32_t& position) const;
  // One SELECTION record per 1367 references; rows and columns past the BIFF8 grid are written
  // at its last row and column.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, uint8_t pane) const;
  int64_t TotalSize() const;
  // One Pocket Excel SELECTION: the first range when it fits the Pocket Excel grid, else the
  // active cell; nothing when the active cell is outside that grid.
  void SaveToPxl(TPxlStream& pxlStream) const;

  int32_t ActiveRow = 0;
  int32_t ActiveCol = 0;
  int32_t ActiveRef = 0;
  std::vector<TXlsCellRange> Ranges;
};

class TWindow;

// The panes of a sheet window, as numbered in the selection records.
enum class TPanePosition : int32_t { LowerRight = 0, UpperRight = 1, LowerLeft = 2, UpperLeft = 3 };

class TSheetSelection : public TSarvexObject {
public:
  static std::unique_ptr<TSheetSelection> Clone(const TSheetSelection* source);

  // Takes the record; one for a pane outside 0..3 is dropped.
  void AddBiff8Record(std::unique_ptr<TBiff8SelectionRecord> record);
  void Select(int32_t pane, const std::vector<TXlsCellRange>& ranges, int32_t row, int32_t col, int32_t activeRef);
  TPaneSelection* CalcPane(int32_t pane) const;
  std::vector<TXlsCellRange> GetSelection(int32_t pane) const;
  TCellAddress GetActiveCellBase1(int32_t pane) const;
  int32_t ActiveCellId(int32_t pane) const;
  bool MustSavePane(int32_t pane, const TWindow* window) const;
  // Panes 3, 1, 2, 0, those the window shows.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TWindow* window) const;
  int64_t TotalSize(const TWindow* window) const;
  // Only the selection of pane 3, when there is one.
  void SaveToPxl(TPxlStream& pxlStream) const;
  // Freezing moves the top-left selection to pane 0; unfreezing moves pane 0's to pane 3.
  void SwitchPanes(bool toFrozen);

  std::array<std::unique_ptr<TPaneSelection>, 4> Panes;
};

class TWindow : public TSarvexObject {
public:
  TWindow() : Selection(std::make_unique<TSheetSelection>()) {}

  std::unique_ptr<TWindow> Clone(TSheetInfo* sheetInfo) const;
  // WINDOW2, then PLV and SCL unless a dialog sheet, PANE and the selections.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, bool isDialog) const;
  int32_t TotalSize(bool isDialog) const;
  // Whether the view or a saved selection points past the XLS grid (a sheet of the larger XLSX
  // grid); an XLS save writes such positions at the grid's edge.
  bool PointsPastXlsGrid() const;
  // WINDOW2 and, when present, PANE in their Pocket Excel forms; the selection is written apart.
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const;
  // A default WINDOW2 (the short form for a chart sheet, kind 1) when there is none.
  void EnsureRequiredRecords(int32_t sheetKind);
  // Takes the other window's WINDOW2 and PANE records in place of this one's.
  void MergeFromPxl(TWindow& other);

  std::unique_ptr<TWindow2Record> Window2;
  std::unique_ptr<TPlvRecord> Plv;
  std::unique_ptr<TSCLRecord> Scl;
  std::unique_ptr<TPaneRecord> Pane;
  std::unique_ptr<TSheetSelection> Selection;
  bool ZoomToFit = false;
  // Unknown XML of the sheet's view from an XLSX file, written back at the end of the view.
  std::unique_ptr<TFutureStorage> FutureStorage;
  void AddFutureStorage(std::unique_ptr<TFutureStorageRecord> xml) { TFutureStorage::Add(FutureStorage, std::move(xml)); }
  // Unknown XML beside the view (an extension list of the views element), written back after it.
  std::unique_ptr<TFutureStorage> ViewsFutureStorage;
  void AddViewsFutureStorage(std::unique_ptr<TFutureStorageRecord> xml) {
    TFutureStorage::Add(ViewsFutureStorage, std::move(xml));
  }
};

} // namespace sarvex
