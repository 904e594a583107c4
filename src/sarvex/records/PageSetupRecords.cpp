/*
 * Reads, edits and writes the page setup records. TSetupRecord works directly on its raw body:
 * getters decode words at fixed offsets, and setters write them back, growing a short body when
 * needed. Its NotInit bit decides whether the printer fields count, so setters of those fields go
 * through InitPrintOptions first. The header, footer and margin code has no record object and
 * turns values straight into bytes, with size methods that must match what the save methods write.
 */
#include "sarvex/records/PageSetupRecords.h"

#include <cstring>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8Text.h"

namespace sarvex {

namespace {

constexpr uint8_t DefaultSetupBody[TSetupRecord::BodySize] = {
    0x00, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x04, 0x01, 0x00, 0x01, 0x01, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F, 0x01, 0x00};

// These are bits of the options word at offset 10 of the SETUP body.
constexpr uint32_t NotInit = 0x04;
constexpr uint32_t Portrait = 0x02;
constexpr uint32_t PageStartUsed = 0x80;

// The limit counts UTF-16 units: 255 pass, 256 raise the error.
void CheckHeaderFooterLength(std::u16string_view text) {
  if (text.size() > static_cast<size_t>(TPageHeaderFooterRecord::MaxLength))
    XlsMessages::ThrowException(XlsErr{62}, {std::u16string(text), TPageHeaderFooterRecord::MaxLength});
}

} // namespace

// SETUP

TSetupRecord::TSetupRecord()
    : TRawRecordOf(RecordId, std::vector<uint8_t>(std::begin(DefaultSetupBody), std::end(DefaultSetupBody))) {}

void TSetupRecord::PutWord(int32_t pos, int32_t value) {
  // A body cut short is padded with zeros up to the written word, so setters work on it too. The
  // low byte goes first: 600 (0x0258) is stored as 58 02.
  if (Data.size() < static_cast<size_t>(pos) + 2) Data.resize(static_cast<size_t>(pos) + 2, 0);
  Data[pos] = static_cast<uint8_t>(value);
  Data[pos + 1] = static_cast<uint8_t>(value >> 8);
}

double TSetupRecord::GetReal(int32_t pos) const {
  // A body too short to hold the number reads as 0. The copy through memcpy is needed because the
  // offset need not be aligned for a double.
  if (Data.size() < static_cast<size_t>(pos) + 8) return 0;
  double v;
  std::memcpy(&v, Data.data() + pos, 8);
  return v;
}

void TSetupRecord::SetReal(int32_t pos, double value) {
  if (Data.size() < static_cast<size_t>(pos) + 8) Data.resize(static_cast<size_t>(pos) + 8, 0);
  std::memcpy(Data.data() + pos, &value, 8);
}

// The range check comes before any change, so a rejected value leaves the record as it was.
// InitPrintOptions must run before PutWord, or its defaults would overwrite the new value. The fit
// width and height pass false because InitPrintOptions does not reset their words and their
// getters ignore NotInit.
void TSetupRecord::SetChecked(int32_t pos, int32_t value, const char16_t* property, bool init) {
  if (value < 0 || value > 0xFFFF) XlsMessages::ThrowException(XlsErr{31}, {value, property, 0, 65535});
  if (init) InitPrintOptions();
  PutWord(pos, value);
}

int32_t TSetupRecord::Get_PaperSize() const {
  return Get_PrintOptionsNotInit() ? 0 : static_cast<int32_t>(SafeWord(Data, 0));
}
void TSetupRecord::Set_PaperSize(int32_t value) {
  InitPrintOptions();
  // There is no range check here; only the low 16 bits are kept, so 65537 is stored as 1.
  PutWord(0, value & 0xFFFF);
}
int32_t TSetupRecord::Get_Scale() const {
  return Get_PrintOptionsNotInit() ? 100 : static_cast<int32_t>(SafeWord(Data, 2));
}
void TSetupRecord::Set_Scale(int32_t value) { SetChecked(2, value, u"PrintScale", true); }
void TSetupRecord::Set_FitWidth(int32_t value) { SetChecked(6, value, u"PrintNumberHorizontalPages", false); }
void TSetupRecord::Set_FitHeight(int32_t value) { SetChecked(8, value, u"PrintNumberVerticalPages", false); }
int32_t TSetupRecord::Get_HPrintRes() const {
  return Get_PrintOptionsNotInit() ? 100 : static_cast<int32_t>(SafeWord(Data, 12));
}
void TSetupRecord::Set_HPrintRes(int32_t value) { SetChecked(12, value, u"PrintXResolution", true); }
int32_t TSetupRecord::Get_VPrintRes() const {
  return Get_PrintOptionsNotInit() ? 100 : static_cast<int32_t>(SafeWord(Data, 14));
}
void TSetupRecord::Set_VPrintRes(int32_t value) { SetChecked(14, value, u"PrintYResolution", true); }
int32_t TSetupRecord::Get_Copies() const {
  return Get_PrintOptionsNotInit() ? 1 : static_cast<int32_t>(SafeWord(Data, 32));
}
void TSetupRecord::Set_Copies(int32_t value) { SetChecked(32, value, u"PrintCopies", true); }

std::optional<int32_t> TSetupRecord::Get_PageStart() const {
  if (!Get_PageStartInitialized()) return std::nullopt;
  // The cast to a signed 16-bit number restores negative starts: a stored 0xFFFF reads as -1.
  return static_cast<int16_t>(SafeWord(Data, 4));
}

void TSetupRecord::Set_PageStart(std::optional<int32_t> value) {
  if (!value) {
    // Only the flag is cleared. The old number stays at offset 4, but Get_PageStart no longer
    // returns it.
    PutWord(10, static_cast<int32_t>(Options() & ~PageStartUsed));
    return;
  }
  if (*value < -32768 || *value > 32767)
    XlsMessages::ThrowException(XlsErr{31}, {*value, u"PageStart", -32768, 32767});
  PutWord(10, static_cast<int32_t>(Options() | PageStartUsed));
  PutWord(4, *value & 0xFFFF);
}

bool TSetupRecord::GetPageLandscape(bool defaultValue) const {
  if (Get_PrintOptionsNotInit()) return defaultValue;
  // Landscape is stored as the absence of the Portrait bit.
  return (Options() & Portrait) == 0;
}

void TSetupRecord::SetPageLandscape(bool landscape) {
  // This must come first: on an uninitialised record it sets the Portrait bit, which would undo a
  // landscape choice made earlier.
  InitPrintOptions();
  PutWord(10, static_cast<int32_t>(landscape ? (Options() & ~Portrait) : (Options() | Portrait)));
}

int32_t TSetupRecord::GetPrintOptions(bool portraitWhenNotInit) const {
  uint32_t o = Options();
  // The orientation bit of an uninitialised record means nothing, so the caller's choice replaces
  // it in the result; the record itself is not changed. Options 0x04 give 0x06 with true and 0x04
  // with false.
  if (o & NotInit) o = portraitWhenNotInit ? (o | Portrait) : (o & ~Portrait);
  return static_cast<int32_t>(o);
}

// Replaces the whole options word, NotInit and PageStartUsed included, without filling in any
// defaults.
void TSetupRecord::SetPrintOptions(int32_t bits) { PutWord(10, bits & 0xFFFF); }

void TSetupRecord::InitPrintOptions() {
  // Defaults are written only while NotInit is set, so a second call keeps values set since the
  // first. Margins, page start and fit fields are left alone.
  if (Options() & NotInit) {
    PutWord(2, 100);
    PutWord(0, 1);
    PutWord(10, static_cast<int32_t>(Options() | Portrait));
    PutWord(12, 600);
    PutWord(14, 600);
    PutWord(32, 1);
  }
  PutWord(10, static_cast<int32_t>(Options() & ~NotInit));
}

// The stored printer values stay in the body, but the getters answer with their fallbacks, and the
// next InitPrintOptions overwrites them with defaults.
void TSetupRecord::UnInitPrintOptions() { PutWord(10, static_cast<int32_t>(Options() | NotInit)); }

// Leaves the NotInit bit as it is; while that is set, Get_HPrintRes still answers 100 and not the
// 600 stored here.
void TSetupRecord::InitXlsx() {
  PutWord(0, 1);
  PutWord(12, 600);
  PutWord(14, 600);
}

// PLS

int32_t TPlsRecord::GetNextBlock(std::span<const uint8_t>& rest, std::vector<uint8_t>& block) {
  const size_t n = std::min<size_t>(BlockSize, rest.size());
  block.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n));
  // The caller's span is moved past the block, so repeated calls walk the data; at its end the
  // block is empty and the result 0.
  rest = rest.subspan(n);
  return static_cast<int32_t>(n);
}

std::unique_ptr<TPlsRecord> TPlsRecord::FromLongData(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> block;
  // The first block is taken even from empty input, which gives a PLS record with an empty body.
  // 20000 bytes become blocks of 8224, 8224 and 3552.
  GetNextBlock(bytes, block);
  auto record = std::make_unique<TPlsRecord>(RecordId, std::move(block));
  TxBaseRecord* tail = record.get();
  while (!bytes.empty()) {
    std::vector<uint8_t> next;
    GetNextBlock(bytes, next);
    tail->AddContinue(std::make_unique<TContinueRecord>(0x003C, std::move(next)));
    // Each CONTINUE hangs on the one before it, which keeps the blocks in file order.
    tail = tail->Continue.get();
  }
  return record;
}

// HEADER and FOOTER

std::u16string TPageHeaderFooterRecord::Text(std::span<const uint8_t> body) {
  // Some writers give an empty text as its character count alone, without the option byte.
  if (body.empty() || (body.size() == 2 && body[0] == 0 && body[1] == 0)) return {};
  int32_t pos = 0;
  try {
    return ReadBiff8Text(body, pos, 2);
  } catch (const ERangeError&) {
    // A text that runs past the body is reported as an invalid file, not as a range error.
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  }
}

int32_t TPageHeaderFooterRecord::StandardSize(std::u16string_view text) {
  CheckHeaderFooterLength(text);
  // An empty text is a bare 4-byte header, just as SaveRecord writes it.
  return 4 + (text.empty() ? 0 : Biff8TextSize(text, 2));
}

void TPageHeaderFooterRecord::SaveRecord(IDataStream& dataStream, int32_t id, std::u16string_view text) {
  CheckHeaderFooterLength(text);
  std::vector<uint8_t> body;
  if (!text.empty()) AppendBiff8Text(body, text, 2);
  dataStream.WriteHeader(static_cast<uint16_t>(id), static_cast<uint16_t>(body.size()));
  if (!body.empty()) dataStream.Write(body, static_cast<int32_t>(body.size()));
}

// Margins

void TMarginRecord::SaveMargins(int32_t id, IDataStream& dataStream, double value) {
  if (value < 0) return;
  SaveDoubleRecord(dataStream, static_cast<uint16_t>(id), value > MaxMargin ? MaxMargin : value);
}

// HEADERFOOTER

std::optional<THeaderFooterExtRecord::TParsed> THeaderFooterExtRecord::Parse(std::span<const uint8_t> body) {
  // The view id fills bytes 12 to 27, so 28 bytes are the least that can be assigned to a view. A
  // missing flags byte counts as 0, which also turns ScaleWithDoc off.
  if (body.size() < 28) return std::nullopt;
  TParsed result;
  std::copy(body.begin() + 12, body.begin() + 28, result.View.begin());
  const uint8_t flags = body.size() > 28 ? body[28] : 0;
  THeaderAndFooter& t = result.Texts;
  t.DiffEvenPages = flags & 1;
  t.DiffFirstPage = flags & 2;
  t.ScaleWithDoc = flags & 4;
  t.AlignMargins = flags & 8;
  if (body.size() > 38) {
    // The character counts stand at 30, 32, 34 and 36, and the texts follow from 38 back to back.
    // Each read moves pos on, so the order of the reads must stay. A count of 0 means the text has
    // no bytes at all, and reading it would consume the next one.
    int32_t pos = 38;
    const auto count = [&](size_t at) { return at + 2 <= body.size() ? (body[at] | (body[at + 1] << 8)) : 0; };
    try {
      if (t.DiffEvenPages) {
        if (count(30) != 0) t.Set_EvenHeader(ReadBiff8Text(body, pos, 2));
        if (count(32) != 0) t.Set_EvenFooter(ReadBiff8Text(body, pos, 2));
      }
      if (t.DiffFirstPage) {
        if (count(34) != 0) t.Set_FirstHeader(ReadBiff8Text(body, pos, 2));
        if (count(36) != 0) t.Set_FirstFooter(ReadBiff8Text(body, pos, 2));
      }
    } catch (const ERangeError&) {
      XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
    }
  }
  return result;
}

bool THeaderFooterExtRecord::NeedsToSave(const THeaderAndFooter& t) {
  // ScaleWithDoc is on by default in TPageSetup, so the record is needed when it is off, unlike
  // the other flags.
  return t.DiffEvenPages || t.DiffFirstPage || t.AlignMargins || !t.ScaleWithDoc;
}

int32_t THeaderFooterExtRecord::SizeOneString(std::u16string_view text) {
  CheckHeaderFooterLength(text);
  return text.empty() ? 0 : Biff8TextSize(text, 2);
}

namespace {
// Texts whose flag is off count as empty, for the size as for the save. The order, even header,
// even footer, first header, first footer, is the one Parse reads.
std::array<std::u16string_view, 4> TakingPart(const THeaderAndFooter& t) {
  return {t.DiffEvenPages ? std::u16string_view(t.Get_EvenHeader()) : std::u16string_view(),
          t.DiffEvenPages ? std::u16string_view(t.Get_EvenFooter()) : std::u16string_view(),
          t.DiffFirstPage ? std::u16string_view(t.Get_FirstHeader()) : std::u16string_view(),
          t.DiffFirstPage ? std::u16string_view(t.Get_FirstFooter()) : std::u16string_view()};
}
} // namespace

int32_t THeaderFooterExtRecord::StandardSize(const THeaderAndFooter& texts) {
  if (!NeedsToSave(texts)) return 0;
  // The 4-byte record header and the fixed part up to the first text.
  int32_t size = 4 + 38;
  for (std::u16string_view s : TakingPart(texts)) size += SizeOneString(s);
  return size;
}

void THeaderFooterExtRecord::SaveRecord(IDataStream& dataStream, const TViewId& view, const THeaderAndFooter& texts) {
  if (!NeedsToSave(texts)) return;
  const auto parts = TakingPart(texts);
  std::vector<uint8_t> body(38, 0);
  // The body starts by repeating its own record id, low byte first: 9C 08.
  body[0] = static_cast<uint8_t>(RecordId);
  body[1] = static_cast<uint8_t>(RecordId >> 8);
  std::copy(view.begin(), view.end(), body.begin() + 12);
  body[28] = static_cast<uint8_t>((texts.DiffEvenPages ? 1 : 0) | (texts.DiffFirstPage ? 2 : 0) |
                                  (texts.ScaleWithDoc ? 4 : 0) | (texts.AlignMargins ? 8 : 0));
  for (size_t i = 0; i < parts.size(); ++i) {
    const size_t n = parts[i].size();
    CheckHeaderFooterLength(parts[i]);
    body[30 + 2 * i] = static_cast<uint8_t>(n);
    body[31 + 2 * i] = static_cast<uint8_t>(n >> 8);
  }
  // The texts are appended before the header is written, because the header carries the final body
  // length.
  for (std::u16string_view s : parts)
    if (!s.empty()) AppendBiff8Text(body, s, 2);
  dataStream.WriteHeader(RecordId, static_cast<uint16_t>(body.size()));
  dataStream.Write(body, static_cast<int32_t>(body.size()));
}

} // namespace sarvex
