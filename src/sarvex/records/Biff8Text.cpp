/*
 * Reads, measures and writes strings that lie whole in one record body. The reader checks that
 * bytes are present before it touches them. The writer and the size function choose 8-bit or
 * 16-bit characters by the same IsWide test, so their lengths agree.
 */
#include "sarvex/records/Biff8Text.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevUtils.h"
#include "sarvex/records/ExcelString.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

namespace {
void Need(std::span<const uint8_t> data, int64_t pos, int64_t count) {
  if (pos < 0 || count < 0 || pos + count > static_cast<int64_t>(data.size())) throw ERangeError(u"Range check error");
}
} // namespace

std::u16string ReadBiff8Text(std::span<const uint8_t> data, int32_t& pos, int32_t lengthSize) {
  Need(data, pos, lengthSize + 1);
  int32_t count = data[pos];
  if (lengthSize == 2) count |= data[pos + 1] << 8;
  const bool wide = (data[pos + lengthSize] & 1) != 0;
  int64_t p = pos + lengthSize + 1;
  // Checked before the text is allocated, so a count larger than the body raises first.
  Need(data, p, static_cast<int64_t>(count) * (wide ? 2 : 1));
  std::u16string text(static_cast<size_t>(count), u'\0');
  for (int32_t i = 0; i < count; ++i) {
    text[i] = wide ? static_cast<char16_t>(data[p] | (data[p + 1] << 8)) : static_cast<char16_t>(data[p]);
    p += wide ? 2 : 1;
  }
  // Moved only on success; a raise leaves the caller's pos as it was.
  pos = static_cast<int32_t>(p);
  return text;
}

int32_t Biff8TextSize(std::u16string_view text, int32_t lengthSize) {
  return lengthSize + 1 + static_cast<int32_t>(text.size()) * (TExcelString::IsWide(text) ? 2 : 1);
}

void AppendBiff8Text(std::vector<uint8_t>& out, std::u16string_view text, int32_t lengthSize) {
  const size_t limit = lengthSize == 1 ? 0xFF : 0xFFFF;
  // Raised before the first push_back, so out stays untouched.
  if (text.size() > limit) XlsMessages::ThrowException(XlsErr::ErrInvalidString);
  out.push_back(static_cast<uint8_t>(text.size()));
  if (lengthSize == 2) out.push_back(static_cast<uint8_t>(text.size() >> 8));
  const bool wide = TExcelString::IsWide(text);
  out.push_back(wide ? 1 : 0);
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    if (wide) out.push_back(static_cast<uint8_t>(c >> 8));
  }
}

size_t WholeCharacterPiece(std::u16string_view text, size_t maxUnits) {
  if (maxUnits >= text.size()) return text.size();
  // With a pair at units 2 and 3, maxUnits 3 gives 2; with a pair at 0 and 1, maxUnits 1 gives 0,
  // so a caller must expect an empty piece.
  return maxUnits > 0 && CharUtils::IsSurrogatePair(text, static_cast<int32_t>(maxUnits - 1)) ? maxUnits - 1 : maxUnits;
}

void CheckRecordBodySize(size_t bodySize) {
  if (bodySize > static_cast<size_t>(MaxRecordBodySize)) XlsMessages::ThrowException(XlsErr::ErrInvalidString);
}

} // namespace sarvex
