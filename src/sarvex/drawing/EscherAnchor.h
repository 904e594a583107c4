#pragma once
// The client anchor (OfficeArt record 0xF010) that places a top-level shape: two cell corners
// with offsets and the placement flags on a sheet, or the two values of a header or footer
// picture's place. Read once its bytes are complete, written from its fields.
#include <cstdint>
#include <optional>

#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/EscherRecord.h"

namespace sarvex {

// An object's place in absolute units: a whole column counts its width (1/256 of a character,
// hidden as 0) times 1024 and a part of one its width times Dx; a whole row its height
// (twentieths of a point, hidden as 0) times 255 and a part of one its height times Dy.
struct TAbsoluteAnchorRect {
  int32_t AnchorType = 0;
  int64_t X1 = 0;
  int64_t X2 = 0;
  int64_t Y1 = 0;
  int64_t Y2 = 0;
  bool operator==(const TAbsoluteAnchorRect&) const = default;
};

class TEscherBaseClientAnchorRecord : public TEscherDataRecord {
public:
  using TEscherDataRecord::TEscherDataRecord;
  // Leaves the anchor list of its drawing.
  ~TEscherBaseClientAnchorRecord() override;
  // A copy of the record that joins the anchor list of the copy's drawing.
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const override;
  // The data bytes as written.
  virtual std::vector<uint8_t> GetBiff8Data() const = 0;
  // Whether the object goes with a copy of the cells from first to last row and column; inside
  // tells whether it lies wholly within them. Header and footer pictures never do.
  virtual bool AllowCopy(bool copyFixed, int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol,
                         bool& inside) const;
  // Whether the object goes when those cells are deleted.
  virtual bool AllowDelete(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol) const;
  virtual bool IsThisComment() const { return false; }

  int32_t Row1 = 0;
  int32_t Col1 = 0;

protected:
  TEscherBaseClientAnchorRecord(const TEscherBaseClientAnchorRecord&) = default;
  // The bytes follow the fields.
  void Sync();
  // Joins the anchor list of its drawing (made or copied).
  void Init();
};

class TEscherImageAnchorRecord : public TEscherBaseClientAnchorRecord {
public:
  static constexpr int32_t DataLength = 18;

  TEscherImageAnchorRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                           TEscherDwgCache* dwgCache, TEscherContainerRecord* parent, bool onChartSheet);
  // A complete anchor for a new object.
  static std::unique_ptr<TEscherImageAnchorRecord> CreateFromData(const TClientAnchor& anchor,
                                                                  TEscherDwgGroupCache* dwgGroupCache,
                                                                  TEscherDwgCache* dwgCache,
                                                                  TEscherContainerRecord* parent, bool onChartSheet);
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  // A copy for another place: its cells shifted by the offsets on a worksheet.
  std::unique_ptr<TEscherRecord> DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                          TEscherDwgGroupCache* dwgGroupCache, TSheetInfo* sheetInfo) const override;
  // Reads the fields; an anchor of another length is refused.
  void AfterCreate() override;
  std::vector<uint8_t> GetBiff8Data() const override;
  // Writes the anchor; one made for a new object has its corners in hidden columns moved on first
  // (see OffsetsAsShown).
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const override;
  int32_t CompareRec(const TEscherRecord* other) const override;
  // Follows rows and columns inserted (counts > 0) or deleted (< 0) as its placement says; force
  // moves it whole whatever its placement. Only for the sheet that holds the drawing.
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo* sheetInfo,
                          bool force) override;
  // Moved cells carry the object by the offsets, unless it stays where it is on the sheet.
  using TEscherRecord::ArrangeMoveRange;
  void ArrangeMoveRange(int32_t rowOffset, int32_t colOffset);
  // Moves the object whole by the offsets whatever its placement (a comment following its cell),
  // kept on the sheet.
  void ShiftCells(int32_t rowOffset, int32_t colOffset);
  bool AllowCopy(bool copyFixed, int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol,
                 bool& inside) const override;
  bool AllowDelete(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol) const override;
  // The shape is a cell comment (its OBJ is a note).
  bool IsThisComment() const override;

  TVevAnchorType AnchorType() const;
  TClientAnchor GetAnchor() const;
  void SetAnchor(const TClientAnchor& anchor);

  // Objects that do not resize keep their size, and those that do not move their place, while
  // rows and columns change under them: the place is saved before a change (sizes as they are)
  // and restored after it (sizes as they have become). Nothing on a chart sheet.
  void SaveObjectCoords(const IRowColSize& sizes);
  void RestoreObjectCoords(const IRowColSize& sizes);
  // A comment box keeps its size and its distance from its cell (0-based): its place is measured
  // from the top-left corner of the cell right of it, and put back from there.
  TAbsoluteAnchorRect SaveCommentCoords(const IRowColSize& sizes, int32_t row, int32_t col) const;
  void RestoreCommentCoords(const TAbsoluteAnchorRect& rect, const IRowColSize& sizes, int32_t row, int32_t col);
  // The restore after rows or columns were inserted (counts > 0) or deleted (< 0) at range,
  // skipped where the change cannot have altered the sizes under the object.
  void RestoreAfterInsert(const TXlsCellRange& range, int32_t rowCount, const IRowColSize& sizes);

  int32_t Flags = 0;
  int32_t Row2 = 0;
  int32_t Col2 = 0;
  int32_t Dx1 = 0;
  int32_t Dy1 = 0;
  int32_t Dx2 = 0;
  int32_t Dy2 = 0;
  bool OnChartSheet = false;
  TCellAnchorType CellAnchorType = TCellAnchorType::TwoCell;
  std::optional<TAbsoluteAnchorRect> SavedCoords;
  // The anchor was made for a new object (read from an XLSX marker or placed in pixels): an offset
  // in a hidden or zero-width column is a distance measured in the column's shown width, which an
  // XLS file cannot hold (there it is a part of no width). The XLS save moves such a corner on to
  // the column where that distance ends, so the object keeps its size.
  bool OffsetsAsShown = false;

private:
  TEscherImageAnchorRecord(const TEscherImageAnchorRecord&) = default;
  std::vector<uint8_t> Biff8Data(int32_t col1, int32_t dx1, int32_t col2, int32_t dx2) const;
};

class TEscherHeaderAnchorRecord : public TEscherBaseClientAnchorRecord {
public:
  static constexpr int32_t DataLength = 8;

  TEscherHeaderAnchorRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                            TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  std::unique_ptr<TEscherRecord> MemberwiseClone() const override;
  void AfterCreate() override;
  std::vector<uint8_t> GetBiff8Data() const override;
  int32_t CompareRec(const TEscherRecord* other) const override;

  uint32_t HFValue1 = 0;
  uint32_t HFValue2 = 0;

private:
  TEscherHeaderAnchorRecord(const TEscherHeaderAnchorRecord&) = default;
};

} // namespace sarvex
