/*
 * Holds a theme in two forms, the Theme object and the record bytes in Data, and converts between
 * them. Saving writes only Data, so CalcData has to run first for a custom theme without bytes.
 * Existing bytes win over the object: after a change to Theme, InvalidateData must be called or
 * the old bytes are saved.
 */
#include "sarvex/records/ThemeRecord.h"

#include <algorithm>

#include "sarvex/core/VevMessages.h"

namespace sarvex {

TThemeRecord::TThemeRecord() : Theme(TTheme_Create()) {}

TThemeRecord::TThemeRecord(std::vector<uint8_t> data, std::vector<std::vector<uint8_t>> continues,
                           IThemePackageIO* packageIO)
    : Data(std::move(data)) {
  LoadFromBiff8(std::move(continues), packageIO);
}

TThemeRecord::TThemeRecord(const TThemeRecord& other)
    : TBaseRecord(other), ThemeFuture(other.ThemeFuture), ElementsFuture(other.ElementsFuture),
      ColorFuture(other.ColorFuture), FontFuture(other.FontFuture), MajorFontFuture(other.MajorFontFuture),
      MinorFontFuture(other.MinorFontFuture), Data(other.Data) {
  // Clone keeps only the elements; the name and version belong to the copy too.
  Theme = other.Theme->Clone();
  Theme->Set_Name(other.Theme->Get_Name());
  Theme->Set_ThemeVersion(other.Theme->Get_ThemeVersion());
}

std::unique_ptr<TBaseRecord> TThemeRecord::MemberwiseClone() const { return std::make_unique<TThemeRecord>(*this); }

// Expects the first body in Data and appends to it. Without a packageIO the default theme stays
// and only the version is taken.
void TThemeRecord::LoadFromBiff8(std::vector<std::vector<uint8_t>> continues, IThemePackageIO* packageIO) {
  Theme = TTheme_Create();
  JoinContinues(continues);
  continues.clear();
  if (Data.size() > HeaderSize && packageIO)
    packageIO->ReadThemePackage(std::span<const uint8_t>(Data).subspan(HeaderSize), *this);
  // The version of the file, set after the package so that reading it cannot reset it.
  if (Data.size() >= HeaderSize) Theme->Set_ThemeVersion(BitOps::GetInt32(Data, 12));
}

void TThemeRecord::JoinContinues(const std::vector<std::vector<uint8_t>>& continues) {
  for (const auto& piece : continues) {
    if (piece.size() < FrtHeaderSize) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    // The piece's own header is left out, as it would break up the package bytes.
    Data.insert(Data.end(), piece.begin() + FrtHeaderSize, piece.end());
  }
}

int32_t TThemeRecord::CalcContinues() const {
  const int64_t len = static_cast<int64_t>(Data.size());
  if (len <= MaxFirstBody) return 0;
  // Rounds up: 8224 bytes need one continuation, 16434 still one, 16435 two.
  return static_cast<int32_t>((len - MaxFirstBody + MaxContinueData - 1) / MaxContinueData);
}

void TThemeRecord::CalcData(IThemePackageIO& packageIO, int32_t sheetCount) {
  if (!Data.empty() || Theme->Get_IsStandard()) return;
  // Built aside and moved in last, so a raise here leaves Data empty.
  std::vector<uint8_t> package = packageIO.WriteThemePackage(*this, sheetCount);
  std::vector<uint8_t> data(HeaderSize, 0);
  BitOps::SetWord(data, 0, Id);
  data.insert(data.end(), package.begin(), package.end());
  Data = std::move(data);
}

void TThemeRecord::InvalidateData() {
  Theme->Set_ThemeVersion(0);
  // CalcData keeps any bytes it finds, so only empty Data gets rebuilt.
  Data.clear();
}

void TThemeRecord::AddMajorMinorFontFutureStorage(const TThemeFont* font, std::u16string_view xml) {
  const auto& scheme = Theme->Get_Elements()->Get_FontScheme();
  // Compares identity, not content; null or a font from another scheme raises.
  if (font && font == scheme->Get_MajorFont()) MajorFontFuture.emplace_back(xml);
  else if (font && font == scheme->Get_MinorFont()) MinorFontFuture.emplace_back(xml);
  else TVevMessages::ThrowException(VevErr::InternalError);
}

void TThemeRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const {
  if (Data.empty()) return;
  const int32_t total = static_cast<int32_t>(Data.size());
  int32_t pos = std::min(total, MaxFirstBody);
  dataStream.WriteHeader(static_cast<uint16_t>(Id), static_cast<uint16_t>(pos));
  dataStream.Write(Data, 0, pos);
  // The continuation's id 0x087F, low byte first; the other ten bytes are zero.
  static constexpr uint8_t frtHeader[FrtHeaderSize] = {0x7F, 0x08};
  while (pos < total) {
    // 20000 bytes go out as 8223, 8211 and 3566.
    const int32_t n = std::min(total - pos, MaxContinueData);
    dataStream.WriteHeader(static_cast<uint16_t>(ContinueFrt12Id), static_cast<uint16_t>(FrtHeaderSize + n));
    dataStream.Write(frtHeader, 0, FrtHeaderSize);
    dataStream.Write(Data, pos, n);
    pos += n;
  }
}

int32_t TThemeRecord::TotalSize() const {
  if (Data.empty()) return 0;
  // Must match SaveToStream: 20000 bytes with two continuations give 20000 + 4 + 2 * 16 = 20036.
  return TotalSizeNoHeaders() + 4 + (4 + FrtHeaderSize) * CalcContinues();
}

} // namespace sarvex
