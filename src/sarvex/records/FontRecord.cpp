/*
 * Turns FONT bodies into editable records and back, and keeps the list that hands out font
 * indexes. Loading reads the fields through a view over the bytes; saving builds a fresh body from
 * the fields, for both BIFF8 and Pocket Excel. The list owns its records by position and finds
 * equal fonts through a lookup built on first need. That lookup is keyed by pointers to the list's
 * own records, so a change to a compared field, a replacement or a removal has to update or drop
 * it.
 */
#include "sarvex/records/FontRecord.h"

#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

namespace {
constexpr int32_t StaticLength = TFontDat::Get_StaticLength();

// Tests that width bytes from pos lie inside the body, so a truncated record raises ERangeError
// instead of being read past its end.
void CheckBody(const std::vector<uint8_t>& data, int32_t pos, int32_t width) {
  if (pos < 0 || static_cast<size_t>(pos) + width > data.size()) throw ERangeError(u"Range check error");
}
} // namespace

// ---- TFontDat ----

int32_t TFontDat::Word(int32_t pos) const {
  CheckBody(FData, pos, 2);
  return FData[pos] | (FData[pos + 1] << 8);
}

uint8_t TFontDat::Byte(int32_t pos) const {
  CheckBody(FData, pos, 1);
  return FData[pos];
}

void TFontDat::SetWord(int32_t pos, int32_t value) {
  CheckBody(FData, pos, 2);
  // Low byte first, and only the low 16 bits are kept: 700 (0x02BC) is stored as BC 02.
  FData[pos] = static_cast<uint8_t>(value);
  FData[pos + 1] = static_cast<uint8_t>(value >> 8);
}

TVevFontStyles TFontDat::GetStyle() const {
  TVevFontStyles style = TVevFontStyles::None;
  const int32_t options = Word(2);
  // Only a weight of exactly 700 counts as bold. A semi-bold 600 gives a regular style, and the
  // record keeps the number itself in Weight.
  if (Word(6) == TFontRecordIds::BoldWeight) style |= TVevFontStyles::Bold;
  if (options & 0x02) style |= TVevFontStyles::Italic;
  if (options & 0x08) style |= TVevFontStyles::StrikeOut;
  if (options & 0x10) style |= TVevFontStyles::Outline;
  if (options & 0x20) style |= TVevFontStyles::Shadow;
  if (options & 0x40) style |= TVevFontStyles::Condense;
  if (options & 0x80) style |= TVevFontStyles::Extend;
  switch (Word(8)) {
  case 1: style |= TVevFontStyles::Superscript; break;
  case 2: style |= TVevFontStyles::Subscript; break;
  default: break;
  }
  return style;
}

TVevUnderline TFontDat::GetUnderline() const {
  switch (Byte(10)) {
  case 0x01: return TVevUnderline::Single;
  case 0x02: return TVevUnderline::Double;
  case 0x21: return TVevUnderline::SingleAccounting;
  case 0x22: return TVevUnderline::DoubleAccounting;
  // Codes outside the four known ones read as no underline.
  default: return TVevUnderline::None;
  }
}

uint8_t TFontDat::UnderlineCode(TVevUnderline underline) {
  switch (underline) {
  case TVevUnderline::Single: return 0x01;
  case TVevUnderline::Double: return 0x02;
  case TVevUnderline::SingleAccounting: return 0x21;
  case TVevUnderline::DoubleAccounting: return 0x22;
  default: return 0x00;
  }
}

std::u16string TFontDat::GetName(const TEncoding* encoding) const {
  int32_t pos = StaticLength;
  if (!encoding) return ReadBiff8Text(FData, pos, 1);
  // In this form the length byte counts bytes of the code page, not characters, so the range is
  // checked in bytes before decoding.
  const int32_t count = Byte(pos);
  CheckBody(FData, pos + 1, count);
  return encoding->GetString(std::span<const uint8_t>(FData).subspan(static_cast<size_t>(pos + 1), count));
}

// ---- TFontRecord ----

TFontRecord::TFontRecord(int32_t id, std::span<const uint8_t> body, const TEncoding* encoding) : Id(id) {
  // The view needs a vector it can write to, while the body comes as a read-only span, hence the
  // copy.
  std::vector<uint8_t> bytes(body.begin(), body.end());
  if (bytes.size() < static_cast<size_t>(StaticLength)) throw ERangeError(u"Range check error");
  TFontDat dat(bytes);
  Name = dat.GetName(encoding);
  Height = dat.Get_Height();
  Color = TExcelColor::FromBiff8ColorIndex(dat.Get_ColorIndex());
  Style = dat.GetStyle();
  Underline = dat.GetUnderline();
  Family = dat.Get_Family();
  CharSet = dat.Get_CharSet();
  Reserved1 = dat.Get_Reserved1();
  Reserved = dat.Get_Reserved();
  Weight = dat.Get_Weight();
}

// Weight stays -1, so the weight written is derived from the bold flag.
TFontRecord::TFontRecord(const TVevFont& font, bool reusable)
    : Name(font.Name), Height(font.Size20), Color(font.Color), Style(font.Style), Underline(font.Underline),
      Family(font.Family), CharSet(font.CharSet), Scheme(font.Scheme), Reusable(reusable) {}

TVevFont TFontRecord::VevFont() const {
  return TVevFont::Create(Name, Height, Color, Style, Underline, Family, CharSet, Scheme);
}

int32_t TFontRecord::Get_Weight() const {
  const bool bold = HasStyles(Style, TVevFontStyles::Bold);
  // A loaded 600 is returned while the style is not bold. Once Bold is set it no longer agrees and
  // 700 is returned; a loaded 700 whose Bold was cleared gives 400.
  if (Weight >= 0 && (Weight == TFontRecordIds::BoldWeight) == bold) return Weight;
  return bold ? TFontRecordIds::BoldWeight : TFontRecordIds::NormalWeight;
}

bool TFontRecord::SameFont(const TFontRecord& other) const {
  // Written weights are compared, not the raw field, so a font loaded with 400 equals a regular
  // one made from a value, whose Weight is -1. The reserved fields, Id and Reusable play no part.
  return Name == other.Name && Height == other.Height && Color == other.Color && Style == other.Style &&
         Underline == other.Underline && Family == other.Family && CharSet == other.CharSet &&
         Scheme == other.Scheme && Get_Weight() == other.Get_Weight();
}

bool TFontRecord::Equals(const TSarvexObject* other) const {
  // The cast yields null for a null pointer or another type, and both compare as not equal.
  const auto* font = dynamic_cast<const TFontRecord*>(other);
  return font && SameFont(*font);
}

int32_t TFontRecord::GetHashCode() const {
  // The weight is left out, so fonts that differ only there share a hash and SameFont separates
  // them.
  return HashCoder::GetHashObj({Name, Height, Color.GetHashCode(), static_cast<int32_t>(Style),
                                static_cast<int32_t>(Underline), static_cast<int32_t>(Family),
                                static_cast<int32_t>(CharSet), static_cast<int32_t>(Scheme)});
}

void TFontRecord::SetColor(TFontRecordList* list, const TExcelColor& color) {
  // Colour is part of the equality of the lookup's keys, and those keys are the records
  // themselves. Changing it in place could make two keys equal or leave an entry standing for a
  // font it no longer is, so the lookup is dropped and rebuilt when next needed.
  if (list) list->InvalidateCache();
  Color = color;
}

void TFontRecord::SetScheme(TFontRecordList* list, TFontScheme scheme) {
  // The scheme is compared by the lookup too, so the same rule holds as for the colour.
  if (list) list->InvalidateCache();
  Scheme = scheme;
}

std::vector<uint8_t> TFontRecord::SaveToBiff8(TExcelFile* workbook) const {
  // The fixed 14 bytes come first as zeros, so the name lands at offset 14; the setters then fill
  // the fields in place.
  std::vector<uint8_t> body(static_cast<size_t>(StaticLength), 0);
  AppendBiff8Text(body, Name, 1);
  TFontDat dat(body);
  dat.Set_Height(Height);
  int32_t options = Reserved1 ? 0x01 : 0;
  if (HasStyles(Style, TVevFontStyles::Italic)) options |= 0x02;
  // A single underline is written twice, as this bit and as the code in byte 10. Loading uses byte
  // 10 alone.
  if (Underline == TVevUnderline::Single) options |= 0x04;
  if (HasStyles(Style, TVevFontStyles::StrikeOut)) options |= 0x08;
  if (HasStyles(Style, TVevFontStyles::Outline)) options |= 0x10;
  if (HasStyles(Style, TVevFontStyles::Shadow)) options |= 0x20;
  if (HasStyles(Style, TVevFontStyles::Condense)) options |= 0x40;
  if (HasStyles(Style, TVevFontStyles::Extend)) options |= 0x80;
  dat.Set_GrBit(options);
  dat.Set_ColorIndex(workbook ? Color.GetBiff8ColorIndex(workbook, TAutomaticColor::Font, ColorCache)
                              : Color.GetBiff8ColorIndex(nullptr, TAutomaticColor::Font));
  dat.Set_BoldStyle(Get_Weight());
  // One word holds both, so subscript wins when both flags are set.
  dat.Set_SuperSub(HasStyles(Style, TVevFontStyles::Subscript)     ? 2
                   : HasStyles(Style, TVevFontStyles::Superscript) ? 1
                                                                   : 0);
  dat.Set_Underline(TFontDat::UnderlineCode(Underline));
  dat.Set_Family(Family);
  dat.Set_CharSet(CharSet);
  dat.Set_Reserved(Reserved);
  return body;
}

std::unique_ptr<TBaseRecord> TFontRecord::MemberwiseClone() const {
  return std::unique_ptr<TFontRecord>(new TFontRecord(*this));
}

std::unique_ptr<TBaseRecord> TFontRecord::DoCopyTo(TSheetInfo* sheetInfo) const {
  auto copy = std::unique_ptr<TFontRecord>(new TFontRecord(*this));
  // The copy starts afresh: it may be shared by equal fonts again and has no CopyIndex, whereas
  // MemberwiseClone keeps both as they are.
  copy->Reusable = true;
  copy->CopyIndex = -1;
  return copy;
}

void TFontRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const {
  const std::vector<uint8_t> body = SaveToBiff8(saveData.Workbook);
  // The size in the header covers the body only; TotalSize adds 4 for the header itself.
  dataStream.WriteHeader(static_cast<uint16_t>(Id), static_cast<uint16_t>(body.size()));
  dataStream.Write(body, static_cast<int32_t>(body.size()));
}

void TFontRecord::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData& saveData) const {
  std::vector<uint8_t> body = SaveToBiff8(saveData.Get_Workbook());
  // Replaces the BIFF8 colour index at offset 4 with the Pocket Excel one. Only the 14 fixed bytes
  // of this body are written, since the name follows in its own form.
  BitOps::SetWord(body, 4, Color.GetPxlColorIndex(saveData.Get_Workbook()));
  pxlStream.WriteByte(0x31);
  pxlStream.Write(body, 0, 14);
  pxlStream.WriteString8(Name);
}

// Gives the length of the body SaveToBiff8 builds without building it, so the two must change
// together.
int32_t TFontRecord::TotalSizeNoHeaders() const { return StaticLength + Biff8TextSize(Name, 1); }

// ---- TFontRecordList ----

TFontRecordList::~TFontRecordList() { FCache.reset(); }

namespace {
// Both THash overloads go through here, so a font value and an equal record hash alike; otherwise
// AddFont would miss fonts already in the list. Any field added here must also be compared by
// SameFont and TEqual.
size_t LookupHash(std::u16string_view name, int32_t height, TVevFontStyles style, TVevUnderline underline) {
  size_t h = static_cast<uint32_t>(HashCoder::Hash(name));
  h = h * 31 + static_cast<uint32_t>(height);
  h = h * 31 + static_cast<uint32_t>(style);
  return h * 31 + static_cast<uint32_t>(underline);
}

// The weight word a record made from the font writes (it has no weight read from a file).
int32_t WeightOf(const TVevFont& font) {
  return HasStyles(font.Style, TVevFontStyles::Bold) ? TFontRecordIds::BoldWeight : TFontRecordIds::NormalWeight;
}
} // namespace

size_t TFontRecordList::THash::operator()(const TFontRecord* r) const {
  return r ? LookupHash(r->Name, r->Height, r->Style, r->Underline) : 0;
}

size_t TFontRecordList::THash::operator()(const TVevFont& f) const {
  return LookupHash(f.Name, f.Size20, f.Style, f.Underline);
}

// The same as SameFont against a record made from the font.
bool TFontRecordList::TEqual::operator()(const TVevFont& f, const TFontRecord* r) const {
  return r != nullptr && r->Name == f.Name && r->Height == f.Size20 && r->Color == f.Color && r->Style == f.Style &&
         r->Underline == f.Underline && r->Family == f.Family && r->CharSet == f.CharSet && r->Scheme == f.Scheme &&
         r->Get_Weight() == WeightOf(f);
}

int32_t TFontRecordList::IndexToPosition(int32_t fontIndex) const {
  // With six fonts, index 5 gives position 4 and index 6 position 5, while 4, 7 and negative
  // values all fall back to position 0.
  int32_t position = fontIndex == 4 ? 0 : fontIndex > 4 ? fontIndex - 1 : fontIndex;
  if (position < 0 || position >= Get_Count()) position = 0;
  return position;
}

void TFontRecordList::CacheFonts() {
  FCache = std::make_unique<TCache>(static_cast<size_t>(Get_Count()) + 8);
  // Lowest positions first, so each distinct font maps to its lowest index.
  for (int32_t p = 0; p < Get_Count(); ++p)
    if (FList[p]->Reusable) FCache->try_emplace(FList[p].get(), PositionToIndex(p));
}

void TFontRecordList::OnAdd(const TFontRecord* record, int32_t position) {
  if (!FCache || !record->Reusable) return;
  const int32_t index = PositionToIndex(position);
  auto found = FCache->find(record);
  if (found != FCache->end()) {
    // An equal font with a lower index keeps the entry.
    if (found->second <= index) return;
    // Erased and inserted again rather than given a new index, because the key must be the record
    // at that position and assigning would keep the old pointer.
    FCache->erase(found);
  }
  FCache->emplace(record, index);
}

void TFontRecordList::OnDelete(const TFontRecord* record, int32_t position) {
  if (!FCache || !record->Reusable) return;
  auto found = FCache->find(record);
  // When the entry belongs to this record, its key is about to dangle, and an equal font further
  // on may have to take its place, so the whole lookup goes. Otherwise the entry belongs to
  // another equal record and stays right.
  if (found != FCache->end() && found->second == PositionToIndex(position)) FCache.reset();
}

int32_t TFontRecordList::AddFont(const TVevFont& font) {
  if (!FCache) CacheFonts();
  auto found = FCache->find(font);
  if (found != FCache->end()) return found->second;
  // The count before the append is the new font's position: on a list of 4 fonts it becomes index
  // 5.
  const int32_t count = Get_Count();
  Add(std::make_unique<TFontRecord>(font, true));
  return PositionToIndex(count);
}

int32_t TFontRecordList::AddNotReusableFont(std::unique_ptr<TFontRecord> record) {
  const int32_t count = Get_Count();
  // A record that still has Reusable set would enter the lookup here and could then be shared.
  Add(std::move(record));
  return PositionToIndex(count);
}

TVevFont TFontRecordList::GetFont(int32_t fontIndex) const {
  if (FList.empty()) return TVevFont::Create();
  return FList[IndexToPosition(fontIndex)]->VevFont();
}

TFontRecord* TFontRecordList::GetFontRecord(int32_t fontIndex) const { return Get_Item(IndexToPosition(fontIndex)); }

void TFontRecordList::SetFont(int32_t fontIndex, const TVevFont& font) {
  if (fontIndex == 4) return;
  // IndexToPosition is not used here because it maps bad indexes to position 0, and the first font
  // would be overwritten.
  const int32_t position = fontIndex > 4 ? fontIndex - 1 : fontIndex;
  if (position < 0 || position >= Get_Count()) return;
  Replace(position, std::make_unique<TFontRecord>(font, FList[position]->Reusable));
}

void TFontRecordList::Replace(int32_t position, std::unique_ptr<TFontRecord> record) {
  // Has to run before the assignment, which destroys the old record: the lookup still hashes and
  // compares its fields.
  OnDelete(FList[position].get(), position);
  FList[position] = std::move(record);
  OnAdd(FList[position].get(), position);
}

std::vector<int32_t> TFontRecordList::MergeFromPxlFont(TFontRecordList& source) {
  std::vector<int32_t> indexes;
  if (source.FList.empty()) return indexes;
  std::vector<std::unique_ptr<TFontRecord>> moved = std::move(source.FList);
  source.FList.clear();
  // The source's lookup points at records that now belong to this function, so it goes along with
  // the list.
  source.FCache.reset();
  if (FList.empty())
    Add(std::move(moved[0]));
  else
    Replace(0, std::move(moved[0]));
  indexes.push_back(0);
  // A file saved from a workbook holds that workbook's fonts: one this list has already is
  // taken, not added a second time.
  if (!FCache) CacheFonts();
  for (size_t i = 1; i < moved.size(); ++i) {
    // Fonts added in this loop join the lookup through Add, so equal reusable fonts within the
    // source also end up on one index. If the second font is already here at index 6 and the third
    // is new to a list of 7, the result is 0, 6, 8.
    const auto found = moved[i]->Reusable ? FCache->find(moved[i].get()) : FCache->end();
    if (found != FCache->end()) {
      indexes.push_back(found->second);
      continue;
    }
    // Taken before Add, while the count is still the position the font will get.
    indexes.push_back(PositionToIndex(Get_Count()));
    Add(std::move(moved[i]));
  }
  return indexes;
}

void TFontRecordList::Add(std::unique_ptr<TFontRecord> record) {
  FList.push_back(std::move(record));
  OnAdd(FList.back().get(), Get_Count() - 1);
}

// Later fonts move down one position and so change index: the font at index 5 becomes index 3.
// Indexes held elsewhere are not adjusted here.
void TFontRecordList::Delete(int32_t position) {
  if (position < 0 || position >= Get_Count()) throw EArgumentOutOfRangeException(u"Index out of bounds");
  // Must come before the erase, while the record still exists to be looked up.
  OnDelete(FList[position].get(), position);
  FList.erase(FList.begin() + position);
  // The fonts after it moved down: their indices in the lookup are no longer right.
  if (position < Get_Count()) FCache.reset();
}

void TFontRecordList::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  // Records go out in position order, which is what gives them their indexes; nothing is written
  // for the skipped index 4.
  for (const auto& record : FList) record->SaveToStream(dataStream, saveData, 0);
}

void TFontRecordList::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const {
  for (const auto& record : FList) record->SaveToPxl(pxlStream, 0, saveData);
}

int32_t TFontRecordList::TotalSize() const {
  int32_t total = 0;
  for (const auto& record : FList) total += record->TotalSize();
  return total;
}

} // namespace sarvex
