/*
 * Reads, edits and writes the small fixed-size records of a sheet's settings. Settings that fit
 * one word go out through a shared helper, straight from a value. Records that keep their loaded
 * body check its length once in the constructor, and the accessors then read fixed offsets of that
 * body. WSBOOL is unpacked into separate flags and packed again on saving, so only the bits named
 * here survive a load and save.
 */
#include "sarvex/records/SheetSettingsRecords.h"

#include <algorithm>
#include <stdexcept>

#include "sarvex/records/PxlStream.h"

namespace sarvex {

namespace {

// Sets a minimum only: a longer body is accepted and kept whole. Constructors call it after the
// body has moved into Data, so it must be given Data and not the emptied argument.
void RequireLength(const std::vector<uint8_t>& data, size_t length) {
  if (data.size() < length) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}

void SaveWord(IDataStream& dataStream, uint16_t id, int32_t value) {
  dataStream.WriteHeader(id, 2);
  dataStream.Write16(static_cast<uint16_t>(value));
}

} // namespace

void TPrintHeadersRecord::SaveRecord(IDataStream& dataStream, bool value) { SaveWord(dataStream, 0x002A, value ? 1 : 0); }

void TPrintGridLinesRecord::SaveRecord(IDataStream& dataStream, bool value) {
  SaveWord(dataStream, 0x002B, value ? 1 : 0);
}

TGutsRecord::TGutsRecord() : TxBaseRecord(0x0080, std::vector<uint8_t>(8, 0)), RecalcGuts(true) {}

TGutsRecord::TGutsRecord(int32_t id, std::vector<uint8_t> data) : TxBaseRecord(id, std::move(data)) {
  RequireLength(Data, 8);
}

std::unique_ptr<TBaseRecord> TGutsRecord::MemberwiseClone() const {
  auto copy = std::make_unique<TGutsRecord>(Id, Data);
  // The constructor used for the copy leaves the flag false, so a copy of a newly created record
  // would lose its request for recomputation without this line.
  copy->RecalcGuts = RecalcGuts;
  return copy;
}

// Level 2 stores a gutter of (2 + 1) × 12 + 17 = 53 and a level word of 3. The level getters
// return that stored word, so they give 3 after a set of 2.
void TGutsRecord::SetLevel(int32_t gutterPos, int32_t levelPos, int32_t level) {
  if (level <= 0) {
    SetWord(gutterPos, 0);
    SetWord(levelPos, 0);
    return;
  }
  const int32_t l = std::min(level, 7);
  SetWord(gutterPos, (l + 1) * 12 + 17);
  SetWord(levelPos, l + 1);
}

// The default height is 0xFF = 255 twips, which is 12.75 points, with no option flags set.
TDefaultRowHeightRecord::TDefaultRowHeightRecord() : TxBaseRecord(0x0225, {0, 0, 0xFF, 0}) {}

TDefaultRowHeightRecord::TDefaultRowHeightRecord(int32_t id, std::vector<uint8_t> data)
    : TxBaseRecord(id, std::move(data)) {
  RequireLength(Data, 4);
}

std::unique_ptr<TBaseRecord> TDefaultRowHeightRecord::MemberwiseClone() const {
  return std::make_unique<TDefaultRowHeightRecord>(Id, Data);
}

// The bit numbers must match the masks in GetData, where bit 8 and up lie in the high byte. A
// default TWsBool gives bits 0, 6, 7 and 10, that is 0x04C1.
uint16_t TWsBool::ToWord() const {
  int32_t w = 0;
  w |= BitOps::BoolToBit(ShowAutoBreaks, 0);
  w |= BitOps::BoolToBit(Dialog, 4);
  w |= BitOps::BoolToBit(ApplyStyles, 5);
  w |= BitOps::BoolToBit(RowSumsBelow, 6);
  w |= BitOps::BoolToBit(ColSumsRight, 7);
  w |= BitOps::BoolToBit(FitToPage, 8);
  w |= BitOps::BoolToBit(DisplayGuts, 10);
  w |= BitOps::BoolToBit(SyncHoriz, 12);
  w |= BitOps::BoolToBit(SyncVert, 13);
  w |= BitOps::BoolToBit(AltExprEval, 14);
  w |= BitOps::BoolToBit(AltFormulaEntry, 15);
  return static_cast<uint16_t>(w);
}

TWsBool TWsBoolRecord::GetData(std::span<const uint8_t> data) {
  if (data.size() < 2) throw std::out_of_range("WSBOOL record too short");
  const uint8_t lo = data[0];
  const uint8_t hi = data[1];
  TWsBool r;
  r.ShowAutoBreaks = (lo & 0x01) != 0;
  r.Dialog = (lo & 0x10) != 0;
  r.ApplyStyles = (lo & 0x20) != 0;
  r.RowSumsBelow = (lo & 0x40) != 0;
  r.ColSumsRight = (lo & 0x80) != 0;
  r.FitToPage = (hi & 0x01) != 0;
  r.DisplayGuts = (hi & 0x0C) != 0;
  r.SyncHoriz = (hi & 0x10) != 0;
  r.SyncVert = (hi & 0x20) != 0;
  r.AltExprEval = (hi & 0x40) != 0;
  r.AltFormulaEntry = (hi & 0x80) != 0;
  return r;
}

void TWsBoolRecord::SaveWsBool(IDataStream& dataStream, const TWsBool& value) {
  SaveWord(dataStream, 0x0081, value.ToWord());
}

TSyncRecord::TSyncRecord(std::span<const uint8_t> data) {
  if (data.size() < 4) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  Row = BitOps::GetWord(data, 0);
  Col = BitOps::GetWord(data, 2);
}

void TSyncRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const {
  dataStream.WriteHeader(0x0097, 4);
  dataStream.WriteRow(Row);
  dataStream.WriteCol(Col);
}

TDimensionsRecord::TDimensionsRecord(int32_t id, std::vector<uint8_t> data) : TxBaseRecord(id, std::move(data)) {
  RequireLength(Data, 14);
}

void TDimensionsRecord::WriteDimensions(IDataStream& dataStream, int32_t firstRow, int32_t lastRow, int32_t firstCol,
                                        int32_t lastCol) {
  // The values are widened to 64 bits so that adding 1 to the largest 32-bit row cannot overflow
  // before the cut. A last row of -1 becomes 0, and a last row of 70000 becomes 65536.
  const auto cut = [](int64_t v, int64_t max) { return static_cast<uint32_t>(std::max<int64_t>(0, std::min(v, max))); };
  dataStream.WriteHeader(0x0200, 14);
  dataStream.Write32(cut(firstRow, 65535));
  dataStream.Write32(cut(static_cast<int64_t>(lastRow) + 1, 65536));
  dataStream.Write16(static_cast<uint16_t>(cut(firstCol, 255)));
  dataStream.Write16(static_cast<uint16_t>(cut(static_cast<int64_t>(lastCol) + 1, 256)));
  dataStream.Write16(0);
}

void TAutoFilterInfoRecord::SaveRecord(IDataStream& dataStream, int32_t count) { SaveWord(dataStream, 0x009D, count); }

bool TAutoFilter12Record::Get_IsSheetAutoFilter() const {
  return Data.size() >= 44 && GetCardinal(40) == 0xFFFFFFFF;
}

TGuid TAutoFilter12Record::Get_CustomView() const {
  TGuid g;
  if (Data.size() < 60) return g;
  g.D1 = static_cast<uint32_t>(GetCardinal(44));
  g.D2 = GetWord(48);
  g.D3 = GetWord(50);
  // The first three parts are little-endian numbers, while the last eight bytes are copied in the
  // order they stand.
  std::copy_n(Data.begin() + 52, 8, g.D4.begin());
  return g;
}

void TFilterModeRecord::SaveRecord(IDataStream& dataStream) { dataStream.WriteHeader(0x009B, 0); }

void TUnitsRecord::SaveRecord(IDataStream& dataStream, int32_t value) { SaveWord(dataStream, 0x1001, value); }

void TDefaultRowHeightRecord::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData&) const {
  pxlStream.WriteByte(0x25);
  pxlStream.Write16((Get_Flags() & 0x02) != 0 ? 1 : 0);
  pxlStream.Write16(static_cast<uint16_t>(Get_Height()));
}

} // namespace sarvex
