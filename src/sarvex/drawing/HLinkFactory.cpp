/*
 * Turns the body of a hyperlink record into a THyperLink. GetHyperlinkProperties walks the bytes
 * once from front to back with a THLinkBody cursor, and a flags word tells which parts are
 * present. ReadMoniker handles the target when it is stored as an object, and sets the link type
 * with it. Reading beyond the end throws ErrExcelInvalid.
 */
#include "sarvex/drawing/HLinkFactory.h"

#include <array>
#include <cstring>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/xls/XorEncryption.h"

namespace sarvex {

namespace {

// Reads the body of an HLINK record (a cell range, then a hyperlink object) with every length
// checked against what is there.
class THLinkBody {
public:
  explicit THLinkBody(std::span<const uint8_t> bytes) : FBytes(bytes) {}

  void Skip(size_t count) {
    Need(count);
    FPos += count;
  }
  uint8_t Byte() {
    Need(1);
    return FBytes[FPos++];
  }
  uint16_t Word() {
    Need(2);
    const uint16_t v = static_cast<uint16_t>(FBytes[FPos] | FBytes[FPos + 1] << 8);
    FPos += 2;
    return v;
  }
  uint32_t Cardinal() {
    // The low word is read in its own statement because the order in which two calls in one
    // expression run is not fixed.
    const uint32_t low = Word();
    return low | static_cast<uint32_t>(Word()) << 16;
  }
  std::array<uint8_t, 16> Guid() {
    Need(16);
    std::array<uint8_t, 16> g;
    std::memcpy(g.data(), FBytes.data() + FPos, 16);
    FPos += 16;
    return g;
  }
  // UTF-16 characters, without what follows the first NUL.
  std::u16string Chars(size_t count) {
    Need(count * 2);
    std::u16string text;
    for (size_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(Word()));
    // The cursor has already passed all count characters, so cutting the text does not disturb the
    // next field: five characters "ab", NUL, "xy" give "ab" and use 10 bytes.
    const size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    return text;
  }
  // A character count (with its NUL) and the characters.
  std::u16string CountedString() { return Chars(Cardinal()); }
  size_t Remaining() const { return FBytes.size() - FPos; }

private:
  void Need(size_t count) const {
    // Compares with what remains instead of adding to FPos, so a huge count cannot wrap around.
    // FPos moves only after this check and so never passes the end.
    if (count > FBytes.size() - FPos) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  }
  std::span<const uint8_t> FBytes;
  size_t FPos = 0;
};

constexpr std::array<uint8_t, 16> UrlMoniker{0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                             0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr std::array<uint8_t, 16> FileMoniker{0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

std::u16string ReadMoniker(THLinkBody& body, THyperLinkType& linkType) {
  const std::array<uint8_t, 16> kind = body.Guid();
  if (kind == UrlMoniker) {
    const uint32_t length = body.Cardinal();
    const uint32_t chars = length / 2;
    std::u16string url = body.Chars(chars);
    // The length is in bytes. An odd one such as 7 gives three characters and one byte to skip,
    // which keeps the next field aligned.
    body.Skip(length % 2);
    linkType = THyperLinkType::URL;
    return url;
  }
  if (kind == FileMoniker) {
    const uint16_t upLevels = body.Word();
    const uint32_t ansiLength = body.Cardinal();
    std::u16string path;
    for (uint32_t i = 0; i < ansiLength; ++i) path.push_back(static_cast<char16_t>(body.Byte()));
    const size_t nul = path.find(u'\0');
    if (nul != std::u16string::npos) path.resize(nul);
    body.Skip(2 + 2 + 16 + 4); // end server, version, reserved
    // Zero means no Unicode path follows and the single-byte path above stands; otherwise the
    // Unicode one replaces it.
    if (body.Cardinal() > 0) {
      const uint32_t unicodeBytes = body.Cardinal();
      body.Skip(2); // key value
      path = body.Chars(unicodeBytes / 2);
      body.Skip(unicodeBytes % 2);
    }
    std::u16string prefix;
    // Two levels up and "a.xls" give "..\..\a.xls". The cap of 1000 bounds the prefix whatever
    // count is stored.
    for (uint16_t i = 0; i < upLevels && i < 1000; ++i) prefix += u"..\\";
    linkType = THyperLinkType::LocalFile;
    return prefix + path;
  }
  XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}

} // namespace

THyperLink THLinkFactoryImpl::GetHyperlinkProperties(std::span<const uint8_t> bytes) {
  THLinkBody body(bytes);
  body.Skip(8);  // the cell range
  body.Skip(16); // the hyperlink object's class id
  body.Skip(4);  // its stream version
  // The optional parts have no tags of their own, so they must be read in exactly this order;
  // leaving one out would misread all that follow.
  const uint32_t flags = body.Cardinal();
  THyperLink link;
  if (flags & 0x10) link.Description = body.CountedString();
  if (flags & 0x80) link.TargetFrame = body.CountedString();
  if (flags & 0x01) {
    if (flags & 0x100) link.Text = body.CountedString();
    else link.Text = ReadMoniker(body, link.LinkType);
  }
  if (flags & 0x08) link.TextMark = body.CountedString();
  // A place in the text without a target object points into the workbook itself.
  if (!(flags & 0x01) && !link.TextMark.empty()) link.LinkType = THyperLinkType::CurrentWorkbook;
  return link;
}

int32_t THLinkFactoryImpl::CalcHash(std::u16string_view text) { return TXorEncryption::CalcHash(text); }

// The factory takes ownership of the new object; ShutdownSarvexHLink is the counterpart that
// releases it.
void InitSarvexHLink() { THLinkFactory::AssignFactory(std::make_unique<THLinkFactoryImpl>()); }
void ShutdownSarvexHLink() { THLinkFactory::ReleaseFactory(); }

} // namespace sarvex
