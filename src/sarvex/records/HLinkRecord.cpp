/*
 * Reads, writes and moves hyperlink records and the screen tips that go with them. Loading runs
 * through TBodyCursor, which raises when a count reaches past the body, and takes the parts in a
 * fixed order: range, flags, description, frame, target, text mark. SaveBiff8Data emits the same
 * order and doubles as the measuring pass when it gets no stream, so the size in the header and
 * the bytes written come from one piece of code. DisplayName chooses the description to save, and
 * both passes must be given the same one. PreviewInsertRange works out where a link goes when
 * cells are inserted or deleted, and ArrangeInsertRange applies it.
 */
#include "sarvex/records/HLinkRecord.h"

#include <algorithm>
#include <array>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/MemoryDataStream.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

namespace {
constexpr XlsErr HLinkRecordErrTooManyRows{49};
constexpr XlsErr HLinkRecordErrTooManyColumns{50};
constexpr XlsErr ErrStringTooLong{60};
constexpr XlsErr ErrInvalidLinkType{78};
// The largest record body BIFF8 allows.
constexpr int32_t MaxBody = 8224;

constexpr std::array<uint32_t, 4> StdLinkClassId = {0x79EAC9D0, 0x11CEBAF9, 0xAA00828C, 0x0BA94B00};
constexpr std::array<uint8_t, 16> UrlMonikerId = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                                  0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr std::array<uint8_t, 16> FileMonikerId = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// Together with the 20 zero bytes written after it, this makes the 24 bytes that ReadLocalFile
// skips.
constexpr uint32_t FileMonikerEndServer = 0xDEADFFFF;
constexpr std::u16string_view UpLevel = u"..\\";

enum : int32_t {
  HasMoniker = 0x0001,
  IsAbsoluteFlag = 0x0002,
  HasTextMark = 0x0008,
  // Two bits, 0x10 and 0x04. Loading expects a description just when both are set, so a plain
  // non-zero test would not do.
  HasDescription = 0x0014,
  HasFrame = 0x0080,
  MonikerIsString = 0x0100,
};

[[noreturn]] void HLinkRecordInvalid() { XlsMessages::ThrowException(XlsErr::ErrExcelInvalid); }

// A reader over a record body that refuses to read past its end.
class TBodyCursor {
public:
  explicit TBodyCursor(std::span<const uint8_t> body) : FBody(body) {}

  void Need(uint64_t count) const {
    // FPos never passes the end of the body, so the subtraction cannot wrap. Comparing with what
    // is left, instead of adding count to FPos, also holds for huge counts.
    if (count > FBody.size() - FPos) HLinkRecordInvalid();
  }
  size_t Pos() const { return FPos; }
  void Skip(uint64_t count) {
    Need(count);
    FPos += static_cast<size_t>(count);
  }
  uint32_t Word() {
    Need(2);
    const uint32_t v = FBody[FPos] | (FBody[FPos + 1] << 8);
    FPos += 2;
    return v;
  }
  uint32_t Cardinal() {
    Need(4);
    uint32_t v = 0;
    // Builds the value from the highest byte down, since the lowest is stored first: 06 00 00 00
    // gives 6.
    for (int i = 3; i >= 0; --i) v = (v << 8) | FBody[FPos + static_cast<size_t>(i)];
    FPos += 4;
    return v;
  }
  // Tests without moving on, so several ids can be tried at the same place; the caller skips the
  // one that matched.
  bool Matches(std::span<const uint8_t> bytes) const {
    return bytes.size() <= FBody.size() - FPos && std::equal(bytes.begin(), bytes.end(), FBody.begin() + FPos);
  }
  // byteCount bytes of UTF-16LE, cut at the first NUL.
  std::u16string Utf16(uint64_t byteCount) {
    Need(byteCount);
    std::u16string s;
    // Stops before a lone last byte when the count is odd.
    for (size_t i = 0; i + 1 < byteCount; i += 2) {
      const char16_t c = static_cast<char16_t>(FBody[FPos + i] | (FBody[FPos + i + 1] << 8));
      if (c == 0) break;
      s += c;
    }
    // Moves past the full declared length even when a NUL ended the text early, so that the next
    // part is read from its right place.
    FPos += static_cast<size_t>(byteCount);
    return s;
  }
  // count single-byte characters, cut at the first NUL.
  std::u16string Latin1(uint64_t count) {
    Need(count);
    std::u16string s;
    for (size_t i = 0; i < count && FBody[FPos + i] != 0; ++i) s += static_cast<char16_t>(FBody[FPos + i]);
    FPos += static_cast<size_t>(count);
    return s;
  }
  // A string part with a count of characters (terminator included), the terminator not kept.
  std::u16string CharCounted() { return Utf16(uint64_t{Cardinal()} * 2); }
  // A string part with a count of bytes (terminator included).
  std::u16string ByteCounted() { return Utf16(Cardinal()); }

private:
  std::span<const uint8_t> FBody;
  size_t FPos = 0;
};

bool SingleByte(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c <= 0xFF; });
}

// Has to agree with WriteStringPart: 4 bytes of count, 2 per character and 2 for the terminator,
// so "ab" takes 10.
int32_t StringPartLength(std::u16string_view s, bool always = false) {
  return s.empty() && !always ? 0 : 4 + 2 * static_cast<int32_t>(s.size()) + 2;
}

void WriteUtf16(IDataStream& stream, std::u16string_view s) {
  for (const char16_t c : s) stream.Write16(c);
}

// A string part: a count, the UTF-16LE text and its terminator; nothing for an empty string
// unless always (the path of a moniker, which its reader requires).
void WriteStringPart(IDataStream* stream, std::u16string_view s, bool countBytes, bool always = false) {
  if (!stream || (s.empty() && !always)) return;
  // The count includes the terminator: "ab" is written as 3 when counting characters and as 6 when
  // counting bytes.
  const auto chars = static_cast<uint32_t>(s.size() + 1);
  stream->Write32(countBytes ? chars * 2 : chars);
  WriteUtf16(*stream, s);
  stream->Write16(0);
}

// A leading slash of either kind or a drive letter with a colon makes a path rooted, so C:\a and
// \\server\a are, while ..\a is not.
bool RootedPath(std::u16string_view p) {
  if (!p.empty() && (p[0] == u'\\' || p[0] == u'/')) return true;
  return p.size() >= 2 && p[1] == u':' && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'));
}

// The file moniker of a path: the up-level count, the single-byte path and, for a path with
// characters above U+00FF, the path again in UTF-16LE. Returns its length.
int32_t WriteLocalFile(IDataStream* stream, std::u16string_view path) {
  int32_t upLevel = 0;
  // The level count is a 16-bit field, so stripping stops at 65535 and further steps stay in the
  // path text.
  while (path.starts_with(UpLevel) && upLevel < 0xFFFF) {
    path.remove_prefix(UpLevel.size());
    ++upLevel;
  }
  const bool single = SingleByte(path);
  const auto len = static_cast<int32_t>(path.size());
  const int32_t wideBytes = 2 * len;
  if (stream) {
    stream->Write16(static_cast<uint16_t>(upLevel));
    stream->Write32(static_cast<uint32_t>(len + 1));
    std::vector<uint8_t> bytes(path.size() + 1, 0);
    // Characters that do not fit one byte become question marks here; the UTF-16 copy below then
    // carries the real path.
    for (size_t i = 0; i < path.size(); ++i) bytes[i] = path[i] > 0xFF ? uint8_t{'?'} : static_cast<uint8_t>(path[i]);
    stream->WriteMem(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream->Write32(FileMonikerEndServer);
    const std::array<uint8_t, 20> zeros{};
    stream->WriteMem(zeros.data(), 20);
    if (single) {
      stream->Write32(uint32_t{0});
    } else {
      stream->Write32(static_cast<uint32_t>(wideBytes + 6));
      stream->Write32(static_cast<uint32_t>(wideBytes));
      stream->Write16(3);
      WriteUtf16(*stream, path);
    }
  }
  // The 35 is 2 for the levels, 4 for the length, 1 for the terminator, 4 + 20 for the fixed bytes
  // and 4 for the size of the wide part. For ..\a.xls the stripped path has 5 characters, which
  // gives 40; a path that needs the wide part adds 6 and 2 per character.
  return len + 35 + (single ? 0 : wideBytes + 6);
}

std::u16string ReadLocalFile(TBodyCursor& c) {
  const uint32_t upLevel = c.Word();
  std::u16string result;
  for (uint32_t i = 0; i < upLevel; ++i) result += UpLevel;
  const uint32_t singleLength = c.Cardinal();
  // Covers the path and the 24 fixed bytes at once; the sum is made in 64 bits so that a large
  // length cannot wrap.
  c.Need(uint64_t{singleLength} + 24);
  const std::u16string single = c.Latin1(singleLength);
  c.Skip(24);
  // The optional part after it: its size, then the byte length, the key 3 and the UTF-16LE path.
  // A part with another key (some writers store a second single-byte path there) is skipped and
  // the single-byte path stands.
  const uint32_t wideSize = c.Cardinal();
  if (wideSize == 0) return result + single;
  c.Need(wideSize);
  // Six bytes are the length and the key. A smaller part cannot hold them and is skipped whole.
  if (wideSize >= 6) {
    const uint32_t wideBytes = c.Cardinal();
    const uint32_t key = c.Word();
    if (key == 3 && wideBytes <= wideSize - 6) {
      std::u16string wide = c.Utf16(wideBytes);
      // Skips whatever the part holds beyond the path, so the cursor stands at the text mark
      // afterwards.
      c.Skip(wideSize - 6 - wideBytes);
      return result + wide;
    }
    c.Skip(wideSize - 6);
  } else {
    c.Skip(wideSize);
  }
  return result + single;
}
} // namespace

// ---- screen tip

std::unique_ptr<TScreenTipRecord> TScreenTipRecord::CreateFromBiff8(int32_t id, std::span<const uint8_t> body) {
  // The smallest body is 2 bytes of record id, 8 of range and 2 of terminator.
  if (body.size() < 12) HLinkRecordInvalid();
  auto tip = std::make_unique<TScreenTipRecord>();
  tip->Id = id;
  TBodyCursor c(body);
  c.Skip(2);
  tip->FirstRow = static_cast<int32_t>(c.Word());
  tip->LastRow = static_cast<int32_t>(c.Word());
  tip->FirstCol = static_cast<int32_t>(c.Word());
  tip->LastCol = static_cast<int32_t>(c.Word());
  // Leaves out the terminator as well as the 10 bytes already read. "Hi" makes a body of 16 bytes,
  // of which 4 are text.
  tip->Text = c.Utf16(body.size() - 12);
  return tip;
}

std::unique_ptr<TScreenTipRecord> TScreenTipRecord::CreateNew(std::u16string text) {
  auto tip = std::make_unique<TScreenTipRecord>();
  tip->Text = std::move(text);
  return tip;
}

std::unique_ptr<TBaseRecord> TScreenTipRecord::DoCopyTo(TSheetInfo*) const {
  auto copy = CreateNew(Text);
  copy->FirstRow = FirstRow;
  copy->LastRow = LastRow;
  copy->FirstCol = FirstCol;
  copy->LastCol = LastCol;
  return copy;
}

void TScreenTipRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const {
  // A tip without text leaves no record at all, and both size methods return 0 for it to match.
  if (Text.empty()) return;
  const std::u16string text = Get_TrimmedText();
  dataStream.WriteHeader(static_cast<uint16_t>(Id), static_cast<uint16_t>(TotalSizeNoHeaders()));
  dataStream.Write16(static_cast<uint16_t>(RecordId));
  dataStream.WriteRow(FirstRow);
  dataStream.WriteRow(LastRow);
  dataStream.WriteCol(FirstCol);
  dataStream.WriteCol(LastCol);
  WriteUtf16(dataStream, text);
  dataStream.Write16(0);
}

int32_t TScreenTipRecord::TotalSizeNoHeaders() const {
  // Measures the trimmed text, since that is the one SaveToStream writes.
  return Text.empty() ? 0 : 2 * static_cast<int32_t>(Get_TrimmedText().size()) + 12;
}

int32_t TScreenTipRecord::TotalSize() const { return Text.empty() ? 0 : TotalSizeNoHeaders() + 4; }

// ---- hyperlink

THLinkRecord::THLinkRecord(const THLinkRecord& other)
    : TExcelRange(other), Id(other.Id), LinkType(other.LinkType), Description(other.Description),
      TargetFrame(other.TargetFrame), TextMark(other.TextMark), Text(other.Text) {
  // The copy gets its own tip. SaveToStream stores the rectangle of the link in the tip, so a
  // shared one would be changed by the other link.
  if (other.Hint) {
    Hint = TScreenTipRecord::CreateNew(other.Hint->Text);
    Hint->FirstRow = other.Hint->FirstRow;
    Hint->LastRow = other.Hint->LastRow;
    Hint->FirstCol = other.Hint->FirstCol;
    Hint->LastCol = other.Hint->LastCol;
  }
}

THLinkRecord::~THLinkRecord() = default;

std::unique_ptr<THLinkRecord> THLinkRecord::CreateFromBiff8(int32_t id, std::span<const uint8_t> body) {
  auto link = std::make_unique<THLinkRecord>();
  link->Id = id;
  link->LoadFromBiff8(body);
  return link;
}

std::unique_ptr<THLinkRecord> THLinkRecord::CreateNew(const TXlsCellRange& range, const THyperLink& link) {
  auto record = std::make_unique<THLinkRecord>();
  record->SetCellRange(range);
  record->SetProperties(link);
  return record;
}

void THLinkRecord::LoadFromBiff8(std::span<const uint8_t> body) {
  TBodyCursor c(body);
  // The fixed part: 8 bytes of range, 16 of class id, 4 of version and 4 of flags.
  c.Need(32);
  FirstRow = static_cast<int32_t>(c.Word());
  LastRow = static_cast<int32_t>(c.Word());
  FirstCol = static_cast<int32_t>(c.Word());
  LastCol = static_cast<int32_t>(c.Word());
  c.Skip(20); // class id and version, not tested
  // The flags in use lie in the low word; the high word is skipped.
  const auto flags = static_cast<int32_t>(c.Word());
  c.Skip(2);
  if ((flags & HasDescription) == HasDescription) Description = c.CharCounted();
  if (flags & HasFrame) TargetFrame = c.CharCounted();
  LinkType = THyperLinkType::CurrentWorkbook;
  Text.clear();
  bool knownMoniker = true;
  if ((flags & HasMoniker) && !(flags & MonikerIsString)) {
    // A body that ends inside the moniker id raises here, instead of passing for a moniker of
    // another kind.
    c.Need(16);
    if (c.Matches(UrlMonikerId)) {
      c.Skip(16);
      LinkType = THyperLinkType::URL;
      Text = c.ByteCounted();
    } else if (c.Matches(FileMonikerId)) {
      c.Skip(16);
      LinkType = THyperLinkType::LocalFile;
      Text = ReadLocalFile(c);
    } else {
      // A moniker of another kind has a length this reader does not know: what follows it is
      // not read.
      knownMoniker = false;
    }
  } else if ((flags & HasMoniker) && (flags & MonikerIsString)) {
    LinkType = THyperLinkType::UNC;
    Text = c.CharCounted();
  }
  // After an unknown moniker the position of the text mark is not known. Such a link stays of type
  // CurrentWorkbook with an empty target.
  if (knownMoniker && (flags & HasTextMark)) TextMark = c.CharCounted();
}

THyperLink THLinkRecord::GetProperties() const {
  return THyperLink::Create(LinkType, Text, Description, TargetFrame, TextMark, Hint ? Hint->Text : u"");
}

void THLinkRecord::SetProperties(const THyperLink& link) {
  const THyperLink value = link.IsNull() ? THyperLink::Null() : link;
  LinkType = value.LinkType;
  Description = value.Description;
  TargetFrame = value.TargetFrame;
  Text = value.Text;
  TextMark = value.TextMark;
  // An empty hint is held as no tip at all. An existing tip is kept and gets just the new text.
  if (value.Hint.empty())
    Hint.reset();
  else if (Hint)
    Hint->Text = value.Hint;
  else
    Hint = TScreenTipRecord::CreateNew(value.Hint);
}

bool THLinkRecord::IsAbsolute() const {
  switch (LinkType) {
  case THyperLinkType::URL:
  case THyperLinkType::UNC: return true;
  case THyperLinkType::LocalFile: return RootedPath(Text);
  default: return false;
  }
}

// Takes the description as a parameter because the saved one may be the shown text and not the
// field. A URL without other parts gives 0x0003, with a description 0x0017; a UNC link without
// other parts gives 0x0103.
int32_t THLinkRecord::OptionFlags(std::u16string_view description) const {
  int32_t flags = 0;
  if (LinkType != THyperLinkType::CurrentWorkbook) flags |= HasMoniker;
  if (IsAbsolute()) flags |= IsAbsoluteFlag;
  if (!TextMark.empty()) flags |= HasTextMark;
  if (!description.empty()) flags |= HasDescription;
  if (!TargetFrame.empty()) flags |= HasFrame;
  if (LinkType == THyperLinkType::UNC) flags |= MonikerIsString;
  return flags;
}

// Returns the body length, and with a null stream does nothing else. A part added here needs its
// bytes, its length and its flag, and must come at the place where LoadFromBiff8 reads it.
int32_t THLinkRecord::SaveBiff8Data(IDataStream* stream, bool withRange, std::u16string_view description) const {
  if (stream) {
    if (withRange) {
      TXlsCellRange r;
      Biff8Utils::FitInXlsGrid(GetCellRange(), r);
      stream->WriteRow(r.Top);
      stream->WriteRow(r.Bottom);
      stream->WriteCol(r.Left);
      stream->WriteCol(r.Right);
    }
    for (const uint32_t part : StdLinkClassId) stream->Write32(part);
    stream->Write32(uint32_t{2});
    stream->Write32(static_cast<uint32_t>(OptionFlags(description)));
  }
  // The 32 stands for range, class id, version and flags. GetHLinkStream, which leaves the range
  // out, does not use the returned length.
  int32_t length = 32 + StringPartLength(description) + StringPartLength(TargetFrame);
  WriteStringPart(stream, description, false);
  WriteStringPart(stream, TargetFrame, false);
  switch (LinkType) {
  case THyperLinkType::URL:
    if (stream) stream->WriteMem(UrlMonikerId.data(), 16);
    // Written even when empty: loading reads this string whenever the moniker is there, so leaving
    // it out would shift all that follows.
    WriteStringPart(stream, Text, true, true);
    length += 16 + StringPartLength(Text, true);
    break;
  case THyperLinkType::LocalFile:
    if (stream) stream->WriteMem(FileMonikerId.data(), 16);
    length += 16 + WriteLocalFile(stream, Text);
    break;
  case THyperLinkType::UNC:
    WriteStringPart(stream, Text, false, true);
    length += StringPartLength(Text, true);
    break;
  case THyperLinkType::CurrentWorkbook: break;
  default: XlsMessages::ThrowException(ErrInvalidLinkType, {static_cast<int32_t>(LinkType)});
  }
  WriteStringPart(stream, TextMark, false);
  length += StringPartLength(TextMark);
  return length;
}

std::u16string_view THLinkRecord::DisplayName(std::u16string_view shownText) const {
  // The description of the link wins over the shown text. The result is a view into the field or
  // into the caller's text, so it must not outlive either.
  if (!Description.empty()) return Description;
  // A reader ends the text at a NUL; a name that would not fit leaves the link as it is.
  shownText = shownText.substr(0, shownText.find(u'\0'));
  // Measures the record as it would be with this name. Too long a cell text thus costs the link
  // its display name, but does not stop the save.
  if (shownText.empty() || SaveBiff8Data(nullptr, true, shownText) > MaxBody) return {};
  return shownText;
}

int32_t THLinkRecord::CalcBiff8Len(std::u16string_view shownText) const {
  const int32_t length = SaveBiff8Data(nullptr, true, DisplayName(shownText));
  // DisplayName has already dropped a shown text that is too long, so the excess comes from the
  // fields of the link itself.
  if (length > MaxBody) {
    // The record has one header; the longest text says what does not fit.
    const std::u16string* longest = &Text;
    for (const std::u16string* s : {&Description, &TargetFrame, &TextMark})
      if (s->size() > longest->size()) longest = s;
    // Turns the excess bytes into characters at two bytes each, rounded up: a length of 8231 is 7
    // over, so the text should lose (7 + 1) / 2 = 4 characters. The result is held at 0 or above
    // for the message.
    const auto fit = static_cast<int64_t>(longest->size()) - (length - MaxBody + 1) / 2;
    XlsMessages::ThrowException(ErrStringTooLong, {*longest, std::max<int64_t>(fit, 0)});
  }
  return length;
}

std::vector<uint8_t> THLinkRecord::GetHLinkStream() const {
  TMemoryDataStream out;
  // Uses the Description field as it is; no shown text takes its place here.
  SaveBiff8Data(&out, false, Description);
  return std::move(out.Bytes);
}

void THLinkRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row,
                                std::u16string_view shownText) const {
  // The length is worked out before the header goes out, so a link that is too long or has an
  // invalid type raises before any of its bytes are written.
  dataStream.WriteHeader(static_cast<uint16_t>(Id), static_cast<uint16_t>(CalcBiff8Len(shownText)));
  // Must get the same name that CalcBiff8Len measured, or the body would not match the size in its
  // header.
  SaveBiff8Data(&dataStream, true, DisplayName(shownText));
  if (Hint) {
    // The tip always carries the rectangle of its link, as written.
    TXlsCellRange r;
    Biff8Utils::FitInXlsGrid(GetCellRange(), r);
    Hint->FirstRow = r.Top;
    Hint->LastRow = r.Bottom;
    Hint->FirstCol = r.Left;
    Hint->LastCol = r.Right;
    Hint->SaveToStream(dataStream, saveData, row);
  }
}

int32_t THLinkRecord::TotalSize(std::u16string_view shownText) const {
  // Agrees with SaveToStream when both get the same shown text; the 4 is the header of the link
  // record, and the tip adds its own.
  return CalcBiff8Len(shownText) + 4 + (Hint ? Hint->TotalSize() : 0);
}

void THLinkRecord::SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange& range) const {
  // A link that touches the range is written whole, not cut to it. TotalRangeSize uses the same
  // test, so the sizes follow.
  if (Intersects(range.Top, range.Left, range.Bottom, range.Right)) SaveToStream(dataStream, saveData, -1);
}

int32_t THLinkRecord::TotalRangeSize(const TXlsCellRange& range) const {
  return Intersects(range.Top, range.Left, range.Bottom, range.Right) ? TotalSize() : 0;
}

// Orders by the top left cell alone, so 0 means the same starting cell and not an equal link.
int32_t THLinkRecord::CompareTo(const THLinkRecord& other) const {
  if (FirstRow != other.FirstRow) return FirstRow < other.FirstRow ? -1 : 1;
  if (FirstCol != other.FirstCol) return FirstCol < other.FirstCol ? -1 : 1;
  return 0;
}

// Moves the range without testing the limits of the grid, unlike PreviewInsertRange.
THLinkRecord& THLinkRecord::Offset(int32_t rowDelta, int32_t colDelta) {
  FirstRow += rowDelta;
  LastRow += rowDelta;
  FirstCol += colDelta;
  LastCol += colDelta;
  return *this;
}

// Works on a copy and leaves the link alone. Negative counts delete. Inserting two copies of a
// 3-row block at row 5 turns rows 6 to 9 into 12 to 15, and rows 3 to 6 into 3 to 12, since bounds
// above the start stay. When it returns false, result may be half moved and is not to be used.
bool THLinkRecord::PreviewInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                      TExcelRange& result, bool& rowOverflow, int64_t& overflowValue) const {
  result = TExcelRange(FirstRow, FirstCol, LastRow, LastCol);
  // One bound moved by count copies of the block's size, never above the block's start.
  const auto shift = [&](int32_t& value, int64_t start, int64_t size, int64_t count, int64_t limit, int64_t max,
                         bool row) {
    if (value < start) return true;
    // Calculated in 64 bits, so a large block times a large count cannot overflow before the limit
    // test.
    int64_t delta = size * count;
    if (value + delta < limit) delta = limit - value;
    const int64_t moved = value + delta;
    if (moved < 0 || moved > max) {
      rowOverflow = row;
      overflowValue = moved;
      return false;
    }
    value = static_cast<int32_t>(moved);
    return true;
  };
  // Rows move just when the block spans the full width of the link; otherwise part of the link
  // would have to move and the rest stay.
  if (rowCount != 0 && FirstCol >= range.Left && LastCol <= range.Right) {
    const int64_t max = TVevConsts::Get_Max_Rows();
    if (!shift(result.FirstRow, range.Top, range.RowCount(), rowCount, range.Top, max, true)) return false;
    // The last row may go one above the block. Deleting rows 5 to 7 turns a link on rows 6 to 9
    // into 5 to 6; one on rows 5 to 6 becomes 5 to 4, an empty range.
    if (!shift(result.LastRow, range.Top, range.RowCount(), rowCount, int64_t{range.Top} - 1, max, true))
      return false;
  }
  // Tests the original rows, not those in result, so the row step does not influence the column
  // step.
  if (colCount != 0 && FirstRow >= range.Top && LastRow <= range.Bottom) {
    const int64_t max = TVevConsts::Get_Max_Columns();
    if (!shift(result.FirstCol, range.Left, range.ColCount(), colCount, range.Left, max, false)) return false;
    if (!shift(result.LastCol, range.Left, range.ColCount(), colCount, int64_t{range.Left} - 1, max, false))
      return false;
  }
  return true;
}

void THLinkRecord::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                      const TCoreSheetInfo& sheetInfo) {
  const int32_t insSheet = sheetInfo.GetInsSheet();
  // The link stays put unless the insertion sheet is valid and equals the source formula sheet.
  if (insSheet < 0 || insSheet != sheetInfo.GetSourceFormulaSheet()) return;
  TExcelRange moved;
  bool row = false;
  int64_t value = 0;
  if (!PreviewInsertRange(range, rowCount, colCount, moved, row, value)) {
    // Bounds are zero-based, so both numbers in the message are raised by one.
    if (row)
      XlsMessages::ThrowException(HLinkRecordErrTooManyRows, {value + 1, int64_t{TVevConsts::Get_Max_Rows()} + 1});
    XlsMessages::ThrowException(HLinkRecordErrTooManyColumns, {value + 1, int64_t{TVevConsts::Get_Max_Columns()} + 1});
  }
  // Copied back after both directions succeeded, so a link that raised keeps its old range.
  FirstRow = moved.FirstRow;
  LastRow = moved.LastRow;
  FirstCol = moved.FirstCol;
  LastCol = moved.LastCol;
}

} // namespace sarvex
