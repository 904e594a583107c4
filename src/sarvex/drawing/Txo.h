#pragma once
// The text of a text box, comment or shape: the TXO record (options, rotation, the font of an
// empty text, the linked cell) with its characters and formatting runs in the CONTINUE records
// that follow it. Font indexes are those of the workbook's font table, as stored.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ObjRecord.h"

namespace sarvex {

// The TXO record as read, with the CONTINUE records that followed it.
class TTXORecord : public TxBaseRecord {
public:
  using TxBaseRecord::TxBaseRecord;
};

// One formatting run: from FirstChar on, the text uses font Font() of the workbook. The font
// word and the 4 bytes after it are kept as stored (some writers fill them).
struct TTXORun {
  int32_t FirstChar = 0;
  int32_t FontWord = 0;
  uint32_t Reserved = 0;
  int32_t Font() const { return FontWord & 0x3FF; }
  friend bool operator==(const TTXORun&, const TTXORun&) = default;
};

class TTXO : public TBaseClientData {
public:
  TTXO() { Clear(); }
  std::unique_ptr<TBaseClientData> DoCopyTo(TSheetInfo* sheetInfo) const override;
  void LoadFromStream(TBaseRecordLoader& loader, TWorkbookGlobals* globals, std::unique_ptr<TxBaseRecord> record) override;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const override;
  int64_t TotalSize(TExcelFile* context) const override;
  void ArrangeCopyRange(int32_t rowOfs, int32_t colOfs, TSheetInfo* sheetInfo) override;
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                          TSheetInfo& sheetInfo) override;
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) override;
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges) override;
  void ArrangeCopySheet(TSheetInfo& sheetInfo) override;
  TClientType ObjRecord() const override { return TClientType::Txo; }
  // The state of a new text object: left, top, locked, no text.
  void Clear();

  // Alignment codes: 1 left/top, 2 centre, 3 right/bottom, 4 justify, 7 distributed.
  int32_t GetHAlignCode() const { return (Options >> 1) & 7; }
  int32_t GetVAlignCode() const { return (Options >> 4) & 7; }
  void SetHAlignCode(int32_t code) { Options = (Options & ~0x000E) | ((code & 7) << 1); }
  void SetVAlignCode(int32_t code) { Options = (Options & ~0x0070) | ((code & 7) << 4); }
  bool Get_LockText() const { return (Options & 0x0200) != 0; }
  void Set_LockText(bool value) { Options = value ? (Options | 0x0200) : (Options & ~0x0200); }
  // The API rotation (0 none, 1 90° counter-clockwise, 2 90° clockwise, 3 stacked).
  int32_t Get_TextRotation() const;
  void Set_TextRotation(int32_t value);
  bool Get_IsLinkedText() const { return LinkedFormula && LinkedFormula->Tokens && LinkedFormula->Tokens->Count() > 0; }

  // The runs as written: those past the text dropped, a leading run at 0 and a closing run at
  // the text's end added where missing (both with font 0).
  std::vector<TTXORun> RunsToWrite() const;

  int32_t Options = 0x0212;
  int32_t Rotation = 0;
  std::vector<uint8_t> Reserved;
  std::u16string Text;
  std::vector<TTXORun> Runs;
  int32_t FontForEmpty = 0;
  std::unique_ptr<TObjFormula> LinkedFormula;

  // A record holds at most 8,224 bytes of data.
  static constexpr int32_t MaxRecordData = 8224;

private:
  // Runs edit on the link formula, lent to a formula subrecord for the reference edits.
  template <class F>
  void WithLink(F&& edit) {
    if (!LinkedFormula) return;
    TFmlaObjSubrecord holder(0, std::move(LinkedFormula), {}, {});
    try {
      edit(holder);
    } catch (...) {
      LinkedFormula = std::move(holder.Formula);
      throw;
    }
    LinkedFormula = std::move(holder.Formula);
  }
  void ReadText(std::unique_ptr<TContinueRecord> chain, int32_t length, int32_t runBytes);
  // The CONTINUE records of the text and runs: (ids are all CONTINUE) their bodies.
  std::vector<std::vector<uint8_t>> TextRecords() const;
};

} // namespace sarvex
