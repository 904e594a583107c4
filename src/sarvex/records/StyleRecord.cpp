/*
 * Turns STYLE and STYLEEX record bodies into style objects and back, and keeps the styles in a
 * list that can be searched by name, position or XF index. A style is filled from its STYLE body
 * first; AddStyleEx then merges in the STYLEEX data, and a save writes both records again. XF
 * indexes may be translated by a map on reading and by the offsets in TSaveData on saving. The
 * list owns the styles, while FByName and FNormalStyle only point into it, so additions, removals
 * and renames go through OnAdd and OnDelete. Sorting is put off until a search needs it, so a
 * position may stop being valid after Search or SetStyle.
 */
#include "sarvex/records/StyleRecord.h"

#include <algorithm>

#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8Text.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/styles/BuiltInStyles.h"

namespace sarvex {

namespace {
// Message codes for Raise, which casts them to VevErr; their numbers must stay equal to the values
// of that enum.
constexpr int32_t StyleDoesNotExist = 155;
constexpr int32_t StyleAlreadyExists = 156;
constexpr int32_t StyleCannotBeRenamed = 157;
constexpr int32_t StyleCannotBeDeleted = 158;

// Bounds check made before bytes are read from a body. The sum is taken in 64 bits, so a large
// position or count cannot wrap around and pass.
void Need(std::span<const uint8_t> data, int64_t pos, int64_t count) {
  if (pos < 0 || count < 0 || pos + count > static_cast<int64_t>(data.size())) throw ERangeError(u"Range check error");
}

// Appends the low 16 bits, low byte first; higher bits are dropped silently, so callers check the
// range beforehand.
void Put16(std::vector<uint8_t>& out, int32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
} // namespace

// ---- TStyleRecord ----

TStyleRecord::TStyleRecord(std::u16string name, int32_t xf, int32_t builtInId, int32_t level, bool hidden,
                           bool customBuiltIn, int32_t category)
    : Name(ValidateName(name, true)), Category(category), XF(xf), BuiltInId(builtInId), Level(level), Hidden(hidden),
      CustomBuiltIn(customBuiltIn) {}

// The low 12 bits of the first word are the XF index and bit 15 marks a built-in style: 0x8010
// gives XF 16, built-in. Such a body holds an id and a level in place of a name, so the name and
// category come from TBuiltInStyles.
TStyleRecord::TStyleRecord(std::span<const uint8_t> body, const TEncoding* encoding) {
  Need(body, 0, 2);
  const int32_t word = body[0] | (body[1] << 8);
  XF = word & 0x0FFF;
  if (word & 0x8000) {
    Need(body, 2, 2);
    BuiltInId = body[2];
    // 0xFF stands for no level and becomes -1; StyleExBody turns a negative level back into 0xFF.
    Level = body[3] == 0xFF ? -1 : body[3];
    Name = TBuiltInStyles::GetName(BuiltInId, Level);
    Category = TBuiltInStyles::GetCategory(BuiltInId);
    return;
  }
  // With an encoding the name is a 1-byte count and that many encoded bytes; without one it is
  // BIFF8 text with a 2-byte count.
  if (encoding) {
    Need(body, 2, 1);
    const int32_t count = body[2];
    Need(body, 3, count);
    Name = encoding->GetString(body.subspan(3, static_cast<size_t>(count)));
  } else {
    int32_t pos = 2;
    Name = ReadBiff8Text(body, pos, 2);
  }
}

// Parses as above, then replaces the file's XF index by the one the map gives. A null map keeps
// the index as read.
TStyleRecord::TStyleRecord(std::span<const uint8_t> body, const TBiff8XFMap* map, const TEncoding* encoding)
    : TStyleRecord(body, encoding) {
  if (map) XF = map->GetStyleXF2007(XF);
}

std::unique_ptr<TStyleRecord> TStyleRecord::CreateBuiltIn(int32_t id, int32_t xf, int32_t level) {
  return std::make_unique<TStyleRecord>(TBuiltInStyles::GetName(id, level), xf, id, level, false, false,
                                        TBuiltInStyles::GetCategory(id));
}

std::unique_ptr<TStyleRecord> TStyleRecord::CreateUserDefined(std::u16string name, int32_t xf, bool hidden) {
  return std::make_unique<TStyleRecord>(std::move(name), xf, -1, -1, hidden, false, 0);
}

// For a built-in style the name passed in is ignored in favour of the one derived from id and
// level. A negative id means a user-defined style, whose name must pass ValidateName in the
// constructor.
std::unique_ptr<TStyleRecord> TStyleRecord::CreateFromXlsx(std::u16string name, int32_t xf, int32_t builtInId,
                                                           int32_t level, bool hidden, bool customBuiltIn) {
  if (builtInId >= 0) name = TBuiltInStyles::GetName(builtInId, level);
  return std::make_unique<TStyleRecord>(std::move(name), xf, builtInId, level, hidden, customBuiltIn,
                                        TBuiltInStyles::GetCategory(builtInId));
}

// With raise false, an empty result is the sign of an unusable name, which is unambiguous because
// an empty name is itself refused.
std::u16string TStyleRecord::ValidateName(std::u16string_view name, bool raise) {
  if (name.empty()) {
    if (raise) TVevMessages::ThrowException(VevErr::NameEmpty);
    return {};
  }
  if (name.size() > static_cast<size_t>(MaxNameLength)) {
    if (raise) TVevMessages::ThrowException(VevErr::NameTooLong, {MaxNameLength});
    return {};
  }
  return std::u16string(name);
}

bool TStyleRecord::IsInternal(std::u16string_view name) { return name.size() == 1 && name[0] < u' '; }

std::u16string TStyleRecord::NormalizedName() const {
  return BuiltInId >= 0 ? TBuiltInStyles::GetName(BuiltInId, Level) : Name;
}

void TStyleRecord::Set_Name(std::u16string_view name) { Name = ValidateName(name, true); }

// Takes over what a STYLE body cannot carry. Name, XF and Level stay as they were, and a STYLEEX
// that is not built-in resets BuiltInId to -1.
void TStyleRecord::AddStyleEx(const TStyleExRecord& styleEx) {
  Hidden = styleEx.Get_Hidden();
  CustomBuiltIn = styleEx.Get_CustomBuitIn();
  Category = styleEx.Get_Category();
  BuiltInId = styleEx.Get_IsBuiltIn() ? styleEx.Get_BuiltInId() : -1;
  XFProps = styleEx.Get_XFProps();
}

// Written out by hand because FutureStorage is uniquely owned and needs a deep clone. A field
// added to the class must be added here too, or copies lose it.
TStyleRecord::TStyleRecord(const TStyleRecord& other)
    : TBaseRecord(other), Name(other.Name), Category(other.Category), XF(other.XF), BuiltInId(other.BuiltInId),
      Level(other.Level), Hidden(other.Hidden), CustomBuiltIn(other.CustomBuiltIn), XFProps(other.XFProps),
      Implicit(other.Implicit), FutureStorage(TFutureStorage::Clone(other.FutureStorage.get())) {}

std::unique_ptr<TBaseRecord> TStyleRecord::MemberwiseClone() const {
  return std::unique_ptr<TStyleRecord>(new TStyleRecord(*this));
}

// Expects the XF index as already mapped for the file. A built-in style gives exactly 4 bytes: XF
// 16 is stored as 0x8010, followed by id and level.
std::vector<uint8_t> TStyleRecord::StyleBody(int32_t biff8XF) const {
  std::vector<uint8_t> body;
  if (Get_IsBiff8BuiltIn()) {
    Put16(body, (biff8XF & 0x0FFF) | 0x8000);
    body.push_back(static_cast<uint8_t>(BuiltInId));
    body.push_back(static_cast<uint8_t>(Get_iLevelBiff8()));
  } else {
    Put16(body, biff8XF & 0x0FFF);
    AppendBiff8Text(body, Name, 2);
  }
  return body;
}

// Fixed part of 18 bytes: the record id padded with zeros to 12 bytes, flags at 12, category at
// 13, built-in id at 14, level at 15 and name length at 16. The name starts at 18 and the
// properties follow it. TStyleExRecord reads the name and properties at these same offsets.
std::vector<uint8_t> TStyleRecord::StyleExBody() const {
  std::vector<uint8_t> body;
  Put16(body, StyleExId);
  body.resize(12, 0);
  // A visible built-in style that was customised gets 1 + 4 = 5.
  body.push_back(static_cast<uint8_t>((BuiltInId >= 0 ? 1 : 0) | (Hidden ? 2 : 0) | (CustomBuiltIn ? 4 : 0)));
  body.push_back(static_cast<uint8_t>(Category));
  body.push_back(BuiltInId >= 0 ? static_cast<uint8_t>(BuiltInId) : 0xFF);
  body.push_back(Level >= 0 ? static_cast<uint8_t>(Level) : 0xFF);
  if (Name.size() > 0xFFFF) XlsMessages::ThrowException(XlsErr::ErrInvalidString);
  Put16(body, static_cast<int32_t>(Name.size()));
  for (char16_t c : Name) Put16(body, c);
  // Without properties four zero bytes still close the body; TotalSizeNoHeaders counts the same 4.
  if (XFProps.empty())
    body.insert(body.end(), 4, 0);
  else
    body.insert(body.end(), XFProps.begin(), XFProps.end());
  return body;
}

void TStyleRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t) const {
  if (Implicit) return;
  const std::vector<int32_t>& styleMap = saveData.Offsets;
  // An index outside the map is written unchanged, so an empty map means no translation.
  const int32_t xf = XF >= 0 && static_cast<size_t>(XF) < styleMap.size() ? styleMap[static_cast<size_t>(XF)] : XF;
  // Checked after mapping and before StyleBody, whose 12-bit mask would otherwise turn a too large
  // index into that of another XF.
  if (xf < 0 || xf > MaxXF) XlsMessages::ThrowException(XlsErr::ErrTooManyXFs);
  const std::vector<uint8_t> style = StyleBody(xf);
  CheckRecordBodySize(style.size());
  // Both bodies are built before anything is written, so a failure leaves no half style.
  const std::vector<uint8_t> ex = Get_NeedsStyleEx() ? StyleExBody() : std::vector<uint8_t>();
  CheckRecordBodySize(ex.size());
  dataStream.WriteHeader(RecordId, static_cast<uint16_t>(style.size()));
  dataStream.Write(style, static_cast<int32_t>(style.size()));
  if (!Get_NeedsStyleEx()) return;
  dataStream.WriteHeader(StyleExId, static_cast<uint16_t>(ex.size()));
  dataStream.Write(ex, static_cast<int32_t>(ex.size()));
}

// Must agree with the bytes SaveToStream writes. The header of the STYLEEX record is included
// here, and only that of the STYLE record is left to TotalSize. A built-in style named Normal that
// needs a STYLEEX and has no properties gives 4 + 4 + 18 + 12 + 4 = 42, and TotalSize 46.
int32_t TStyleRecord::TotalSizeNoHeaders() const {
  if (Implicit) return 0;
  const int32_t style = Get_IsBiff8BuiltIn() ? 4 : 2 + Biff8TextSize(Name, 2);
  if (!Get_NeedsStyleEx()) return style;
  const int32_t props = XFProps.empty() ? 4 : static_cast<int32_t>(XFProps.size());
  return style + 4 + 18 + 2 * static_cast<int32_t>(Name.size()) + props;
}

int32_t TStyleRecord::TotalSize() const { return Implicit ? 0 : TotalSizeNoHeaders() + 4; }

// Orders by the same lower-case form that Key uses; the binary search in Search depends on the two
// agreeing. Anything that is not a style sorts before this one.
int32_t TStyleRecord::CompareTo(const TBaseRecord* other) const {
  const auto* style = dynamic_cast<const TStyleRecord*>(other);
  if (!style) return 1;
  const int c = LowerCaseForHash(Name).compare(LowerCaseForHash(style->Name));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---- TStyleExRecord ----

uint8_t TStyleExRecord::Byte(int32_t pos) const {
  Need(Data, pos, 1);
  return Data[pos];
}

// Counts UTF-16 units, not bytes, so the name takes twice this many bytes.
int32_t TStyleExRecord::NameLength() const {
  Need(Data, 16, 2);
  return Data[16] | (Data[17] << 8);
}

// A built-in style's name is derived from id and level, and the stored text is not looked at. For
// other styles the whole name must lie within the body, or the range check throws.
std::u16string TStyleExRecord::Get_Name() const {
  if (Get_IsBuiltIn()) return TBuiltInStyles::GetName(Get_BuiltInId(), Get_Level());
  const int32_t n = NameLength();
  Need(Data, 18, 2 * static_cast<int64_t>(n));
  std::u16string name(static_cast<size_t>(n), u'\0');
  for (int32_t i = 0; i < n; ++i) name[i] = static_cast<char16_t>(Data[18 + 2 * i] | (Data[19 + 2 * i] << 8));
  return name;
}

// Everything behind the name is returned as raw bytes; a 6-character name makes them start at 18 +
// 12 = 30. A missing or too large block gives an empty result, which StyleExBody later writes as
// four zero bytes.
std::vector<uint8_t> TStyleExRecord::Get_XFProps() const {
  const int64_t start = 18 + 2 * static_cast<int64_t>(NameLength());
  const int64_t size = static_cast<int64_t>(Data.size()) - start;
  if (size <= 0 || size >= MaxXFPropsSize) return {};
  return std::vector<uint8_t>(Data.begin() + start, Data.end());
}

std::unique_ptr<TBaseRecord> TStyleExRecord::MemberwiseClone() const {
  return std::make_unique<TStyleExRecord>(Id, Data);
}

// ---- TStyleRecordList ----

TStyleRecordList::~TStyleRecordList() = default;

std::u16string TStyleRecordList::Key(std::u16string_view name) { return LowerCaseForHash(name); }

// Callers rely on this not returning: RenameStyle, for one, uses the style pointer right after its
// null check.
void TStyleRecordList::Raise(int32_t code, std::u16string_view name) {
  TVevMessages::ThrowException(static_cast<VevErr>(code), {std::u16string(name)});
}

// Among styles with the same key the one added last is found by name. The style with XF 0 becomes
// the normal style.
void TStyleRecordList::OnAdd(TStyleRecord* record) {
  FByName.insert_or_assign(Key(record->Name), record);
  if (record->XF == 0) FNormalStyle = record;
}

// Needs the record alive and still under its old name, since the key is computed from it. During a
// rename the record is still in FList, which is why the loop skips it. As emplace does not
// overwrite, the first remaining namesake in list order takes over.
void TStyleRecordList::OnDelete(TStyleRecord* record) {
  auto found = FByName.find(Key(record->Name));
  if (found != FByName.end() && found->second == record) {
    FByName.erase(found);
    // Another style of the same name read from a file takes its place.
    for (const auto& other : FList)
      if (other.get() != record && Key(other->Name) == Key(record->Name)) FByName.emplace(Key(other->Name), other.get());
  }
  if (FNormalStyle == record) FNormalStyle = nullptr;
}

void TStyleRecordList::Add(std::unique_ptr<TStyleRecord> record) {
  FList.push_back(std::move(record));
  FSorted = false;
  OnAdd(FList.back().get());
}

// Leaves FSorted alone, so the position has to keep the list in name order if it is sorted, as the
// one from Search does.
void TStyleRecordList::Insert(int32_t position, std::unique_ptr<TStyleRecord> record) {
  if (position < 0 || position > Count()) throw EArgumentOutOfRangeException(u"Index out of bounds");
  TStyleRecord* raw = record.get();
  FList.insert(FList.begin() + position, std::move(record));
  OnAdd(raw);
}

// The record is moved out and held until the end, because OnDelete still reads its name. Removing
// an element does not disturb the sort order.
void TStyleRecordList::Delete(int32_t position) {
  if (position < 0 || position >= Count()) throw EArgumentOutOfRangeException(u"Index out of bounds");
  std::unique_ptr<TStyleRecord> removed = std::move(FList[position]);
  FList.erase(FList.begin() + position);
  OnDelete(removed.get());
}

// The stable sort leaves styles with equal names in their present order.
void TStyleRecordList::SortOptional() {
  if (FSorted) return;
  std::stable_sort(FList.begin(), FList.end(),
                   [](const auto& a, const auto& b) { return a->CompareTo(b.get()) < 0; });
  FSorted = true;
}

// Returns whether the name exists; if not, position is where it belongs. With Comma and Normal in
// the list, Good gives false and position 1. The list may be reordered first, so positions
// obtained earlier may no longer fit.
bool TStyleRecordList::Search(std::u16string_view name, int32_t& position) {
  SortOptional();
  const std::u16string key = Key(name);
  auto it = std::lower_bound(FList.begin(), FList.end(), key,
                             [](const auto& style, const std::u16string& k) { return Key(style->Name) < k; });
  position = static_cast<int32_t>(it - FList.begin());
  return it != FList.end() && Key((*it)->Name) == key;
}

// Uses the map, so it neither sorts the list nor changes positions.
TStyleRecord* TStyleRecordList::Find(std::u16string_view name) const {
  auto found = FByName.find(Key(name));
  return found == FByName.end() ? nullptr : found->second;
}

int32_t TStyleRecordList::GetStyle(int32_t position) const {
  if (position < 0 || position >= Count()) {
    const std::string digits = std::to_string(position);
    Raise(StyleDoesNotExist, std::u16string(digits.begin(), digits.end()));
  }
  return FList[position]->XF;
}

// Gives -1 both for an unknown style and for an invalid name, without throwing.
int32_t TStyleRecordList::GetStyle(std::u16string_view name) const {
  const std::u16string valid = TStyleRecord::ValidateName(name, false);
  if (valid.empty()) return -1;
  const TStyleRecord* style = Find(valid);
  return style ? style->XF : -1;
}

std::u16string TStyleRecordList::GetStyleName(int32_t position) const {
  // Called only for its range check, which throws on a bad position.
  GetStyle(position);
  return FList[position]->Name;
}

// XF 0 is answered from FNormalStyle alone. For other indexes the search runs backwards, so of
// several styles sharing an XF the last in the current order wins.
std::u16string TStyleRecordList::GetStyleNameFromXF(int32_t xf) const {
  if (xf == 0) return FNormalStyle ? FNormalStyle->Name : std::u16string();
  for (auto it = FList.rbegin(); it != FList.rend(); ++it)
    if ((*it)->XF == xf) return (*it)->Name;
  return {};
}

// Points an existing style at xf, or creates the style when the name is new.
void TStyleRecordList::SetStyle(std::u16string_view name, int32_t xf) {
  const std::u16string valid = TStyleRecord::ValidateName(name, true);
  int32_t position = 0;
  if (Search(valid, position)) {
    TStyleRecord* style = FList[position].get();
    if (style == FNormalStyle && xf != 0) FNormalStyle = nullptr;
    style->XF = xf;
    // The old properties came with the former XF and would not fit the new one. Clearing Implicit
    // makes an outline style that was only assumed so far be written on save.
    style->XFProps.clear();
    style->Implicit = false;
    if (xf == 0) FNormalStyle = style;
    return;
  }
  int32_t level = 0;
  // A negative id means the name is not a built-in one; otherwise level is filled in for
  // CreateBuiltIn.
  const int32_t id = TBuiltInStyles::GetIdAndLevel(valid, level);
  std::unique_ptr<TStyleRecord> style =
      id >= 0 ? TStyleRecord::CreateBuiltIn(id, xf, level) : TStyleRecord::CreateUserDefined(valid, xf, false);
  Insert(position, std::move(style));
}

// All checks come before the first change, so a refused rename leaves the list as it was. Built-in
// names are refused on both sides.
void TStyleRecordList::RenameStyle(std::u16string_view oldName, std::u16string_view newName) {
  const std::u16string oldValid = TStyleRecord::ValidateName(oldName, true);
  const std::u16string newValid = TStyleRecord::ValidateName(newName, true);
  if (HasStyle(newValid)) Raise(StyleAlreadyExists, newValid);
  TStyleRecord* style = Find(oldValid);
  if (!style) Raise(StyleDoesNotExist, oldValid);
  int32_t level = 0;
  if (TBuiltInStyles::GetIdAndLevel(newValid, level) >= 0) Raise(StyleCannotBeRenamed, newValid);
  if (style->IsBuiltInStyle()) Raise(StyleCannotBeRenamed, oldValid);
  // The map entry has to go while the style still carries its old name; OnAdd then enters it under
  // the new one. Its place in the list may no longer fit the order, so the next search sorts
  // again.
  OnDelete(style);
  style->Name = newValid;
  OnAdd(style);
  FSorted = false;
}

void TStyleRecordList::DeleteStyle(std::u16string_view name, TXFRecordList* cellFormats) {
  const std::u16string valid = TStyleRecord::ValidateName(name, true);
  int32_t position = 0;
  if (!Search(valid, position)) Raise(StyleDoesNotExist, valid);
  if (FList[position]->IsBuiltInStyle()) Raise(StyleCannotBeDeleted, valid);
  // Read before Delete, which destroys the style. The cell formats are updated only after the
  // style is gone, and a null list skips that step.
  const int32_t xf = FList[position]->XF;
  Delete(position);
  if (cellFormats) cellFormats->UpdateChangedStyleInCellXF(xf, nullptr, true);
}

// Must run after the matching style was added: a STYLEEX without a match is ignored. Only the
// first match is updated, and unlike in Find, case counts.
void TStyleRecordList::AddStyleEx(const TStyleExRecord& styleEx) {
  // The STYLEEX name must match the style's exactly.
  const std::u16string name = styleEx.Get_Name();
  for (const auto& style : FList)
    if (style->Name == name) {
      style->AddStyleEx(styleEx);
      return;
    }
}

// Fills in the outline styles for XF 1 to 14, alternating row and column: XF 1 is row level 0, XF
// 2 column level 0 and XF 14 column level 6. Names already present are left alone. The added
// styles are marked Implicit, so they count as size 0 and are not written.
void TStyleRecordList::AddBiff8Outlines() {
  for (int32_t k = 1; k <= 14; ++k) {
    const int32_t id = (k % 2 == 1) ? TBuiltInStyles::RowLevelId : TBuiltInStyles::ColLevelId;
    const int32_t level = (k - 1) / 2;
    if (HasStyle(TBuiltInStyles::GetName(id, level))) continue;
    std::unique_ptr<TStyleRecord> style = TStyleRecord::CreateBuiltIn(id, k, level);
    style->Implicit = true;
    Add(std::move(style));
  }
}

// Writes in the current list order, which is by name once a search has sorted the list.
void TStyleRecordList::SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
  for (const auto& style : FList) style->SaveToStream(dataStream, saveData, 0);
}

int32_t TStyleRecordList::TotalSize() const {
  int32_t total = 0;
  for (const auto& style : FList) total += style->TotalSize();
  return total;
}

} // namespace sarvex
