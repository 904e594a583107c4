#pragma once
// The window records of a sheet: WINDOW2 (grid lines, headings, frozen panes, zoom), PLV
// (page-layout view), SCL (zoom), PANE (split or frozen panes) and the custom-view brackets
// USERSVIEWBEGIN and USERSVIEWEND.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/Guid.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TWindow2Record : public TBaseRecord {
public:
  // A new window: grid lines, headings, zero values, automatic grid colour and outline symbols
  // (0x00B6); the 10-byte form for a chart sheet, else 18 bytes.
  explicit TWindow2Record(bool isChart);
  // A loaded record; a body of other than 10 or 18 bytes raises the invalid-file error.
  TWindow2Record(int32_t id, const std::vector<uint8_t>& data);

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TWindow2Record>(*this); }
  int32_t Get_GetId() const override { return 0x023E; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  // Pocket Excel WINDOW2: first row and column, frozen flags.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;
  int32_t TotalSize() const override { return Length + 4; }
  int32_t TotalSizeNoHeaders() const override { return Length; }

  // The option bits a caller may set (0x08F7); frozen, selected and displayed stay.
  int32_t Get_Options() const { return FOptions & 0x08F7; }
  void Set_Options(int32_t value) { FOptions = static_cast<uint16_t>((FOptions & ~0x08F7) | (value & 0x08F7)); }
  int32_t Get_Flags() const { return FOptions; }
  void Set_Flags(int32_t value) { FOptions = static_cast<uint16_t>(value); }

  bool Get_ShowFormulaText() const { return Bit(0x0001); }
  void Set_ShowFormulaText(bool v) { SetBit(0x0001, v); }
  bool Get_ShowGridLines() const { return Bit(0x0002); }
  void Set_ShowGridLines(bool v) { SetBit(0x0002, v); }
  bool Get_ShowGridHeadings() const { return Bit(0x0004); }
  void Set_ShowGridHeadings(bool v) { SetBit(0x0004, v); }
  bool Get_IsFrozen() const { return Bit(0x0008); }
  void Set_IsFrozen(bool v) { SetBit(0x0008, v); }
  bool Get_HideZeroValues() const { return !Bit(0x0010); }
  void Set_HideZeroValues(bool v) { SetBit(0x0010, !v); }
  bool Get_IsFrozenButNoSplit() const { return Bit(0x0100); }
  void Set_IsFrozenButNoSplit(bool v) { SetBit(0x0100, v); }
  bool Get_Selected() const { return Bit(0x0200); }
  // Selected and displayed go together.
  void Set_Selected(bool v) { SetBit(0x0600, v); }

  TExcelColor GetGridLinesColor() const;
  // Clears the automatic grid colour.
  void SetGridLinesColor(const TExcelColor& color);

  int32_t Get_SheetZoomNormalView() const { return FZoomNormal; }
  // 0 is the default; other values are kept to 10..400.
  void Set_SheetZoomNormalView(int32_t value) { FZoomNormal = ClampZoom(value); }
  int32_t Get_SheetZoomPageBreakPreview() const { return FZoomPageBreak; }
  void Set_SheetZoomPageBreakPreview(int32_t value) { FZoomPageBreak = ClampZoom(value); }

  static int32_t ClampZoom(int32_t value) { return value == 0 ? 0 : std::clamp(value, 10, 400); }

  int32_t FirstRow = 0;
  int32_t FirstCol = 0;
  int32_t Length;

private:
  bool Bit(int32_t mask) const { return (FOptions & mask) != 0; }
  void SetBit(int32_t mask, bool v) { FOptions = static_cast<uint16_t>(v ? FOptions | mask : FOptions & ~mask); }

  uint16_t FOptions = 0x00B6;
  int32_t FGridIndex = 64;
  TExcelColor FGridColor = TExcelColor::Automatic();
  int32_t FZoomPageBreak = 0;
  int32_t FZoomNormal = 0;
  uint16_t FKept = 0;
};

class TPlvRecord : public TxBaseRecord {
public:
  // Raises the invalid-file error on a body shorter than 16 bytes.
  TPlvRecord(int32_t id, std::vector<uint8_t> data);
  TPlvRecord(int32_t zoom, bool pageLayoutView, bool showRuler, bool whitespaceHidden);
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TPlvRecord>(Id, Data); }

  int32_t Get_ZoomPageLayout() const { return GetWord(12); }
  void Set_ZoomPageLayout(int32_t value) { SetWord(12, TWindow2Record::ClampZoom(value)); }
  bool Get_PageLayoutPreview() const { return (Data[14] & 1) != 0; }
  void Set_PageLayoutPreview(bool v) { SetFlag(1, v); }
  bool Get_ShowRuler() const { return (Data[14] & 2) != 0; }
  void Set_ShowRuler(bool v) { SetFlag(2, v); }
  bool Get_ShowWhitespace() const { return (Data[14] & 4) == 0; }
  void Set_ShowWhitespace(bool v) { SetFlag(4, !v); }

private:
  void SetFlag(uint8_t mask, bool v) { Data[14] = static_cast<uint8_t>(v ? Data[14] | mask : Data[14] & ~mask); }
};

class TSCLRecord : public TxBaseRecord {
public:
  // Raises the invalid-file error on a body shorter than 4 bytes.
  TSCLRecord(int32_t id, std::vector<uint8_t> data);
  explicit TSCLRecord(int32_t zoom);
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TSCLRecord>(Id, Data); }

  // 100 for a zero denominator, else the rounded ratio in percent.
  int32_t Get_Zoom() const;
  // Kept to 10..400, stored over 100.
  void Set_Zoom(int32_t value);
};

class TPaneRecord : public TBaseRecord {
public:
  TPaneRecord() = default;
  // Raises the invalid-file error on a body shorter than 10 bytes.
  TPaneRecord(int32_t id, const std::vector<uint8_t>& data);

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo*) const override { return std::make_unique<TPaneRecord>(*this); }
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TPaneRecord>(*this); }
  int32_t Get_GetId() const override { return 0x0041; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  // Pocket Excel PANE: the four position words and the active pane as a byte.
  void SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const override;
  int32_t TotalSize() const override { return 14; }
  int32_t TotalSizeNoHeaders() const override { return 10; }

  // The pane whose selection a frozen window keeps.
  int32_t ActivePaneForSelection() const;
  bool IncludesPaneForSelection(int32_t pane) const;
  // Moves the active pane to one that exists for the current splits.
  void EnsureSelectedVisible();
  // Follows whole rows or columns inserted (counts above 0) or deleted before a frozen split:
  // the split moves, and the first cell shown past it keeps its distance from the split.
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, bool frozen);

  // Frozen columns or the horizontal split position.
  int32_t ColSplit = 0;
  // Frozen rows or the vertical split position.
  int32_t RowSplit = 0;
  int32_t FirstVisibleRow = 0;
  int32_t FirstVisibleCol = 0;
  int32_t ActivePane = 3;
};

// A record that exists only while loading; copying, sizing or saving it is an internal error.
class TNotStorableRecord : public TBaseRecord {
public:
  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo*) const override;
  int32_t Get_GetId() const override { return -1; }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override;
  int32_t TotalSizeNoHeaders() const override;
};

class TUserSViewBeginRecord : public TxBaseRecord {
public:
  using TxBaseRecord::TxBaseRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TUserSViewBeginRecord>(Id, Data); }
  // The identifier of the custom view; the empty one for a body too short to hold it.
  TGuid Get_CustomView() const;
};

class TUserSViewEndRecord : public TNotStorableRecord {
public:
  static constexpr int32_t StandardSize = 6;
  static void SaveRecord(IDataStream& dataStream);
};

} // namespace sarvex
