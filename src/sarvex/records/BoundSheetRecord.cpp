/*
 * Builds, edits and saves the records that list a workbook's sheets, and keeps a name index beside
 * them. A record holds its body as raw bytes: stream position in bytes 0 to 3, flags in 4 and 5,
 * then the name; the accessors work straight on those bytes. TBoundSheetRecordList and
 * TSheetNameList do not update each other, so the caller changes both. The index reads names from
 * the record list to find which positions to move.
 */
#include "sarvex/records/BoundSheetRecord.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/records/ExcelString.h"
#include "sarvex/records/PxlStream.h"

namespace sarvex {

namespace {
std::vector<uint8_t> NewBody(int32_t optionFlags, std::u16string_view name, int64_t offset) {
  std::vector<uint8_t> body(6, 0);
  for (int i = 0; i < 4; ++i) body[i] = static_cast<uint8_t>(static_cast<uint64_t>(offset) >> (8 * i));
  body[4] = static_cast<uint8_t>(optionFlags);
  body[5] = static_cast<uint8_t>(optionFlags >> 8);
  AppendBiff8Text(body, name, 1);
  return body;
}
} // namespace

TBoundSheetRecord::TBoundSheetRecord(int32_t optionFlags, std::u16string_view sheetName, int64_t offset)
    : TxBaseRecord(RecordId, NewBody(optionFlags, sheetName, offset)) {}

TBoundSheetRecord::TBoundSheetRecord(int32_t optionFlags, std::u16string_view sheetName, std::u16string relationshipId)
    : TxBaseRecord(RecordId, NewBody(optionFlags, sheetName, 0)), RelationshipId(std::move(relationshipId)) {}

std::unique_ptr<TBaseRecord> TBoundSheetRecord::MemberwiseClone() const {
  auto copy = std::make_unique<TBoundSheetRecord>(Id, std::vector<uint8_t>{});
  CopyBaseTo(*copy);
  // This field belongs to the derived class, so it is copied here beside what CopyBaseTo carries
  // over.
  copy->RelationshipId = RelationshipId;
  return copy;
}

void TBoundSheetRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const {
  const int32_t plain = std::min<int32_t>(4, static_cast<int32_t>(Data.size()));
  dataStream.WriteHeader(static_cast<uint16_t>(Id), static_cast<uint16_t>(Data.size()));
  dataStream.WriteRaw(Data, 0, plain);
  if (static_cast<int32_t>(Data.size()) > plain)
    dataStream.Write(Data, plain, static_cast<int32_t>(Data.size()) - plain);
  for (const TxBaseRecord* piece = Continue.get(); piece; piece = piece->Continue.get())
    piece->SaveToStream(dataStream, saveData, row);
}

void TBoundSheetRecord::SetOffset(int64_t offset) {
  if (Data.size() < 4) Data.resize(4, 0);
  for (int i = 0; i < 4; ++i) Data[i] = static_cast<uint8_t>(static_cast<uint64_t>(offset) >> (8 * i));
}

void TBoundSheetRecord::Set_OptionFlags1(int32_t value) {
  if (Data.size() < 6) Data.resize(6, 0);
  Data[4] = static_cast<uint8_t>(value);
}

std::u16string TBoundSheetRecord::Get_SheetName() const {
  // The characters may run on into continuation pieces.
  if (Data.size() < 8) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  // ReadStr can move this pointer along the continuation pieces; the cast only drops const for
  // that call.
  TxBaseRecord* record = const_cast<TBoundSheetRecord*>(this);
  int32_t pos = 8;
  std::u16string text;
  uint8_t options = Data[7];
  uint8_t stored = options;
  try {
    TExcelString::ReadStr(record, pos, text, options, stored, Data[6]);
  } catch (const ERangeError&) {
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  }
  return text;
}

void TBoundSheetRecord::Set_SheetName(std::u16string_view name) {
  // The new body is finished before it replaces Data, so a name that is too long leaves the record
  // as it was.
  std::vector<uint8_t> body(Data.begin(), Data.begin() + std::min<std::ptrdiff_t>(6, static_cast<std::ptrdiff_t>(Data.size())));
  body.resize(6, 0);
  AppendBiff8Text(body, name, 1);
  Data = std::move(body);
}

void TBoundSheetRecordList::Insert(int32_t index, std::unique_ptr<TBoundSheetRecord> record) {
  // An index equal to Count() is allowed and appends.
  if (index < 0 || index > Count()) throw ERangeError(u"Range check error");
  FList.insert(FList.begin() + index, std::move(record));
}

void TBoundSheetRecordList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) throw ERangeError(u"Range check error");
  FList.erase(FList.begin() + index);
}

TXlsSheetVisible TBoundSheetRecordList::GetSheetVisible(int32_t index) const {
  // The two low bits are numbered differently from the enum, so a cast would not do; the value 3
  // reads as visible.
  switch ((*this)[index]->Get_OptionFlags1() & 3) {
  case 1: return TXlsSheetVisible::Hidden;
  case 2: return TXlsSheetVisible::VeryHidden;
  default: return TXlsSheetVisible::Visible;
  }
}

void TBoundSheetRecordList::SetSheetVisible(int32_t index, TXlsSheetVisible value) {
  TBoundSheetRecord* r = (*this)[index];
  // The other flag bits are kept: hidden (1) set to very hidden clears to 0, then becomes 2.
  int32_t flags = r->Get_OptionFlags1() & ~3;
  if (value == TXlsSheetVisible::Hidden) flags |= 1;
  if (value == TXlsSheetVisible::VeryHidden) flags |= 2;
  r->Set_OptionFlags1(flags);
}

void TSheetNameList::Shift(const TBoundSheetRecordList& records, int32_t from, int32_t delta) {
  for (int32_t i = std::max(from, 0); i < records.Count(); ++i) {
    const std::u16string name = records.GetSheetName(i);
    int32_t pos;
    // Found by the record's name, not by the stored position; a record whose name is not in the
    // index is passed over.
    if (FNames.TryGetValue(name, pos)) FNames.SetItem(name, pos + delta);
  }
}

void TSheetNameList::Add(const TBoundSheetRecordList& records, int32_t firstToShift, const std::u16string& name,
                         int32_t position) {
  if (FNames.ContainsKey(name)) XlsMessages::ThrowException(XlsErr{35}, {name});
  // Runs after the duplicate check, so a refused name moves nothing, and before the name goes in,
  // so the new entry is not shifted even if records already holds it. Adding at 1 to A=0, B=1 with
  // firstToShift 1 gives A=0, new=1, B=2.
  Shift(records, firstToShift, 1);
  FNames.Add(name, position);
}

std::u16string TSheetNameList::AddUniqueName(const TBoundSheetRecordList& records, int32_t firstToShift,
                                             std::u16string_view prefix, int32_t position) {
  // With Sheet1 and Sheet3 present the count is 2, so Sheet3 is tried first and then Sheet4 is
  // taken.
  int64_t n = FNames.Count() + 1;
  std::u16string name;
  do {
    name = std::u16string(prefix);
    for (char c : std::to_string(n)) name.push_back(static_cast<char16_t>(c));
    ++n;
  } while (FNames.ContainsKey(name));
  Add(records, firstToShift, name, position);
  return name;
}

void TSheetNameList::DeleteSheet(const std::u16string& name, const TBoundSheetRecordList& records, int32_t position) {
  FNames.Remove(name);
  // The deleted record must still be in records here: with position 1 of 3 sheets, the name at
  // index 2 moves to 1. Were the record gone already, that name would sit at index 1 and be
  // missed.
  Shift(records, position + 1, -1);
}

void TSheetNameList::Rename(const std::u16string& oldName, const std::u16string& newName) {
  if (oldName == newName) return;
  const int32_t pos = GetSheet(oldName);
  // A sheet may change the case of its own name.
  if (Get_Item(newName) >= 0 && Get_Item(newName) != pos) XlsMessages::ThrowException(XlsErr{35}, {newName});
  // Removed first, because a name that differs only in case is the same key to the index.
  FNames.Remove(oldName);
  FNames.Add(newName, pos);
}

int32_t TSheetNameList::GetSheet(const std::u16string& name) const {
  int32_t pos;
  if (!FNames.TryGetValue(name, pos)) TVevMessages::ThrowException(VevErr::SheetDoesNotExist, {name});
  return pos;
}

int32_t TSheetNameList::Get_Item(const std::u16string& name) const {
  int32_t pos;
  return FNames.TryGetValue(name, pos) ? pos : -1;
}

std::u16string TSheetNameList::MakeValidSheetName(std::u16string_view name) {
  std::u16string result(name.substr(0, std::min<size_t>(name.size(), 31)));
  for (char16_t& c : result) {
    switch (c) {
    case u'/': case u'\\': case u'?': case u'[': case u']': case u'*': c = u'_'; break;
    case u':': c = u'.'; break;
    default: break;
    }
  }
  // Filled before back() is called, which needs at least one character.
  if (result.empty()) result.push_back(u' ');
  if (result.back() == u'\'') result.back() = u'_';
  return result;
}

void TBoundSheetRecord::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData&) const {
  if (Get_OptionFlags2() != 0) return;
  pxlStream.WriteByte(0x85);
  pxlStream.WriteByte(0x00);
  pxlStream.WriteString8(Get_SheetName());
}

} // namespace sarvex
