/*
 * Keeps a sheet's validations as owned rule objects, each covering a set of rectangles, beside one
 * optional block of header settings. Range edits are forwarded to each rule, and the edits that
 * can take cells away then drop the rules left empty. A missing header is a state of its own:
 * getters answer zero or false without creating it, while setters and the addition of a new rule
 * create the default one. Saving counts the records first, since the header record goes out ahead
 * of the rules and carries their number.
 */
#include "sarvex/workbook/DataValidationList.h"

#include <algorithm>

#include "sarvex/core/VevMessages.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/DataStream.h"

namespace sarvex {

namespace {
bool DataValidationListInside(const TXlsCellRange& inner, const TXlsCellRange& outer) {
  return inner.Top >= outer.Top && inner.Bottom <= outer.Bottom && inner.Left >= outer.Left &&
         inner.Right <= outer.Right;
}
} // namespace

void TDataValidationList::LoadDVal(std::span<const uint8_t> body) {
  // A longer body is accepted. The record count behind these bytes is not kept, because
  // SaveToStream counts again.
  if (body.size() < HeaderDataSize) XlsMessages::ThrowException(XlsErr::ErrReadingRecord);
  FHeaderData = std::vector<uint8_t>(body.begin(), body.begin() + HeaderDataSize);
}

// Appends the rule as it is: unlike AddRange, it neither looks for equal settings nor creates a
// header.
int32_t TDataValidationList::Add(std::unique_ptr<TDataValidation> validation) {
  FItems.push_back(std::move(validation));
  return Get_Count() - 1;
}

TDataValidation* TDataValidationList::Get_Item(int32_t index) const {
  if (index < 0 || index >= Get_Count()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  return FItems[static_cast<size_t>(index)].get();
}

int32_t TDataValidationList::GetCount(const TXlsCellRange& range) const {
  int32_t count = 0;
  for (const auto& dv : FItems) {
    const std::vector<TXlsCellRange> ranges = dv->Ranges();
    // A rule counts once however many of its rectangles fit, and partial overlap is not enough:
    // rows 5 to 12 do not count for a range of rows 1 to 10.
    if (std::any_of(ranges.begin(), ranges.end(), [&](const TXlsCellRange& r) { return DataValidationListInside(r, range); })) ++count;
  }
  return count;
}

void TDataValidationList::Clear() {
  FItems.clear();
  FHeaderData.reset();
}

void TDataValidationList::RemoveAt(int32_t index) {
  if (index < 0 || index >= Get_Count()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  // Later rules move down one index. The header stays even when the last rule goes.
  FItems.erase(FItems.begin() + index);
}

void TDataValidationList::ShrinkList() {
  std::erase_if(FItems, [](const std::unique_ptr<TDataValidation>& dv) { return dv->IsEmpty(); });
}

void TDataValidationList::ClearRange(const TXlsCellRange& range, bool dropHeaderWhenEmpty) {
  bool removed = false;
  // The |= calls ClearRange on every rule; a short-circuiting || would stop clearing after the
  // first hit.
  for (const auto& dv : FItems) removed |= dv->ClearRange(range);
  if (removed) ShrinkList();
  if (FItems.empty() && dropHeaderWhenEmpty) FHeaderData.reset();
}

void TDataValidationList::AddRange(const TXlsCellRange& range, const TDataValidationInfo& info, TExcelFile* workbook,
                                   int32_t sheet, bool dropHeaderWhenEmpty, bool isXlsx, bool apiFlag, int32_t baseRow,
                                   int32_t baseCol) {
  // Built before the cells lose their former rule: a failure changes nothing.
  std::unique_ptr<TDataValidation> validation =
      TDataValidation::CreateFromData(info, workbook, sheet, isXlsx, apiFlag, baseRow, baseCol);
  // If this empties the list and drops the header, the overload below starts again from a default
  // header.
  ClearRange(range, dropHeaderWhenEmpty);
  AddRange(range, std::move(validation));
}

// Does not clear the range's former rules; the overload above does that first. When a rule with
// equal settings exists, only that rule grows and the passed one is destroyed on return.
void TDataValidationList::AddRange(const TXlsCellRange& range, std::unique_ptr<TDataValidation> validation) {
  TDataValidation* target = nullptr;
  for (const auto& dv : FItems)
    if (dv->IsDvInfo(*validation)) {
      target = dv.get();
      break;
    }
  if (!target) {
    // Called for its side effect: a list that gains a rule here has a header.
    HeaderData();
    // The raw pointer is taken before the move and stays valid, since the vector moves only the
    // owning pointer, not the rule.
    target = validation.get();
    FItems.push_back(std::move(validation));
  }
  target->AddRange(range);
}

int32_t TDataValidationList::Find(int32_t row, int32_t col, TXlsCellRange& range) const {
  for (int32_t i = 0; i < Get_Count(); ++i)
    if (FItems[static_cast<size_t>(i)]->Contains(row, col, range)) return i;
  // A miss overwrites the caller's range too.
  range = TXlsCellRange::Null();
  return -1;
}

void TDataValidationList::InsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                                             int32_t rowCount, int32_t colCount, int32_t copyMode,
                                             TVevInsertMode insertMode, TSheetInfo& sheetInfo) {
  for (const auto& dv : FItems)
    dv->InsertAndCopyRange(source, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
}

void TDataValidationList::CheckInsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                                                  int32_t rowCount, int32_t colCount, int32_t copyMode,
                                                  TVevInsertMode insertMode, TSheetInfo& sheetInfo) const {
  for (const auto& dv : FItems)
    dv->CheckInsertAndCopyRange(source, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
}

void TDataValidationList::DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                      TSheetInfo& sheetInfo) {
  // A deletion is an insertion with negated counts: deleting 2 rows passes -2.
  for (const auto& dv : FItems) dv->ArrangeInsertRange(range, -rowCount, -colCount, sheetInfo);
  ShrinkList();
}

void TDataValidationList::MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
  for (const auto& dv : FItems) dv->MoveRange(range, newRow, newCol, sheetInfo);
}

void TDataValidationList::UpdateDeletedRanges(TDeletedRanges& deletedRanges) {
  for (const auto& dv : FItems) dv->UpdateDeletedRanges(deletedRanges);
}

void TDataValidationList::CopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol) {
  // The pieces are taken before anything is written, so an overlapping destination cannot alter
  // what is copied.
  PutRange(TakeRange(source), destRow, destCol);
}

TDataValidationList::TRangeCopy TDataValidationList::TakeRange(const TXlsCellRange& source) const {
  TRangeCopy copy{source, {}};
  for (const auto& dv : FItems)
    for (const TXlsCellRange& r : dv->Ranges()) {
      // Intersection of the two rectangles. Rows 2 to 8 against source rows 5 to 10 give 5 to 8;
      // rows 2 to 4 give top 5 and bottom 4, which the next test skips as empty.
      const TXlsCellRange in(std::max(r.Top, source.Top), std::max(r.Left, source.Left),
                             std::min(r.Bottom, source.Bottom), std::min(r.Right, source.Right));
      if (in.Top > in.Bottom || in.Left > in.Right) continue;
      copy.Pieces.emplace_back(dv.get(), in);
    }
  return copy;
}

void TDataValidationList::PutRange(const TRangeCopy& copy, int32_t destRow, int32_t destCol) {
  const TXlsCellRange& source = copy.Source;
  // Offset takes the new top-left cell, not a distance. With source top 5 and destination top 20,
  // a piece starting at row 7 lands on row 22.
  const TXlsCellRange dest = source.Offset(destRow, destCol);
  // Clears rule by rule instead of through the list's ClearRange, which would shrink the list and
  // destroy rules that the pieces still point to.
  for (const auto& dv : FItems) dv->ClearRange(dest);
  // A validation with a piece gets cells again here, so the list never drops it.
  for (const auto& [dv, in] : copy.Pieces)
    dv->AddRange(in.Offset(in.Top + dest.Top - source.Top, in.Left + dest.Left - source.Left));
  ShrinkList();
}

std::unique_ptr<TDataValidationList> TDataValidationList::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TDataValidationList>();
  copy->CopyFrom(*this, sheetInfo);
  return copy;
}

void TDataValidationList::CopyFrom(const TDataValidationList& source, TSheetInfo* sheetInfo) {
  // Appending to the vector while iterating over it would invalidate the loop's iterators.
  if (&source == this) XlsMessages::ThrowException(XlsErr::ErrInternal);
  FHeaderData = source.FHeaderData;
  for (const auto& dv : source.FItems) FItems.push_back(dv->Clone(sheetInfo));
}

void TDataValidationList::ClearObjId() {
  // Without a header there is nothing to do, as the default one already holds this value.
  if (FHeaderData) std::fill(FHeaderData->begin() + 10, FHeaderData->begin() + 14, uint8_t{0xFF});
}

std::vector<uint8_t>& TDataValidationList::HeaderData() {
  if (!FHeaderData) {
    FHeaderData = std::vector<uint8_t>(HeaderDataSize, 0);
    // Must follow the assignment, because ClearObjId skips a missing header.
    ClearObjId();
  }
  return *FHeaderData;
}

int32_t TDataValidationList::HeaderInt(size_t pos) const {
  if (!FHeaderData) return 0;
  const auto& d = *FHeaderData;
  // Little-endian: bytes 2C 01 00 00 give 44 + 256 = 300. Widening to unsigned first keeps the
  // shift by 24 out of the sign bit.
  return static_cast<int32_t>(static_cast<uint32_t>(d[pos]) | (static_cast<uint32_t>(d[pos + 1]) << 8) |
                              (static_cast<uint32_t>(d[pos + 2]) << 16) | (static_cast<uint32_t>(d[pos + 3]) << 24));
}

void TDataValidationList::SetWindow(size_t pos, int32_t value) {
  // Checked before HeaderData(), so a refused value does not create a header.
  if (value < 0 || value > 65535) TVevMessages::ThrowException(VevErr{5}, {u"xyWindow", value, 0, 65535});
  auto& d = HeaderData();
  for (size_t i = 0; i < 4; ++i) d[pos + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

void TDataValidationList::Set_DisablePrompts(bool value) {
  auto& d = HeaderData();
  // Only bit 0 changes; the other flags are kept.
  d[0] = static_cast<uint8_t>(value ? (d[0] | 1) : (d[0] & ~1));
}

int64_t TDataValidationList::TotalSize(const TXlsCellRange* range) const {
  int64_t size = 0;
  for (const auto& dv : FItems) size += dv->TotalSize(range);
  // Adds the 4-byte record head, the 14 settings bytes and the 4-byte count: rules of 100 bytes
  // make 122.
  return size == 0 ? 0 : size + 4 + static_cast<int64_t>(HeaderDataSize) + 4;
}

void TDataValidationList::SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const {
  int64_t records = 0;
  for (const auto& dv : FItems) records += dv->RecordCount(range);
  if (records == 0) return;
  // A list read from DV records without a DVAL writes the default header.
  std::vector<uint8_t> header = FHeaderData.value_or(std::vector<uint8_t>(HeaderDataSize, 0));
  // Has to run before the count is appended, while header.end() still marks the end of the
  // settings.
  if (!FHeaderData) std::fill(header.begin() + 10, header.end(), uint8_t{0xFF});
  for (size_t i = 0; i < 4; ++i) header.push_back(static_cast<uint8_t>(static_cast<uint64_t>(records) >> (8 * i)));
  TDValRecord(DValRecordId, std::move(header)).SaveToStream(dataStream, saveData, 0);
  for (const auto& dv : FItems) dv->SaveToStream(dataStream, saveData, range);
}

int32_t TDataValidationList::CountVersion(bool is2010) const {
  return static_cast<int32_t>(
      std::count_if(FItems.begin(), FItems.end(), [&](const auto& dv) { return dv->Is2010Entry() == is2010; }));
}

int32_t TDataValidationList::CountLongTexts() const {
  // Add accepts rules without cells, so they are filtered out here.
  return static_cast<int32_t>(std::count_if(FItems.begin(), FItems.end(), [](const auto& dv) {
    return !dv->IsEmpty() && dv->HasLongTexts();
  }));
}

} // namespace sarvex
