/*
 * Keeps a shape's options as a table from 14-bit id to value, together with the binary record that
 * stands for it. AfterCreate decodes loaded bytes into Options; the setters change Options and
 * call Sync, which encodes the table again through GetBiff8Data and refreshes the sizes and the
 * entry count in the header. Picture entries point at records of a shared store and are written as
 * positions in it, so saving encodes once more. BlipIds lists the ids whose picture references
 * this table has counted, and Register enters the table in the drawing's lookups once its options
 * are complete.
 */
#include "sarvex/drawing/EscherOPTRecord.h"

#include <cmath>

#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/core/uDictionary.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/RowColSize.h"

namespace sarvex {

namespace {

constexpr int32_t GTextRTF = 0xC1;
constexpr int32_t EquationXml = 0x30C;

[[noreturn]] void LoadError() { XlsMessages::ThrowException(XlsErr{20}); }

TEscherRecordHeader NewHeader() { return TEscherRecordHeader(3, TEscherOPTRecord::RecordType, 0); }

} // namespace

// The id chooses the encoding: UTF-8 or one byte per character with a single zero at the end,
// otherwise little-endian UTF-16 with two zeros. "A" under an ordinary id becomes 41 00 00 00.
// DecodeOptionString must choose by the same ids.
std::vector<uint8_t> EncodeOptionString(int32_t id, const std::u16string& text) {
  std::vector<uint8_t> out;
  if (id == EquationXml) {
    const std::string utf8 = morvaine::runtime::Utf16ToUtf8(text);
    out.assign(utf8.begin(), utf8.end());
    out.push_back(0);
  } else if (id == GTextRTF) {
    for (char16_t c : text) out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  } else {
    for (char16_t c : text) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

std::u16string DecodeOptionString(int32_t id, std::span<const uint8_t> bytes) {
  std::u16string text;
  if (id == EquationXml) {
    text = morvaine::runtime::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } else if (id == GTextRTF) {
    for (uint8_t b : bytes) text.push_back(b);
  } else {
    // Two bytes make one character, low byte first; an odd byte at the end is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

TEscherOPTRecord::TEscherOPTRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* dwgGroupCache,
                                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(header, dwgGroupCache, dwgCache, parent) {}

TEscherOPTRecord::TEscherOPTRecord(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                                   TEscherContainerRecord* parent)
    : TEscherDataRecord(NewHeader(), dwgGroupCache, dwgCache, parent, true) {
  IsPicture = false;
  // Makes Data, the sizes and the header agree with the still empty table.
  Sync();
}

// Makes a table outside any drawing that carries its own anchor and object; GetObj falls back to
// that object when there is no container.
TEscherOPTRecord::TEscherOPTRecord(const TClientAnchor& anchor, std::unique_ptr<RUrObj> obj)
    : TEscherDataRecord(NewHeader(), nullptr, nullptr, nullptr, true), FAnchor(anchor), FObj(std::move(obj)) {}

TEscherOPTRecord::~TEscherOPTRecord() {
  // While the whole drawing is being destroyed nothing is unregistered or released one by one.
  if (DwgCache && DwgCache->Destroying) return;
  if (DwgCache && DwgCache->OptByName) DwgCache->OptByName->Remove(this);
  if (DwgCache && DwgCache->Blip) DwgCache->Blip->Remove(this);
  // The pictures this table counted lose one reference each.
  for (int32_t id : BlipIds) {
    const auto found = Options.find(id);
    if (found != Options.end() && found->second.Get_IsBSE() && found->second.BSE) found->second.BSE->Release();
  }
}

std::unique_ptr<TEscherRecord> TEscherOPTRecord::MemberwiseClone() const {
  std::unique_ptr<TEscherOPTRecord> copy(new TEscherOPTRecord(*this));
  // A copy made while settings are held back has its bytes follow its table at once.
  if (copy->FBatched) {
    copy->FBatched = false;
    // Sync does nothing while FBatched is set, so the flag has to be cleared first.
    copy->Sync();
  }
  return copy;
}

std::unique_ptr<TEscherRecord> TEscherOPTRecord::DoCopyTo(int32_t rowOfs, int32_t colOfs, TEscherDwgCache* dwgCache,
                                                          TEscherDwgGroupCache* dwgGroupCache,
                                                          TSheetInfo* sheetInfo) const {
  std::unique_ptr<TEscherRecord> result = TEscherDataRecord::DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo);
  auto& copy = static_cast<TEscherOPTRecord&>(*result);
  // The ids taken over from the source stand for references counted by the source. Clearing them
  // now also means that if a later step throws, the copy's destructor releases nothing it never
  // counted.
  copy.BlipIds.clear();
  for (auto& [id, value] : copy.Options) value = CloneProp(sheetInfo, id, value);
  // Another workbook's store gets its own entries: an equal picture there is shared, any
  // other one is added.
  if (!BlipIds.empty() && dwgGroupCache != DwgGroupCache) {
    if (!dwgGroupCache || !dwgGroupCache->BStore) XlsMessages::ThrowException(XlsErr::ErrInternal);
    TEscherRecordList& target = *dwgGroupCache->BStore->ContainedRecords;
    for (int32_t id : BlipIds) {
      const TEscherBSERecord* source = Options.at(id).BSE;
      if (!source) continue;
      std::unique_ptr<TEscherRecord> clone = source->DoCopyTo(0, 0, dwgCache, dwgGroupCache, sheetInfo);
      clone->Parent = dwgGroupCache->BStore;
      int32_t position = 0;
      // Find also reports the position: that of an equal picture, or where the new one belongs.
      // After the insert the entry at that position is the right one in both cases.
      if (!target.Find(clone.get(), position)) target.Insert(position, std::move(clone));
      copy.Options[id] = TEscherSubRecordValue(static_cast<TEscherBSERecord*>(target.Get_Item(position)));
    }
  }
  // References are counted only now, when the copy's entries point at their final pictures;
  // counting earlier would raise the source store's counts for a copy into another workbook.
  for (int32_t id : BlipIds) {
    copy.BlipIds.push_back(id);
    if (TEscherBSERecord* bse = copy.Options[id].BSE) bse->AddRef();
  }
  // The XLSX values are the copy's own.
  if (RawShapeLine) copy.RawShapeLine = RawShapeLine->Clone();
  if (RawShapeFill) copy.RawShapeFill = RawShapeFill->Clone();
  if (ShapeGeom) copy.ShapeGeom = ShapeGeom->Clone();
  if (RawShapeFont) copy.RawShapeFont = RawShapeFont->Clone();
  if (RawShapeEffects) copy.RawShapeEffects = RawShapeEffects->Clone();
  if (BodyPr) copy.BodyPr = BodyPr->Clone();
  // Comes last because it relies on the copy's name and on a filled BlipIds.
  copy.Register();
  return result;
}

void TEscherOPTRecord::Register() {
  if (!DwgCache) return;
  if (DwgCache->OptByName) {
    DwgCache->OptByName->AddShapeName(this);
    DwgCache->OptByName->AddShapeId(this);
  }
  // Only tables that hold a counted picture enter the picture lookup.
  if (DwgCache->Blip && !BlipIds.empty()) DwgCache->Blip->Add(this);
}

std::u16string TEscherOPTRecord::Get_ShapeName() const { return Has(0x380) ? GetString(0x380) : std::u16string(); }

void TEscherOPTRecord::Set_ShapeName(const std::u16string& name) {
  if (name == Get_ShapeName()) return;
  // The table leaves the lookup while it still carries the old name, and is added again once the
  // new one is stored.
  if (DwgCache && DwgCache->OptByName) DwgCache->OptByName->Remove(this);
  if (name.empty())
    RemoveProperty(0x380);
  else
    SetStringProperty(0x380, name);
  if (DwgCache && DwgCache->OptByName) DwgCache->OptByName->AddShapeName(this);
}

int64_t TEscherOPTRecord::GetShapeId() const {
  const auto* container = dynamic_cast<const TEscherSpContainerRecord*>(Parent);
  // -1 stands for a table that is not attached to a shape.
  return container && container->Sp ? container->Sp->Get_ShapeId() : -1;
}

// For these ids GetComplexLen works out the length from the array's own header instead of using
// the stored length.
bool TEscherOPTRecord::IsIMSOArray(int32_t id) {
  switch (id) {
  case 0x145: case 0x146: case 0x151: case 0x152: case 0x155: case 0x157: case 0x197: case 0x1CF:
  case 0x383: case 0x3A0: case 0x504: case 0x508: case 0x54F: case 0x58F: case 0x5CF: case 0x60F:
    return true;
  default:
    return false;
  }
}

int64_t TEscherOPTRecord::GetComplexLen(int32_t id, std::span<const uint8_t> data, int64_t valueOffset,
                                        int64_t complexOffset) {
  int64_t len = BitOps::GetCardinal(data, static_cast<int32_t>(valueOffset));
  if (len > 0 && IsIMSOArray(id)) {
    // The array header must be there to be read.
    if (complexOffset + 6 > static_cast<int64_t>(data.size())) LoadError();
    const int64_t count = BitOps::GetWord(data, static_cast<int32_t>(complexOffset));
    int64_t size = static_cast<int16_t>(BitOps::GetWord(data, static_cast<int32_t>(complexOffset + 4)));
    // A negative element size stands for four times the real one: 0xFFF0 reads as -16 and means 4
    // bytes. With 3 elements the length is 3 * 4 + 6 = 18, the 6 being the array header.
    if (size < 0) size = -size / 4;
    len = count * size + 6;
  }
  return len;
}

bool TEscherOPTRecord::NamesStoredPicture(int32_t id, int64_t value) const {
  // The picture and fill-picture entries hold a picture's place in the store by definition. Some
  // writers leave their blip-id flag off; a value the store holds is read as that picture all the
  // same. Any other value stays a number, as it was written.
  constexpr int32_t Pib = 0x104, FillBlip = 0x186;
  if (id != Pib && id != FillBlip) return false;
  const TEscherBStoreRecord* store = DwgGroupCache ? DwgGroupCache->BStore : nullptr;
  // Places count from 1, so 0 names no picture and the value equal to the count names the last
  // one.
  return store && value > 0 && value <= store->Get_Count() &&
         dynamic_cast<const TEscherBSERecord*>(store->ContainedRecords->Get_Item(static_cast<int32_t>(value - 1)));
}

void TEscherOPTRecord::AfterCreate() {
  const int64_t n = Instance();
  const int64_t dataSize = static_cast<int64_t>(Data.size());
  // The complex bytes follow all the fixed six-byte entries, in entry order: with 3 entries they
  // start at 18.
  int64_t complexOffset = 6 * n;
  Options.clear();
  for (int64_t i = 0; i < n; ++i) {
    const int64_t p = 6 * i;
    if (p + 6 > dataSize) LoadError();
    const int32_t w = BitOps::GetWord(Data, static_cast<int32_t>(p));
    // The low 14 bits are the id, 0x4000 flags a blip id and 0x8000 complex data. The word 0x4104,
    // for instance, is id 0x104 with the blip flag.
    const int32_t id = w & 0x3FFF;
    const int64_t v = BitOps::GetCardinal(Data, static_cast<int32_t>(p + 2));
    if (w & 0x8000) {
      const int64_t len = GetComplexLen(id, Data, p + 2, complexOffset);
      // Complex bytes past the record are refused, never read.
      if (len < 0 || complexOffset + len > dataSize) LoadError();
      // A repeated id is an error for complex data, while a repeated simple entry may replace an
      // earlier number.
      if (Options.count(id)) ThrowRepeatedKey();
      std::vector<uint8_t> bytes(Data.begin() + complexOffset, Data.begin() + complexOffset + len);
      // The blip flag of a complex entry is kept in Number, so that GetBiff8Data can write it
      // back.
      Options[id] = TEscherSubRecordValue(std::move(bytes), (w & 0x4000) != 0);
      complexOffset += len;
      continue;
    }
    // A later simple entry replaces an earlier one, but never a picture this table counted.
    if (const auto earlier = Options.find(id); earlier != Options.end() && earlier->second.Get_IsBSE()) LoadError();
    if ((w & 0x4000) || NamesStoredPicture(id, v)) {
      // Pictures lock their aspect ratio and prefer relative size by default; the getters for
      // those flags use this as their default.
      IsPicture = true;
      if (v > 0) {
        TEscherBStoreRecord* store = DwgGroupCache ? DwgGroupCache->BStore : nullptr;
        if (!store) LoadError();
        // Checked before the cast below, so v - 1 is a valid index that fits in an int32.
        if (v > store->Get_Count()) throw EArgumentOutOfRangeException(u"Index out of bounds");
        auto* bse = dynamic_cast<TEscherBSERecord*>(store->ContainedRecords->Get_Item(static_cast<int32_t>(v - 1)));
        if (!bse) LoadError();
        // Every reference is counted here: counts stored in the file are not trusted.
        bse->AddRef();
        BlipIds.push_back(id);
        Options[id] = TEscherSubRecordValue(bse);
      } else {
        // The blip flag with place 0 means an entry without a picture. It gets a value of its own
        // so that it is written back with its flag.
        Options[id] = TEscherSubRecordValue::Get_EmptyBlip();
      }
    } else {
      Options[id] = TEscherSubRecordValue(static_cast<uint32_t>(v));
    }
  }
  // Repeated simple entries have collapsed into one, so the bytes and the header count are rebuilt
  // from the table.
  Sync();
  Register();
}

void TEscherOPTRecord::SetNumbers(std::span<const std::pair<uint16_t, uint32_t>> entries) {
  Options.clear();
  // Masking drops any flag bits, so every entry becomes a plain number, and a later pair with the
  // same id wins.
  for (const auto& [id, value] : entries) Options[id & 0x3FFF] = TEscherSubRecordValue(value);
  Sync();
  Register();
}

const TEscherSubRecordValue* TEscherOPTRecord::Get(int32_t id) const {
  const auto found = Options.find(id);
  // The pointer leads into the table and is valid only until that entry is erased.
  return found == Options.end() ? nullptr : &found->second;
}

void TEscherOPTRecord::Sync() {
  // While settings are held back the bytes lag behind the table; whoever clears FBatched has to
  // call Sync, as MemberwiseClone does.
  if (FBatched) return;
  // A BSE written at its current place in the store.
  Data = GetBiff8Data();
  TotalDataSize = static_cast<int32_t>(Data.size());
  LoadedDataSize = TotalDataSize;
  // The entry count goes above the low four bits, which are kept: 3 entries with low bits 3 give
  // 0x33.
  Pre = (static_cast<int32_t>(Options.size()) << 4) | (Pre & 0xF);
}

std::vector<uint8_t> TEscherOPTRecord::GetBiff8Data() const { return GetBiff8Data(nullptr); }

std::vector<uint8_t> TEscherOPTRecord::GetBiff8Data(const IRowColSize* sizes) const {
  // An arrow from XLSX writes the adjust values its size on the sheet gives; only the ids the
  // table holds are replaced, so the sizes stay those of the table.
  std::map<int32_t, TEscherSubRecordValue> extra;
  if (sizes && Is2007() && IsArrow()) extra = GetArrowExtra(sizes);
  size_t size = 6 * Options.size();
  for (const auto& [id, value] : Options)
    if (value.Get_IsComplexData()) size += value.ComplexData.size();
  std::vector<uint8_t> out(size, 0);
  int32_t fixed = 0;
  // Two write positions advance side by side: fixed over the six-byte entries, and this one over
  // the complex bytes behind them. Both follow the order of the table, which is the order
  // AfterCreate reads them in.
  size_t complex = 6 * Options.size();
  for (const auto& [id, own] : Options) {
    const auto replaced = extra.find(id);
    // Only a number gives way to a computed value. A complex entry's bytes are already counted in
    // the size, and replacing it would leave a gap.
    const TEscherSubRecordValue& value =
        replaced != extra.end() && own.Get_IsNumber() ? replaced->second : own;
    int32_t word = id;
    uint32_t number = 0;
    switch (value.ValueType) {
    case TEscherSubRecordValueType::ComplexData:
      word |= 0x8000 | (value.Number ? 0x4000 : 0);
      number = static_cast<uint32_t>(value.ComplexData.size());
      std::copy(value.ComplexData.begin(), value.ComplexData.end(), out.begin() + static_cast<ptrdiff_t>(complex));
      complex += value.ComplexData.size();
      break;
    case TEscherSubRecordValueType::BSE: {
      word |= 0x4000;
      const TEscherBStoreRecord* store = value.BSE && value.BSE->DwgGroupCache ? value.BSE->DwgGroupCache->BStore : nullptr;
      const int32_t at = store ? store->ContainedRecords->IndexOf(value.BSE) : -1;
      // The position is looked up on each encoding because inserting other pictures moves it.
      // Adding 1 matches the v - 1 in AfterCreate, and 0 is written when the picture is no longer
      // in a store.
      number = at >= 0 ? static_cast<uint32_t>(at + 1) : 0;
      break;
    }
    case TEscherSubRecordValueType::EmptyBlip: word |= 0x4000; break;
    case TEscherSubRecordValueType::Number: number = value.Number; break;
    default: break;
    }
    // The entry's place was counted above: its six bytes are written in place, little-endian.
    uint8_t* const entry = out.data() + fixed;
    entry[0] = static_cast<uint8_t>(word);
    entry[1] = static_cast<uint8_t>(word >> 8);
    for (int32_t k = 0; k < 4; ++k) entry[2 + k] = static_cast<uint8_t>(number >> (8 * k));
    fixed += 6;
  }
  return out;
}

void TEscherOPTRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, TBreakList* breakList) const {
  // Pictures are written at their place in the store as it stands now.
  auto& self = const_cast<TEscherOPTRecord&>(*this);
  self.Sync();
  if (Is2007() && IsArrow() && saveData.CurrentSheet) {
    const RowColSize sizes(100, 1.0, 1.0, saveData.CurrentSheet);
    // Only numbers are replaced, so the length stays the one Sync has just recorded. Options keeps
    // its own values, and the next Sync puts them back into Data.
    self.Data = GetBiff8Data(&sizes);
  }
  TEscherDataRecord::SaveToStream(dataStream, saveData, breakList);
}

// ---- getters

uint32_t TEscherOPTRecord::GetUInt(int32_t id, uint32_t defaultValue) const {
  const TEscherSubRecordValue* value = Get(id);
  return value ? value->Get_AsNumber() : defaultValue;
}

int32_t TEscherOPTRecord::GetInt(int32_t id, int32_t defaultValue) const {
  const TEscherSubRecordValue* value = Get(id);
  return value ? static_cast<int32_t>(value->Get_AsNumber()) : defaultValue;
}

double TEscherOPTRecord::Get1616(int32_t id, double defaultValue) const {
  const TEscherSubRecordValue* value = Get(id);
  if (!value) return defaultValue;
  const uint32_t v = value->Get_AsNumber();
  // The high half is signed and the low half is always added: 0x00018000 is 1.5, and 0xFFFF8000 is
  // -1 + 0.5 = -0.5.
  return static_cast<int16_t>(v >> 16) + (v & 0xFFFF) / 65536.0;
}

bool TEscherOPTRecord::GetBool(int32_t groupId, uint16_t mask, std::optional<bool> defaultValue) const {
  const uint32_t v = GetUInt(groupId, 0);
  // The high half says whether the flag was set at all. For mask 0x80, 0x00800000 is an explicit
  // false, while 0 or a missing entry gives the default.
  if (v & (static_cast<uint32_t>(mask) << 16)) return (v & mask) == mask;
  return defaultValue.value_or(false);
}

bool TEscherOPTRecord::GetBool(int32_t groupId, uint32_t mask) const { return (GetUInt(groupId, 0) & mask) == mask; }

TEscherBSERecord* TEscherOPTRecord::GetBlip(int32_t id) const {
  const TEscherSubRecordValue* value = Get(id);
  // Unlike the other getters, this one throws when the id is missing.
  if (!value) ThrowKeyNotFound();
  return value->Get_AsBSE();
}

std::vector<uint8_t> TEscherOPTRecord::GetByteArrayProp(int32_t id) const {
  const TEscherSubRecordValue* value = Get(id);
  return value && value->Get_IsComplexData() ? value->ComplexData : std::vector<uint8_t>();
}

std::u16string TEscherOPTRecord::GetString(int32_t id) const { return DecodeOptionString(id, GetByteArrayProp(id)); }

int32_t TEscherOPTRecord::PropLen(int32_t id) const {
  const TEscherSubRecordValue* value = Get(id);
  if (!value) return 0;
  // Counts the six-byte entry plus any complex bytes, so 10 bytes of data make 16.
  return 6 + (value->Get_IsComplexData() ? static_cast<int32_t>(value->ComplexData.size()) : 0);
}

// ---- setters

void TEscherOPTRecord::SetValue(int32_t id, TEscherSubRecordValue value) {
  Options[id] = std::move(value);
  Sync();
}

void TEscherOPTRecord::SetIntProperty(int32_t id, int32_t value, std::optional<int32_t> defaultValue) {
  // The casts keep the bit pattern, so a negative number reads back unchanged through GetInt.
  SetUIntProperty(id, static_cast<uint32_t>(value),
                  defaultValue ? std::optional<uint32_t>(static_cast<uint32_t>(*defaultValue)) : std::nullopt);
}

void TEscherOPTRecord::SetUIntProperty(int32_t id, uint32_t value, std::optional<uint32_t> defaultValue) {
  // A fill colour of its own replaces the fill kept from XLSX.
  if (id == 0x181) RawShapeFill.reset();
  // A value equal to the default is expressed by having no entry. Without a default the value is
  // stored even when it is 0.
  if (defaultValue && *defaultValue == value) {
    RemoveProperty(id);
    return;
  }
  SetValue(id, TEscherSubRecordValue(value));
}

uint32_t TEscherOPTRecord::To1616(double value) {
  // Going through int64 lets a negative value wrap to its two's complement form: -0.5 gives
  // -32768, stored as 0xFFFF8000, which Get1616 reads back as -0.5.
  return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(value * 65536.0)));
}

void TEscherOPTRecord::SetInt1616Property(int32_t id, std::optional<double> defaultValue, double value) {
  SetUIntProperty(id, To1616(value), defaultValue ? std::optional<uint32_t>(To1616(*defaultValue)) : std::nullopt);
}

void TEscherOPTRecord::SetBoolProperty(int32_t groupId, uint32_t bits, bool andCurrent, bool orCurrent) {
  const uint32_t current = GetUInt(groupId, 0);
  // The AND comes before the OR. Callers clear bits with an inverted mask and andCurrent, set them
  // with orCurrent, and with neither they replace the whole word. A missing entry counts as 0.
  if (andCurrent) bits &= current;
  if (orCurrent) bits |= current;
  SetUIntProperty(groupId, bits);
}

void TEscherOPTRecord::SetByteArrayProperty(int32_t id, std::vector<uint8_t> bytes) {
  const TEscherSubRecordValue* current = Get(id);
  // The flag of an existing complex value is carried over and has to be read before the erase
  // below; a new entry gets it set.
  const bool blipFlag = current && current->Get_IsComplexData() ? current->Number != 0 : true;
  // Overwriting a picture would lose a reference this table has counted, so it is refused.
  if (current && current->Get_IsBSE()) XlsMessages::ThrowException(XlsErr::ErrInternal);
  Options.erase(id);
  // Empty bytes leave the id without an entry.
  if (!bytes.empty()) Options[id] = TEscherSubRecordValue(std::move(bytes), blipFlag);
  Sync();
}

void TEscherOPTRecord::SetStringProperty(int32_t id, const std::u16string& text) {
  if (text.empty()) {
    // Empty text removes the entry instead of storing a lone terminator.
    RemoveProperty(id);
    return;
  }
  SetByteArrayProperty(id, EncodeOptionString(id, text));
}

void TEscherOPTRecord::RemoveProperty(int32_t id) {
  const auto found = Options.find(id);
  // A picture reference is given up only through the picture operations.
  if (found == Options.end() || found->second.Get_IsBSE()) return;
  Options.erase(found);
  Sync();
}

void TEscherOPTRecord::RemoveProperties(int32_t firstId, int32_t lastId) {
  // Both ends are included, and picture entries within the range stay, as RemoveProperty passes
  // over them.
  for (int32_t id = lastId; id >= firstId; --id) RemoveProperty(id);
}

} // namespace sarvex
