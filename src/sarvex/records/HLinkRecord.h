#pragma once
// The hyperlink of a cell rectangle as an XLS sheet stores it: the HLINK record (the rectangle
// and a serialised standard hyperlink object with its URL or file moniker) and the HLINKTOOLTIP
// record that carries its screen tip.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/ExcelRange.h"
#include "sarvex/styles/HyperLink.h"

namespace sarvex {

class TCoreSheetInfo;
class TSheetInfo;
struct TSaveData;

// HLINKTOOLTIP: the screen tip of the hyperlink written right before it.
class TScreenTipRecord : public TBaseRecord {
public:
  static constexpr int32_t RecordId = 0x0800;
  static constexpr size_t MaxChars = 255;

  // Reads a body: the repeated id, the rectangle, then UTF-16LE text up to a 2-byte terminator.
  // A body too short for its fixed part raises the file-invalid error.
  static std::unique_ptr<TScreenTipRecord> CreateFromBiff8(int32_t id, std::span<const uint8_t> body);
  static std::unique_ptr<TScreenTipRecord> CreateNew(std::u16string text);

  std::u16string Get_TrimmedText() const { return Text.substr(0, std::min(Text.size(), MaxChars)); }

  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  int32_t Get_GetId() const override { return Id; }
  // Nothing for an empty text.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override;
  int32_t TotalSizeNoHeaders() const override;

  int32_t Id = RecordId;
  std::u16string Text;
  int32_t FirstRow = 0;
  int32_t LastRow = 0;
  int32_t FirstCol = 0;
  int32_t LastCol = 0;
};

class THLinkRecord : public TExcelRange {
public:
  static constexpr int32_t RecordId = 0x01B8;

  THLinkRecord() = default;
  THLinkRecord(const THLinkRecord& other);
  THLinkRecord& operator=(const THLinkRecord&) = delete;
  ~THLinkRecord() override;

  // Reads an HLINK body (the 8-byte rectangle first). Counts that run past the body raise the
  // file-invalid error; nothing beyond the body is read.
  static std::unique_ptr<THLinkRecord> CreateFromBiff8(int32_t id, std::span<const uint8_t> body);
  static std::unique_ptr<THLinkRecord> CreateNew(const TXlsCellRange& range, const THyperLink& link);

  THyperLink GetProperties() const;
  void SetProperties(const THyperLink& link);
  TXlsCellRange GetCellRange() const { return TXlsCellRange(FirstRow, FirstCol, LastRow, LastCol); }
  void SetCellRange(const TXlsCellRange& range) {
    FirstRow = range.Top;
    FirstCol = range.Left;
    LastRow = range.Bottom;
    LastCol = range.Right;
  }

  // The hyperlink object without the rectangle, as a shape stores it.
  std::vector<uint8_t> GetHLinkStream() const;
  // The display name an HLINK record of a cell link writes: its own description, else shownText
  // (the text the first cell of its range shows, which readers take for the link's text) cut at
  // a NUL, unless the body would then pass the largest a record holds.
  std::u16string_view DisplayName(std::u16string_view shownText) const;
  // Bytes of the HLINK body written with DisplayName(shownText).
  int32_t CalcBiff8Len(std::u16string_view shownText = {}) const;
  int32_t Get_OptionFlags() const { return OptionFlags(Description); }

  // The HLINK record, then the HLINKTOOLTIP record when there is a tip; the rectangle cut at the
  // edge of the XLS grid (a link that starts past it is not written: THLinkList leaves it out).
  // shownText as for DisplayName.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row,
                    std::u16string_view shownText = {}) const;
  int32_t TotalSize(std::u16string_view shownText = {}) const;
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange& range) const;
  int32_t TotalRangeSize(const TXlsCellRange& range) const;

  std::unique_ptr<TExcelRange> MemberwiseClone() const override { return std::make_unique<THLinkRecord>(*this); }
  std::unique_ptr<THLinkRecord> CloneLink() const { return std::make_unique<THLinkRecord>(*this); }
  // By first row, then first column.
  int32_t CompareTo(const THLinkRecord& other) const;
  THLinkRecord& Offset(int32_t rowDelta, int32_t colDelta);

  // Follows cells inserted (counts > 0) or deleted (counts < 0) in range on this sheet; a link
  // whose LastRow ends above its FirstRow went with its cells. A row or column pushed past the
  // grid raises the format's row or column error and leaves that field unchanged.
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                          const TCoreSheetInfo& sheetInfo);
  // The rectangle ArrangeInsertRange would give, without changing anything; false when a field
  // would leave the grid (row is then set when it is a row that would).
  bool PreviewInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TExcelRange& result,
                          bool& rowOverflow, int64_t& overflowValue) const;

  int32_t Id = RecordId;
  THyperLinkType LinkType = THyperLinkType::URL;
  std::u16string Description;
  std::u16string TargetFrame;
  std::u16string TextMark;
  std::u16string Text;
  std::unique_ptr<TScreenTipRecord> Hint;

private:
  void LoadFromBiff8(std::span<const uint8_t> body);
  // Writes the body (with the rectangle when withRange and description as its display name) to
  // the stream, or only counts it when there is none; returns the length, which always counts the
  // rectangle.
  int32_t SaveBiff8Data(IDataStream* stream, bool withRange, std::u16string_view description) const;
  int32_t OptionFlags(std::u16string_view description) const;
  bool IsAbsolute() const;
};

} // namespace sarvex
