/*
 * Holds a workbook's colour palette in several forms kept in step: the raw record bytes, decoded
 * RGB colours, their Lab values and a count of entries per colour. Construction first completes
 * the bytes to a full palette and then derives the other forms from them. Later changes go through
 * SetColor, which updates each form and raises the version.
 */
#include "sarvex/records/PaletteRecord.h"

#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {
constexpr XlsErr IndexNotInRange = static_cast<XlsErr>(31);
} // namespace

TPaletteRecord::TPaletteRecord(int32_t id, std::vector<uint8_t> data) : TxBaseRecord(id, std::move(data)) {
  const int32_t declared = Data.size() >= 2 ? (Data[0] | (Data[1] << 8)) : 0;
  const int32_t present = Data.size() >= 2 ? static_cast<int32_t>((Data.size() - 2) / 4) : 0;
  // Neither the count nor the length is enough alone. A body of 14 bytes that declares 5 colours
  // holds (14 - 2) / 4 = 3, so entries 0 to 2 are kept and the rest come from the default palette.
  const int32_t own = std::min(declared, present);
  if (Data.size() < static_cast<size_t>(BodySize) || declared < ColorCount) {
    const std::vector<uint8_t> standard = StandardPaletteRecordData();
    if (Data.size() < static_cast<size_t>(BodySize)) Data.resize(BodySize);
    Data[0] = ColorCount;
    Data[1] = 0;
    // The file's own colours first, the default palette for the rest.
    for (int32_t i = std::max(own, 0); i < ColorCount; ++i)
      for (int32_t b = 0; b < 4; ++b) Data[2 + 4 * i + b] = standard[2 + 4 * i + b];
  }
  LoadColors();
}

void TPaletteRecord::LoadColors() {
  // The set counts entries per colour, since a palette may hold the same colour twice. The fourth
  // byte of an entry is not used.
  FColorSet.clear();
  for (int32_t i = 0; i < ColorCount; ++i) {
    const size_t p = 2 + 4 * static_cast<size_t>(i);
    FColors[i] = TUIColor::FromArgb(255, Data[p], Data[p + 1], Data[p + 2]);
    FLabColors[i] = TLabColor::Create(FColors[i]);
    ++FColorSet[Key(FColors[i])];
  }
}

std::unique_ptr<TPaletteRecord> TPaletteRecord::CreateStandard() {
  return std::make_unique<TPaletteRecord>(RecordId, StandardPaletteRecordData());
}

const TPaletteRecord& TPaletteRecord::Standard() {
  // Built on the first call and shared by later ones.
  static const std::unique_ptr<TPaletteRecord> standard = CreateStandard();
  return *standard;
}

void TPaletteRecord::CheckIndex(int32_t index) const {
  if (index < 0 || index >= ColorCount)
    XlsMessages::ThrowException(IndexNotInRange, {index, u"Palette Color Index", 0, ColorCount - 1});
}

uint32_t TPaletteRecord::GetColor(int32_t index) const {
  CheckIndex(index);
  return static_cast<uint32_t>(GetCardinal(2 + 4 * index));
}

TUIColor TPaletteRecord::GetRgbColor(int32_t index) const {
  CheckIndex(index);
  return FColors[index];
}

TLabColor TPaletteRecord::GetLabColor(int32_t index) const {
  CheckIndex(index);
  return FLabColors[index];
}

// The old colour's count must drop before FColors[index] is overwritten, as that entry is the key
// to it. If two entries are red and one turns blue, red falls from 2 to 1 and ContainsColor still
// finds it. Alpha is discarded, and red takes the lowest byte: (255, 128, 0) is stored as
// 0x0080FF.
void TPaletteRecord::SetColor(int32_t index, TUIColor color) {
  if (index < 0 || index >= ColorCount)
    XlsMessages::ThrowException(XlsErr::ErrTooManyEntries, {index, ColorCount - 1});
  const TUIColor opaque = TUIColor::FromArgb(255, color.R(), color.G(), color.B());
  SetCardinal(2 + 4 * index, static_cast<int64_t>(color.R()) | (color.G() << 8) | (color.B() << 16));
  auto old = FColorSet.find(Key(FColors[index]));
  if (old != FColorSet.end() && --old->second <= 0) FColorSet.erase(old);
  FColors[index] = opaque;
  FLabColors[index] = TLabColor::Create(opaque);
  ++FColorSet[Key(opaque)];
  // Adding as unsigned lets the version wrap round, where a signed overflow would be undefined. It
  // rises even if the colour is the same.
  FVersion = static_cast<int32_t>(static_cast<uint32_t>(FVersion) + 1u);
}

bool TPaletteRecord::ContainsColor(TUIColor color) const { return FColorSet.contains(Key(color)); }

bool TPaletteRecord::IsStandard() const {
  const TPaletteRecord& standard = Standard();
  for (int32_t i = 0; i < ColorCount; ++i)
    if (FColors[i].ToArgb() != standard.FColors[i].ToArgb()) return false;
  return true;
}

std::unique_ptr<TBaseRecord> TPaletteRecord::MemberwiseClone() const {
  auto copy = std::make_unique<TPaletteRecord>(Id, Data);
  copy->FColorSet = FColorSet;
  copy->FColors = FColors;
  copy->FLabColors = FLabColors;
  // The version cannot be derived from the bytes, so the constructor call above does not carry it
  // over.
  copy->FVersion = FVersion;
  return copy;
}

std::unique_ptr<TBaseRecord> TClrtClientRecord::MemberwiseClone() const {
  return std::make_unique<TClrtClientRecord>(Id, Data);
}

} // namespace sarvex
