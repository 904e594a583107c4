/*
 * Holds a row's height, format and option bits, reads and writes them as BIFF8 and Pocket Excel
 * records, and manages the row record that accompanies a row's cells. Hidden, collapsed,
 * formatted, custom height and outline level share the Options byte, so changes to one must mask
 * out the others. The range and stream writers all end in SaveToBuffer. The list methods below
 * copy or move row records between rows, and those lying in room lent by a sheet are copied to the
 * heap instead of being handed over.
 */
#include "sarvex/workbook/RowRecord.h"

#include <algorithm>

#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/Biff8XFMap.h"
#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/RecordBuffer.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

TRowRecord::TRowRecord(const TRowRecord& other)
    : TBaseRowColRecord(other), Options(other.Options), ThickTop(other.ThickTop), ThickBottom(other.ThickBottom),
      Phonetic(other.Phonetic), MarkForAutofit(other.MarkForAutofit), HasMergedCell(other.HasMergedCell),
      Height(other.Height), XF(other.XF), Reserved(other.Reserved) {
  // Most of the cost of a copy is avoided for rows without extras. Where they exist, the copy gets
  // its own block, since FExtras has a single owner.
  if (!other.FExtras) return;
  FExtras = std::make_unique<TExtras>();
  FExtras->Autofit = other.FExtras->Autofit;
  FExtras->KeepTogether = other.FExtras->KeepTogether;
  FExtras->FutureStorage = TFutureStorage::Clone(other.FExtras->FutureStorage.get());
}

void TRowRecord::SetAutofitSettings(const TAutofitSettings& value) {
  // Defaults allocate nothing on a row without extras, but are still stored where extras exist, so
  // that an earlier setting can be undone. SetKeepTogether works the same way with level 0.
  if (FExtras || value != TAutofitSettings()) Extras().Autofit = value;
}

void TRowRecord::SetKeepTogether(int32_t level) {
  if (FExtras || level != 0) Extras().KeepTogether = level;
}

namespace {
// Heights are clamped to 0 through this value, so 9000 becomes 8192 and -5 becomes 0, and the
// result fits the 16-bit field.
constexpr int32_t MaxHeight = 8192;
} // namespace

TRowRecord::TRowRecord(int32_t height) { Set_Height(height); }

TRowRecord::TRowRecord(int32_t xf, bool formatted, int32_t height, bool customHeight, bool collapsed, bool hidden,
                       int32_t outlineLevel, bool phonetic, bool thickTop, bool thickBottom) {
  // An index outside the permitted range falls back to 0, while the formatted bit set below still
  // follows the argument.
  XF = formatted && xf >= 0 && xf <= XlsConsts::Get_MaxXFDefs() ? xf : 0;
  Height = static_cast<uint16_t>(std::clamp(height, 0, MaxHeight));
  // This assignment replaces the whole byte, so the outline level has to be added after it. A
  // hidden row with custom height and level 2 ends up as 0x40 + 0x20 + 0x02 = 0x62.
  Options = static_cast<uint8_t>((formatted ? 0x80 : 0) | (customHeight ? 0x40 : 0) | (hidden ? 0x20 : 0) |
                                 (collapsed ? 0x10 : 0));
  SetRowOutlineLevel(outlineLevel);
  Phonetic = phonetic;
  ThickTop = thickTop;
  ThickBottom = thickBottom;
}

std::unique_ptr<TRowRecord> TRowRecord::CreateFromBiff8(std::span<const uint8_t> data, const IBiff8XFMap* xfMap) {
  if (data.size() < 16) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  auto row = std::make_unique<TRowRecord>(0);
  row->LoadFromBiff8(data, xfMap);
  return row;
}

void TRowRecord::LoadFromBiff8(std::span<const uint8_t> data, const IBiff8XFMap* xfMap) {
  if (data.size() < 16) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  // One per row of a sheet: its words are read straight from the checked body.
  const auto wordAt = [&data](size_t pos) { return static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8)); };
  // The mask drops the top two bits, and Set_Height then limits the rest: 0x3FFF is stored as
  // 8192.
  Set_Height(wordAt(6) & 0x3FFF);
  Reserved = wordAt(10);
  // Options must be set before the format is resolved, because IsFormatted reads it.
  Options = data[12];
  // Flags and format index share this word: 0x500F means thick top, phonetic and index 15.
  const uint16_t word = wordAt(14);
  ThickTop = (word & 0x1000) != 0;
  ThickBottom = (word & 0x2000) != 0;
  Phonetic = (word & 0x4000) != 0;
  // Without a map the index is kept as read, even for an unformatted row, for which Get_XF still
  // returns 0.
  if (!xfMap)
    XF = word & 0x0FFF;
  else
    XF = IsFormatted() ? xfMap->GetCellXF2007(word & 0x0FFF) : 0;
}

void TRowRecord::SaveToStream(IDataStream&, TSaveData&, int32_t) const {
  TVevMessages::ThrowException(VevErr::InternalError);
}

void TRowRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row, int32_t firstCol,
                              int32_t colLimit) const {
  TRecordBuffer buffer(dataStream);
  SaveToBuffer(buffer, saveData, row, firstCol, colLimit);
  buffer.Flush();
}

void TRowRecord::SaveToBuffer(TRecordBuffer& buffer, TSaveData& saveData, int32_t row, int32_t firstCol,
                              int32_t colLimit) const {
  // XF has no meaning on an unformatted row, so the fixed index 15 is written in its place.
  const int32_t xf = IsFormatted() ? saveData.GetBiff8FromCellXF(XF) : 15;
  Biff8Utils::CheckXF(xf);
  Biff8Utils::CheckRow(row);
  // The eight 16-bit values below fill these 16 bytes exactly; the record size and the writes must
  // change together.
  uint8_t* p = buffer.Record(0x0208, 16);
  p = TRecordBuffer::Put16(p, static_cast<uint16_t>(row));
  p = TRecordBuffer::Put16(p, static_cast<uint16_t>(firstCol));
  p = TRecordBuffer::Put16(p, static_cast<uint16_t>(colLimit));
  p = TRecordBuffer::Put16(p, static_cast<uint16_t>(std::min<int32_t>(Height, MaxHeight)));
  p = TRecordBuffer::Put16(p, 0);
  p = TRecordBuffer::Put16(p, Reserved);
  // GetOptions adds 0x100, which lands in the byte after the options. LoadFromBiff8 reads only the
  // low byte, so that bit never enters Options.
  p = TRecordBuffer::Put16(p, static_cast<uint16_t>(GetOptions()));
  // Adding the flags matches combining their bits only while xf stays below 0x1000.
  TRecordBuffer::Put16(p, static_cast<uint16_t>(xf + (ThickTop ? 0x1000 : 0) + (ThickBottom ? 0x2000 : 0) +
                                                (Phonetic ? 0x4000 : 0)));
}

void TRowRecord::SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t groupMinCol,
                                   int32_t groupMaxCol, int32_t row, int32_t rangeLeft, int32_t rangeRight) const {
  TRecordBuffer buffer(dataStream);
  SaveRangeToBuffer(buffer, saveData, groupMinCol, groupMaxCol, row, rangeLeft, rangeRight);
  buffer.Flush();
}

void TRowRecord::SaveRangeToBuffer(TRecordBuffer& buffer, TSaveData& saveData, int32_t groupMinCol,
                                   int32_t groupMaxCol, int32_t row, int32_t rangeLeft, int32_t rangeRight) const {
  int32_t first = static_cast<uint16_t>(std::max(groupMinCol, rangeLeft));
  // rangeRight is inclusive and the limit is not, hence the + 1. Group limits 2 and 10 with range
  // 4-6 give first 4 and limit 7.
  const int32_t limit = static_cast<uint16_t>(std::min(groupMaxCol, rangeRight + 1));
  // A group and range that do not meet give an empty span: group limits 2 and 5 with range 8-9 end
  // as first 5 and limit 5.
  if (limit < first) first = limit;
  SaveToBuffer(buffer, saveData, row, first, limit);
}

void TRowRecord::Set_Height(int32_t value) { Height = static_cast<uint16_t>(std::clamp(value, 0, MaxHeight)); }

void TRowRecord::Hide(bool value) {
  if (value)
    Options |= 0x20;
  else
    Options &= static_cast<uint8_t>(~0x20);
}

void TRowRecord::Collapse(int32_t level, int32_t childrenMode, bool isNode) {
  const int32_t own = GetRowOutlineLevel();
  // Rows outside any outline keep their hidden and collapsed state.
  if (own == 0) return;
  // For level 3, rows at level 3 or deeper are hidden, a node at level 2 is shown and marked
  // collapsed, and the remaining outlined rows are shown without the mark. childrenMode matters
  // only for hidden nodes.
  if (own >= level) {
    Hide(true);
    if (isNode && childrenMode == 1) Options |= 0x10;
    if (isNode && childrenMode == 2) Options &= static_cast<uint8_t>(~0x10);
  } else if (isNode && own == level - 1) {
    Hide(false);
    Options |= 0x10;
  } else {
    Hide(false);
    Options &= static_cast<uint8_t>(~0x10);
  }
}

bool TRowRecord::IsModified(int32_t defaultHeight, bool defaultHidden) const {
  if (IsHidden() != defaultHidden) return true;
  // The hidden bit was already compared with its default, so it is masked out here. Other bits
  // count as a change, including the outline level and the formatted bit that Set_XF sets.
  if ((Options & ~0x20) != 0) return true;
  return Height != defaultHeight;
}

// ---- row list with its row record

int64_t TCellAndRowRecordList::TotalRangeSize(const TXlsCellRange& range) const {
  // The row record counts in full whichever columns the range covers.
  return (RowRecord ? RowRecord->TotalSize() : 0) + TCellRecordList::TotalRangeSize(range);
}

void TCellAndRowRecordList::CopyFrom(const TBaseRowColRecordList* source, TSheetInfo* sheetInfo) {
  TCellRecordList::CopyFrom(source, sheetInfo);
  // Clearing first means that a source without a row record, or of another list type, leaves this
  // row without one.
  RowRecord.reset();
  if (const auto* s = dynamic_cast<const TCellAndRowRecordList*>(source); s && s->RowRecord)
    RowRecord = std::make_unique<TRowRecord>(*s->RowRecord);
}

// Copies only the row record and leaves the source as it was; without withRow this row ends up
// with none.
void TCellAndRowRecordList::UpdateCopy(TBaseRowColRecordList* source, TSheetInfo*, bool withRow) {
  RowRecord.reset();
  if (const auto* s = dynamic_cast<const TCellAndRowRecordList*>(source); withRow && s && s->RowRecord)
    RowRecord = std::make_unique<TRowRecord>(*s->RowRecord);
}

// In lent room only the destructor runs and no memory is freed. The object has ended by then, so
// nothing may use it afterwards.
void TCellAndRowRecordList::Release() noexcept {
  // Room lent by the sheet is the sheet's to free.
  if (FInLentRoom)
    this->~TCellAndRowRecordList();
  else
    TCellRecordList::Release();
}

TRowListPtr TCellAndRowRecordList::TakenOutOfRoom() {
  // Number records in room the store lends its file's cells (TCellList::NewLoadedNumber) are
  // copied out of it, whichever room the row itself lies in.
  for (TCell& cell : FList)
    if (auto* number = dynamic_cast<TNumberRecord*>(cell.Get_Rec()); number && number->InLentRoom) {
      // The copy is made before FreeRec ends the original, and release hands its ownership to the
      // new cell.
      const TCell own = TCell::Hold(cell.Get_Col(), cell.Get_XF(), std::make_unique<TNumberRecord>(*number).release());
      cell.FreeRec();
      cell = own;
    }
  // Null means that the row itself was on the heap and stays in use, with its number records
  // already replaced above.
  if (!FInLentRoom) return nullptr;
  auto own = std::make_unique<TCellAndRowRecordList>(FormulaCache);
  // The cells change rows without leaving the formula cache: their records stay the same.
  own->FList.Swap(FList);
  // The copy constructor leaves InLentRoom false, so the new record is later deleted normally. A
  // heap record just changes owner.
  if (RowRecord && RowRecord->InLentRoom)
    own->RowRecord = std::make_unique<TRowRecord>(*RowRecord);
  else
    own->RowRecord = std::move(RowRecord);
  own->FColSpan = FColSpan;
  return own;
}

// Takes the row record away from the source, unlike UpdateCopy: in both branches a matching source
// is left without one.
void TCellAndRowRecordList::UpdateRow(TBaseRowColRecordList* source) {
  RowRecord.reset();
  auto* s = dynamic_cast<TCellAndRowRecordList*>(source);
  if (!s) return;
  // A row record in lent room stays there: this row takes a copy.
  if (s->RowRecord && s->RowRecord->InLentRoom) {
    RowRecord = std::make_unique<TRowRecord>(*s->RowRecord);
    s->RowRecord.reset();
  } else {
    RowRecord = std::move(s->RowRecord);
  }
}

void TRowRecord::SaveToPxl(TPxlStream& pxlStream, int32_t row, TPxlSaveData& saveData) const {
  // Rows past index 16383 are left out without an error.
  if (row > 16383) return;
  pxlStream.WriteByte(8);
  pxlStream.Write16(static_cast<uint16_t>(row));
  pxlStream.Write16(static_cast<uint16_t>(std::min<int32_t>(Height, 8192)));
  pxlStream.Write16(IsFormatted() && IsHidden() ? 1 : 0);
  // Get_XF gives 0 for an unformatted row, so format 0 is mapped here, where SaveToBuffer writes
  // 15.
  pxlStream.Write16(saveData.GetBiff8FromCellXF(Get_XF()));
}

} // namespace sarvex
