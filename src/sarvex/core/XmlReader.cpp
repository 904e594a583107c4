/*
 * Reads XML, and plain text lines, from a byte stream in a forward direction without holding the
 * whole input. TXmlStreamReader pulls bytes into FBytes, decodes them into FChars and hands
 * characters out, keeping one behind the position for pushing back. TXmlReader scans tags over
 * that buffer: it first tries to take a tag that lies whole in the buffer, and otherwise reads it
 * character by character, which is also where malformed tags raise. Names, attribute slots and raw
 * text are strings reused from tag to tag, so attributes must be fetched before the next read
 * clears them. Namespace levels open with a start tag and are closed with a delay, so that
 * prefixes of the current tag still resolve. TSarvexStreamReader offers the same character source
 * for line reading.
 */
#include "sarvex/core/XmlReader.h"

#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sarvex {

namespace rt = morvaine::runtime;

namespace {
// Both helpers are [[noreturn]], so the parsing code uses them as guards and needs no return path
// after them.
[[noreturn]] void InvalidXml() { throw EXmlFormatError(u"Invalid XML file."); }
[[noreturn]] void EndOfXml() { throw EXmlFormatError(u"Reached the end of the xml file."); }

bool IsWs(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
// Widens the ASCII bytes at the start of bytes into out; returns how many there were. Sixteen
// (with SSE2) or eight at a time while none of them has its top bit set: markup is mostly ASCII.
size_t WidenAscii(const uint8_t* bytes, size_t count, char16_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // One byte outside ASCII ends the wide loop for the whole block; the narrower loops then take
    // the ASCII part of it. With ten plain bytes before a 0xC3, the eight-byte loop copies 8, the
    // last loop copies 2, and 10 is returned.
    if (_mm_movemask_epi8(v) != 0) break;
    // Each byte with a zero byte above it: UTF-16 little-endian, as char16_t is on this target.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    // The copy through memcpy allows any alignment of the input, and the mask tests every byte
    // alike, so the byte order of the word does not matter.
    std::memcpy(&word, bytes + i, sizeof word);
    if (word & 0x8080808080808080ull) break;
    for (size_t k = 0; k < 8; ++k) out[i + k] = bytes[i + k];
  }
  for (; i < count && bytes[i] < 0x80; ++i) out[i] = bytes[i];
  return i;
}

// The end of the run from j that DecodeText copies as it is: up to the next "&", "_" or CR.
// Eight at a time where SSE2 is there: attribute values and text are mostly plain.
size_t PlainRunEnd(std::u16string_view raw, size_t j) {
  const size_t n = raw.size();
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi16(static_cast<short>(u'&'));
  const __m128i underscore = _mm_set1_epi16(static_cast<short>(u'_'));
  const __m128i cr = _mm_set1_epi16(static_cast<short>(u'\r'));
  for (; j + 8 <= n; j += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw.data() + j));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, amp), _mm_cmpeq_epi16(v, underscore)),
                                     _mm_cmpeq_epi16(v, cr));
    // A hit in the fourth character sets bits 6 and 7; counting 6 trailing zeros and halving gives
    // offset 3.
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    // Two mask bits a character.
    if (mask != 0) return j + static_cast<size_t>(std::countr_zero(mask)) / 2;
  }
#endif
  while (j < n && raw[j] != u'&' && raw[j] != u'_' && raw[j] != u'\r') ++j;
  return j;
}

// The caller must have checked c with IsHex or as a decimal digit. The tests rely on the order of
// digits, capitals and small letters: "F" is above "9" and below "a", so it reaches the last line
// and gives 15.
int HexValue(char16_t c) {
  if (c <= u'9') return c - u'0';
  if (c >= u'a') return c - u'a' + 10;
  return c - u'A' + 10;
}
} // namespace

// ---- character source ----

TXmlStreamReader::TXmlStreamReader(TStream& stream, int) : FStream(stream) {}

// Chooses the encoding from the first bytes alone, before any character is decoded. UTF-8 is the
// starting assumption and stays when nothing points to UTF-16.
TXmlStreamReader::TXmlStreamReader(TStream& stream) : FStream(stream) {
  SetEncoding(&TEncoding::UTF8(), nullptr);
  ReadBytes();
  // Empty input is not an error here: the reader simply finds the end at once and Read returns
  // false. A single byte is refused, as no XML document is that short.
  if (FBytes.empty()) return;
  if (FBytes.size() < 2) InvalidXml();
  const uint8_t b0 = FBytes[0], b1 = FBytes[1];
  if (b0 == 0xFE) {
    SetEncoding(&TEncoding::BigEndianUnicode(), nullptr);
    FBytes.EraseFront(2);
  } else if (b0 == 0xFF) {
    SetEncoding(&TEncoding::Unicode(), nullptr);
    FBytes.EraseFront(2);
  } else if (b0 == 0xEF) {
    // The min covers an input of only two bytes, from which three cannot be removed.
    FBytes.EraseFront(std::min<size_t>(3, FBytes.size()));
  } else if (b0 == 0x00) {
    // UTF-16 without a byte order mark is told by the zero half of the first "<": 00 3C is
    // big-endian and 3C 00 little-endian. Nothing is removed here, because these bytes are
    // content.
    SetEncoding(&TEncoding::BigEndianUnicode(), nullptr);
  } else if (b0 == u'<' && b1 == 0x00) {
    SetEncoding(&TEncoding::Unicode(), nullptr);
  }
}

// Builds the reader for plain text. It goes through the other constructor, so the guesses made
// from "<" do not apply, and a short or empty input raises nothing.
std::unique_ptr<TXmlStreamReader> TXmlStreamReader::CreateNoXML(TStream& stream, const TEncoding* encoding,
                                                                 bool detectByteOrderMark) {
  std::unique_ptr<TXmlStreamReader> r(new TXmlStreamReader(stream, 0));
  const TEncoding* given = encoding ? encoding : &TEncoding::UTF8();
  r->SetEncoding(given, nullptr);
  r->ReadBytes();
  const auto& b = r->FBytes;
  const int32_t cp = given->CodePage();
  // A mark is dropped when detection is on or when it belongs to the encoding given. With UTF-8
  // given and detection off, FF FE stays in the input as data; with code page 1200 it is removed
  // either way.
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE && (detectByteOrderMark || cp == 1200)) {
    r->SetEncoding(&TEncoding::Unicode(), nullptr);
    r->FBytes.EraseFront(2);
  } else if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF && (detectByteOrderMark || cp == 1201)) {
    r->SetEncoding(&TEncoding::BigEndianUnicode(), nullptr);
    r->FBytes.EraseFront(2);
  } else if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF && (detectByteOrderMark || cp == 65001)) {
    r->SetEncoding(&TEncoding::UTF8(), nullptr);
    r->FBytes.EraseFront(3);
  }
  return r;
}

TXmlStreamReader::~TXmlStreamReader() = default;

void TXmlStreamReader::SetEncoding(const TEncoding* encoding, std::unique_ptr<TEncoding> owned) {
  FOwnedEncoding = std::move(owned);
  FEncoding = encoding;
  // The mode picks the decoding branch in FillBuffer. UTF-8 and both UTF-16 orders have their own
  // paths there, and FEncoding itself is asked to decode only in the Other mode.
  switch (encoding->CodePage()) {
  case 65001: FMode = TMode::Utf8; break;
  case 1200: FMode = TMode::Utf16LE; break;
  case 1201: FMode = TMode::Utf16BE; break;
  default: FMode = TMode::Other; break;
  }
}

// Tops FBytes up to ByteBufferSize, keeping undecoded bytes from the last round in front of the
// new ones.
void TXmlStreamReader::ReadBytes() {
  if (FStreamEnded) return;
  const size_t old = FBytes.size();
  if (old >= static_cast<size_t>(ByteBufferSize)) return; // full: decode what is there first
  const int32_t want = ByteBufferSize - static_cast<int32_t>(old);
  uint8_t* const room = FBytes.Grow(static_cast<size_t>(want));
  int32_t got = 0;
  // A stream may hand over less than asked before its end, so reading goes on until the room is
  // full or nothing more comes. Only then does a shortfall mean the end.
  while (got < want) {
    const int32_t n = FStream.Read(room + got, want - got);
    if (n <= 0) break;
    got += n;
  }
  // Cuts the room that was not filled; without this, leftover bytes would be decoded as input.
  FBytes.Truncate(old + static_cast<size_t>(got));
  if (got < want) FStreamEnded = true;
}

// Makes at least want characters available from FPos. When the input ends first, the result says
// whether any character is left at all, so true does not promise the full amount.
bool TXmlStreamReader::FillBuffer(size_t want) {
  // Keep the last character so that one can always be pushed back.
  if (FPos > 1) {
    // With FPos at 5, four characters go and the position becomes 1, leaving the last one read in
    // slot 0 for Backup. Views taken from the buffer earlier are no longer valid after this.
    FChars.EraseFront(FPos - 1);
    FPos = 1;
  }
  while (FChars.size() - FPos < want) {
    ReadBytes();
    if (FBytes.empty()) return FPos < FChars.size();
    size_t take = FBytes.size();
    std::u16string decoded;
    switch (FMode) {
    case TMode::Utf8: {
      if (!FStreamEnded) {
        // Leave an unfinished multi-byte sequence for the next fill.
        size_t i = take;
        size_t back = 0;
        // Walks back over continuation bytes to the lead byte of the last sequence. For a tail of
        // E2 82, back is 1 and the lead needs 3 bytes where only 2 are there, so both are held
        // back until the third arrives. At the stream's end nothing is held back, as nothing can
        // follow.
        while (i > 0 && back < 4 && (FBytes[i - 1] & 0xC0) == 0x80) {
          --i;
          ++back;
        }
        if (i > 0) {
          const uint8_t lead = FBytes[i - 1];
          const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
          if (need > back + 1) take = i - 1;
        }
      }
      AppendUtf8(FBytes.data(), take);
      break;
    }
    case TMode::Utf16LE:
    case TMode::Utf16BE:
      // An odd last byte is half a code unit and waits for its other half.
      if (!FStreamEnded) take &= ~static_cast<size_t>(1);
      decoded = rt::DecodeUtf16Bytes(std::string_view(reinterpret_cast<const char*>(FBytes.data()), take),
                                     FMode == TMode::Utf16BE);
      break;
    case TMode::Other:
      decoded = FEncoding->GetString(std::span<const uint8_t>(FBytes.data(), take));
      // Bytes that decode to no characters at all are raised as an error, since the loop would
      // otherwise drop them silently.
      if (take > 0 && decoded.empty()) throw ESarvexException(u"The file has invalid characters for the encoding used.");
      break;
    }
    FBytes.EraseFront(take);
    FChars.Append(decoded.data(), decoded.size());
    if (take == 0 && FStreamEnded) {
      // Bytes that can never form a character.
      FBytes.Clear();
      return FPos < FChars.size();
    }
  }
  return true;
}

void TXmlStreamReader::EndOfInput() { EndOfXml(); }

void TXmlStreamReader::AppendUtf8(const uint8_t* bytes, size_t count) {
  // Markup is mostly ASCII: runs of it are copied straight; the rest goes through the decoder a
  // run at a time. An ASCII byte never belongs to a multi-byte sequence, so splitting there
  // decodes the same characters.
  // UTF-8 never takes fewer bytes than UTF-16 units, so count units are room enough.
  // The room is decoded into straight; a decoder that fails leaves none of it behind.
  const size_t old = FChars.size();
  char16_t* out = FChars.Grow(count);
  try {
    size_t i = 0;
    while (i < count) {
      const size_t ascii = WidenAscii(bytes + i, count - i, out);
      i += ascii;
      out += ascii;
      // Collects the whole stretch of bytes with the top bit set, so the decoder gets complete
      // sequences and not a part of one.
      size_t j = i;
      while (j < count && bytes[j] >= 0x80) ++j;
      if (j > i) {
        const std::u16string run =
            rt::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes + i), j - i));
        out = std::copy(run.begin(), run.end(), out);
        i = j;
      }
    }
  } catch (...) {
    FChars.Truncate(old);
    throw;
  }
  // Gives back the room that was not needed: an "a" followed by a two-byte letter takes 3 bytes
  // but 2 units, so one unit is cut off.
  FChars.Truncate(static_cast<size_t>(out - FChars.data()));
}

// Puts c in front of the position, overwriting the slot before it. FillBuffer keeps one such slot,
// so a single step back after a read costs nothing; the insertion is for a position at the very
// start.
void TXmlStreamReader::Backup(char16_t c) {
  if (FPos > 0) {
    FChars[--FPos] = c;
  } else {
    FChars.InsertFront(c);
  }
}

// The input's end inside the count raises through NextChar, so the result is never shorter than
// asked.
std::u16string TXmlStreamReader::NextString(int32_t count) {
  std::u16string s;
  for (int32_t i = 0; i < count; ++i) s += NextChar();
  return s;
}

// Refills only when the buffered characters are used up, so a call in the middle of the buffer is
// cheap and does not move it.
bool TXmlStreamReader::Eof() { return FPos >= FChars.size() && !FillBuffer(); }

// LF, CR and CR LF each end a line and are not returned. "a" CR LF CR LF "b" gives "a", an empty
// line and "b". A final line break does not yield a further empty line, because the end is tested
// first.
std::optional<std::u16string> TXmlStreamReader::ReadLine() {
  if (Eof()) return std::nullopt;
  std::u16string line;
  while (!Eof()) {
    const char16_t c = NextChar();
    if (c == u'\n') break;
    if (c == u'\r') {
      if (!Eof() && PeekChar() == u'\n') MoveNext();
      break;
    }
    line += c;
  }
  return line;
}

// ---- XML reader ----

TXmlReader::TXmlReader(TStream& stream)
    : FSource(std::make_unique<TXmlStreamReader>(stream)), FNamespaces(std::make_unique<TNamespaceStack>()) {}

TXmlReader::~TXmlReader() = default;

void TXmlReader::ClearAttributes() {
  // Only the count is reset; the slots keep their strings, so that the next tag can reuse the room
  // and, often, the name.
  FAttCount = 0;
  if (!FOverflow.empty()) {
    FOverflow.clear();
    FOverflowIndex.clear();
  }
}

// Callers use this only inside a tag, where something must still follow; the end of the input is
// therefore an error and not a result.
void TXmlReader::SkipWhitespace() {
  FSource->SkipWhile([](char16_t c) { return IsWs(c); });
  if (FSource->Eof()) EndOfXml();
}

// The name can come back empty when a delimiter stands first; it is for the caller to judge that.
void TXmlReader::ReadName(std::u16string& name) {
  name.clear();
  FSource->AppendUntil(name, [](char16_t c) { return IsWs(c) || c == u'/' || c == u'=' || c == u'>'; });
  if (FSource->Eof()) EndOfXml();
}

TXmlAtt& TXmlReader::AttributeSlot(size_t i) {
  // Growing may move the slots, so a reference obtained earlier must not be used after asking for
  // a new index.
  if (i >= FAtts.size()) FAtts.resize(i + 1);
  return FAtts[i];
}

void TXmlReader::SkipProcessingInstruction() {
  // Starting with no previous character means the "?" that opened the instruction cannot also
  // close it: "<?>" is not yet complete.
  char16_t prev = 0;
  for (;;) {
    const char16_t c = FSource->NextChar();
    if (prev == u'?' && c == u'>') return;
    prev = c;
  }
}

void TXmlReader::SkipComment() {
  // After "<!-".
  if (FSource->NextChar() != u'-') InvalidXml();
  for (;;) {
    // A single hyphen inside the text is passed over, as in "a-b". Two in a row must be followed
    // by ">", as XML does not allow a double hyphen within a comment.
    if (FSource->NextChar() != u'-') continue;
    if (FSource->NextChar() != u'-') continue;
    if (FSource->NextChar() != u'>') InvalidXml();
    return;
  }
}

void TXmlReader::SkipCData(std::u16string* into) {
  // After "<![".
  if (FSource->NextString(6) != u"CDATA[") InvalidXml();
  // Counts the brackets directly before a ">". In "a]]]>" the count is 3, "a]]]" has been
  // collected, and removing the last two leaves "a]".
  int closing = 0; // ']' seen in a row
  for (;;) {
    const char16_t c = FSource->NextChar();
    if (c == u'>' && closing >= 2) {
      if (into) into->resize(into->size() - 2);
      return;
    }
    closing = c == u']' ? closing + 1 : 0;
    // The content is taken literally, with no entities or escapes decoded. A null target means the
    // section is only skipped.
    if (into) into->push_back(c);
  }
}

// Moves to the next start or end tag and returns false when the input has no further "<".
// Instructions, comments and CDATA sections on the way are passed over.
bool TXmlReader::Read() {
  ClearAttributes();
  FIsEndElement = false;
  FIsEmptyElement = false;
  for (;;) {
    // Text before the next tag is discarded here, so a caller that wants an element's text must
    // ask for it before calling Read again.
    FSource->SkipWhile([](char16_t c) { return c != u'<'; });
    if (FSource->Eof()) return false;
    FSource->MoveNext();
    const char16_t c = FSource->PeekChar();
    if (c == u'?') {
      FSource->MoveNext();
      SkipProcessingInstruction();
      continue;
    }
    if (c == u'!') {
      FSource->MoveNext();
      const char16_t d = FSource->NextChar();
      if (d == u'-') {
        SkipComment();
      } else if (d == u'[') {
        SkipCData(nullptr);
      } else {
        InvalidXml(); // a document type declaration, or worse
      }
      continue;
    }
    ReadTagAfterLt();
    return true;
  }
}

void TXmlReader::ReadTagAfterLt() {
  if (FSource->PeekChar() == u'/') {
    FSource->MoveNext();
    ReadEndTag();
  } else {
    ReadStartTag();
  }
}

namespace {
constexpr std::u16string_view XmlnsName = u"xmlns";

// Copies into a string that keeps its room from name to name: no allocation, no overlap checks.
void CopyText(std::u16string& to, const char16_t* from, size_t count) {
  // The source must not lie inside the target: the resize could move it, and the copy requires
  // separate ranges. SplitName keeps to this by writing to strings other than the full name.
  to.resize(count);
  std::char_traits<char16_t>::copy(to.data(), from, count);
}

void SplitName(std::u16string_view full, std::u16string& prefix, std::u16string& local) {
  // The last colon divides the name, so a local name never holds one; AddAttribute relies on that
  // for its shortcut.
  const size_t colon = full.rfind(u':');
  if (colon == std::u16string_view::npos) {
    prefix.clear();
    CopyText(local, full.data(), full.size());
  } else {
    CopyText(prefix, full.data(), colon);
    CopyText(local, full.data() + colon + 1, full.size() - colon - 1);
  }
}

// Must agree with the stop characters in ReadName, or the buffered and the character-by-character
// path would end names at different places.
bool EndsName(char16_t c) { return IsWs(c) || c == u'/' || c == u'=' || c == u'>'; }

// The end of the name at i in text (i itself when there is none).
size_t NameEnd(std::u16string_view text, size_t i) {
  while (i < text.size() && !EndsName(text[i])) ++i;
  return i;
}

size_t SkipWs(std::u16string_view text, size_t i) {
  while (i < text.size() && IsWs(text[i])) ++i;
  return i;
}
} // namespace

void TXmlReader::SetName(std::u16string_view fullName) {
  // An end tag mostly names the element just begun, a start tag the one just ended.
  if (std::u16string_view(FFullName) == fullName) return;
  // The early return above is sound only because prefix and local name are split anew whenever
  // FFullName changes, here and in the slower tag readers.
  CopyText(FFullName, fullName.data(), fullName.size());
  SplitName(fullName, FPrefix, FLocalName);
}

void TXmlReader::AddAttribute(std::u16string_view fullName, std::u16string_view raw) {
  // The first slots are filled in place; an attribute past them goes through a spare.
  TXmlAtt& att = FAttCount < SlotCount ? AttributeSlot(FAttCount) : FSpareAtt;
  att.Value.clear();
  // Line ends in attribute values are left as they are, unlike in element text.
  DecodeText(raw, att.Value, false);
  // A slot mostly holds the same name from tag to tag. A local name holds no colon, so a name
  // equal to it splits into no prefix and itself.
  if (!att.Prefix.empty() || std::u16string_view(att.LocalName) != fullName)
    SplitName(fullName, att.Prefix, att.LocalName);
  // Declarations go to the namespace stack and are not counted, so "xmlns" and "xmlns:p" do not
  // appear among the attributes and the next attribute reuses the slot.
  if (att.Prefix == XmlnsName) {
    FNamespaces->Add(att.LocalName, att.Value);
  } else if (att.Prefix.empty() && att.LocalName == XmlnsName) {
    FNamespaces->Add(u"", att.Value);
  } else if (&att != &FSpareAtt) {
    ++FAttCount;
  } else {
    const auto it = FOverflowIndex.find(att.LocalName);
    if (it != FOverflowIndex.end()) {
      FOverflow[it->second].second = std::move(att);
    } else {
      // The index is noted before the push, so the current size is the position the attribute will
      // get, and the name is copied before its string is moved away. The key stays empty for now,
      // since a declaration later in the same tag may still bind the prefix.
      FOverflowIndex.emplace(att.LocalName, FOverflow.size());
      FOverflow.emplace_back(std::u16string(), std::move(att));
    }
  }
}

bool TXmlReader::ReadBufferedEndTag() {
  const std::u16string_view text = FSource->Buffered();
  const size_t nameEnd = NameEnd(text, 0);
  const size_t close = SkipWs(text, nameEnd);
  // Nothing has been changed up to here, so returning false lets ReadEndTag start again from the
  // same position.
  if (close >= text.size() || text[close] != u'>') return false;
  FIsEndElement = true;
  FNamespaces->DecLevelLater();
  // The name is a view into the source's buffer and has to be copied before Advance moves on.
  SetName(text.substr(0, nameEnd));
  FSource->Advance(close + 1);
  return true;
}

void TXmlReader::ReadEndTag() {
  if (ReadBufferedEndTag()) return;
  FIsEndElement = true;
  // The level is only marked for removal, so the prefix of the end tag itself can still be looked
  // up.
  FNamespaces->DecLevelLater();
  ReadName(FFullName);
  SplitName(FFullName, FPrefix, FLocalName);
  SkipWhitespace();
  if (FSource->NextChar() != u'>') InvalidXml();
}

bool TXmlReader::ReadBufferedStartTag() {
  // The tag is scanned first and taken in only when it is whole and plain; anything else is left
  // to the character-by-character reading, which also gives the errors.
  const std::u16string_view text = FSource->Buffered();
  const size_t nameEnd = NameEnd(text, 0);
  // An empty name here is left to the slower path along with the other irregular cases; the buffer
  // may also simply hold nothing yet.
  if (nameEnd == 0) return false;
  size_t count = 0, i = nameEnd;
  bool empty = false;
  for (;;) {
    i = SkipWs(text, i);
    if (i >= text.size()) return false;
    if (text[i] == u'>') break;
    if (text[i] == u'/') {
      if (i + 1 >= text.size() || text[i + 1] != u'>') return false;
      empty = true;
      ++i;
      break;
    }
    const size_t attStart = i;
    i = NameEnd(text, i);
    // A tag with more than MaxBufferedAtts attributes is not an error; it just goes the slower
    // way, which has no such array.
    if (i == attStart || count == MaxBufferedAtts) return false;
    const std::u16string_view name = text.substr(attStart, i - attStart);
    i = SkipWs(text, i);
    if (i >= text.size() || text[i] != u'=') return false;
    i = SkipWs(text, i + 1);
    if (i >= text.size() || (text[i] != u'"' && text[i] != u'\'')) return false;
    // The value ends at the same kind of quote that opened it, so the other kind, as well as "/"
    // and ">", may occur inside.
    const size_t valueEnd = text.find(text[i], i + 1);
    if (valueEnd == std::u16string_view::npos) return false;
    // These are views into the source's buffer. They hold only while the source is not refilled or
    // advanced, which is why the tag is taken in before the Advance below.
    FBufferedAtts[count++] = {name, text.substr(i + 1, valueEnd - i - 1)};
    i = valueEnd + 1;
  }
  // The level must be opened before the attributes are added, or the declarations of this element
  // would land on its parent's level.
  FNamespaces->IncLevel();
  if (FNamespaces->Level() - 1 > MaxXmlDepth) InvalidXml();
  SetName(text.substr(0, nameEnd));
  for (size_t a = 0; a < count; ++a) AddAttribute(FBufferedAtts[a].first, FBufferedAtts[a].second);
  if (empty) {
    FIsEmptyElement = true;
    // A self-closing element has no end tag to close its level, so the removal is arranged here.
    FNamespaces->DecLevelLater();
  }
  // In both exits i stands on the ">", for "/>" because of the extra step, so one more character
  // is consumed.
  FSource->Advance(i + 1);
  // The overflow keys take the form "uri:local" and can be built only now, when the declarations
  // of the whole tag are known. An attribute without a prefix gets ":local"; an unbound prefix
  // raises.
  for (auto& [key, att] : FOverflow) key = LookupNamespace(att.Prefix) + u':' + att.LocalName;
  return true;
}

void TXmlReader::ReadStartTag() {
  if (ReadBufferedStartTag()) return;
  FNamespaces->IncLevel();
  if (FNamespaces->Level() - 1 > MaxXmlDepth) InvalidXml();
  ReadName(FFullName);
  SplitName(FFullName, FPrefix, FLocalName);
  for (;;) {
    SkipWhitespace();
    const char16_t c = FSource->NextChar();
    if (c == u'>') break;
    if (c == u'/') {
      if (FSource->NextChar() != u'>') InvalidXml();
      FIsEmptyElement = true;
      FNamespaces->DecLevelLater();
      break;
    }
    // The character read is the first of an attribute name, so it is put back for ReadName to
    // take.
    FSource->Backup(c);
    ReadName(FAttName);
    // Catches a tag in which "=" or similar stands where a name should begin.
    if (FAttName.empty()) InvalidXml();
    SkipWhitespace();
    if (FSource->NextChar() != u'=') InvalidXml();
    SkipWhitespace();
    const char16_t quote = FSource->NextChar();
    if (quote != u'"' && quote != u'\'') InvalidXml();
    FRawText.clear();
    FSource->AppendUntil(FRawText, [quote](char16_t v) { return v == quote; });
    FSource->NextChar(); // the closing quote (the input's end raises)
    AddAttribute(FAttName, FRawText);
  }
  for (auto& [key, att] : FOverflow) key = LookupNamespace(att.Prefix) + u':' + att.LocalName;
}

void TXmlReader::DecodeText(std::u16string_view raw, std::u16string& out, bool normalizeLineEnds) {
  DecodeTextUntil(raw, out, normalizeLineEnds, raw.size());
}

// Decodes entities, _xHHHH_ escapes and, if asked, line ends. No new item is begun at or after
// stopAt, but one begun before it is finished, so the result may lie beyond stopAt; the caller
// keeps the text from there on for the next piece.
size_t TXmlReader::DecodeTextUntil(std::u16string_view raw, std::u16string& out, bool normalizeLineEnds,
                                   size_t stopAt) {
  const size_t n = raw.size();
  size_t i = 0;
  while (i < n && i < stopAt) {
    const char16_t c = raw[i];
    if (c == u'&') {
      size_t semi = i + 1;
      // The name runs to ";", at most 11 characters.
      while (semi < n && raw[semi] != u';' && semi - i - 1 < 11) ++semi;
      if (semi >= n || raw[semi] != u';') InvalidXml();
      const std::u16string_view name = raw.substr(i + 1, semi - i - 1);
      if (name == u"amp") out += u'&';
      else if (name == u"quot") out += u'"';
      else if (name == u"lt") out += u'<';
      else if (name == u"gt") out += u'>';
      else if (name == u"apos") out += u'\'';
      else if (name.size() >= 2 && name[0] == u'#') {
        // Only a small "x" marks hexadecimal; with a capital one the "X" counts as a decimal digit
        // and is refused.
        const bool hex = name[1] == u'x';
        const std::u16string_view digits = name.substr(hex ? 2 : 1);
        uint32_t value = 0;
        if (digits.empty()) throw EConvertError(u"'" + std::u16string(name) + u"' is not a valid integer value");
        for (const char16_t d : digits) {
          const bool ok = hex ? IsHex(d) : (d >= u'0' && d <= u'9');
          // Testing the value before each multiplication keeps it within 32 bits however many
          // digits follow; the test after the loop catches a last digit that goes past the limit.
          if (!ok || value > 0x10FFFF)
            throw EConvertError(u"'" + std::u16string(digits) + u"' is not a valid integer value");
          value = value * (hex ? 16 : 10) + static_cast<uint32_t>(HexValue(d));
        }
        if (value > 0x10FFFF) throw EConvertError(u"'" + std::u16string(digits) + u"' is not a valid integer value");
        if (value >= 0x10000) {
          // Values past 0xFFFF become a surrogate pair. 0x1F600 minus 0x10000 is 0xF600; the upper
          // ten bits give 0xD83D and the lower ten 0xDE00.
          value -= 0x10000;
          out += static_cast<char16_t>(0xD800 + (value >> 10));
          out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
          out += static_cast<char16_t>(value);
        }
      } else {
        InvalidXml();
      }
      i = semi + 1;
    } else if (c == u'_' && i + 1 < n && raw[i + 1] == u'x') {
      // _xHHHH_: what was read before a mismatch stays literal; the mismatching character is
      // read again, so that an escaped underscore right after it is still decoded.
      size_t j = i + 2;
      while (j < n && j < i + 6 && IsHex(raw[j])) ++j;
      // Exactly four digits and a closing underscore are needed, so "_x0041_" gives "A".
      if (j == i + 6 && j < n && raw[j] == u'_') {
        out += static_cast<char16_t>((HexValue(raw[i + 2]) << 12) | (HexValue(raw[i + 3]) << 8) |
                                     (HexValue(raw[i + 4]) << 4) | HexValue(raw[i + 5]));
        i = j + 1;
      } else {
        // For "_x00_x0041_" the first four characters are kept literally, and reading goes on at
        // the second underscore, which then decodes to "A".
        out.append(raw.substr(i, j - i));
        i = j;
      }
    } else if (c == u'\r' && normalizeLineEnds) {
      out += u'\n';
      // CR LF counts as one line end and a lone CR as another; both become a single LF.
      i += (i + 1 < n && raw[i + 1] == u'\n') ? 2 : 1;
    } else {
      // A run of plain characters at once.
      const size_t j = PlainRunEnd(raw, i + 1);
      out.append(raw.substr(i, j - i));
      i = j;
    }
  }
  return i;
}

std::u16string TXmlReader::LookupNamespace(std::u16string_view prefix) {
  // Used for attributes only: by the XML namespace rules an attribute without a prefix does not
  // take the default namespace.
  if (prefix.empty()) return std::u16string();
  std::u16string uri;
  if (!FNamespaces->TryGetValue(prefix, uri)) throw EXmlFormatError(u"Namespace not found.");
  return uri;
}

const std::u16string& TXmlReader::NamespaceUri() {
  // Here the empty prefix is looked up as well, as elements do take the default namespace. The
  // returned reference is to a field that the next call overwrites.
  if (!FNamespaces->TryGetValue(FPrefix, FNamespaceUri)) throw EXmlFormatError(u"Namespace not found.");
  return FNamespaceUri;
}

std::vector<TXmlAtt> TXmlReader::GetAttributes() const {
  // Only the first FAttCount slots belong to the current tag; those after them still hold text
  // from earlier tags.
  std::vector<TXmlAtt> all(FAtts.begin(), FAtts.begin() + static_cast<std::ptrdiff_t>(FAttCount));
  for (const auto& [key, att] : FOverflow) all.push_back(att);
  return all;
}

std::u16string TXmlReader::GetAttribute(std::u16string_view localName) { return GetAttribute(localName, u""); }

std::u16string TXmlReader::GetAttribute(std::u16string_view localName, std::u16string_view ns) {
  for (size_t i = 0; i < FAttCount; ++i) {
    const TXmlAtt& att = FAtts[i];
    if (att.LocalName != localName) continue;
    // With no namespace given, the first slot with this local name is the answer, whatever its
    // prefix.
    if (ns.empty()) return att.Value;
    // Prefixes are resolved only when a name already matches, so ordinary lookups do not touch the
    // namespace stack.
    if (!att.Prefix.empty() && FNamespaces->TryGetValue(att.Prefix, FAttNamespaceUri) &&
        FAttNamespaceUri.size() == ns.size() &&
        std::memcmp(FAttNamespaceUri.data(), ns.data(), ns.size() * sizeof(char16_t)) == 0)
      return att.Value;
  }
  if (!FOverflow.empty()) {
    // Must be built just as the keys were at the tag's end: with an empty namespace and "id" this
    // is ":id".
    const std::u16string key = std::u16string(ns) + u':' + std::u16string(localName);
    for (const auto& [k, att] : FOverflow)
      if (k == key) return att.Value;
  }
  // A missing attribute and one with an empty value look the same to the caller.
  return std::u16string();
}

// Returns true standing on the element's end tag. When a child element comes first it returns
// false with the text emptied and the source back on the child's "<", so that the next Read
// delivers the child.
bool TXmlReader::TryReadElementContentAsString(std::u16string& text, size_t maxLength) {
  text.clear();
  if (FIsEmptyElement) return true;
  std::u16string& raw = FRawText;
  raw.clear();
  // The limit applies to the decoded text, not the raw one. The message quotes just the first 40
  // characters.
  const auto checkLength = [&] {
    if (text.size() > maxLength)
      XlsMessages::ThrowException(XlsErr{60}, {text.substr(0, 40) + u"...", static_cast<int64_t>(maxLength)});
  };
  const auto flush = [&] {
    DecodeText(raw, text, true);
    raw.clear();
    checkLength();
  };
  // Expects the source to stand on the "/" of the end tag. The attributes of the start tag are
  // gone after this.
  const auto readEndTag = [&] {
    ClearAttributes();
    FIsEmptyElement = false;
    FSource->MoveNext();
    ReadEndTag();
  };
  // The common case, a text the buffer holds whole up to the end tag, is decoded in place.
  const std::u16string_view ahead = FSource->Buffered();
  if (const size_t lt = ahead.find(u'<'); lt != std::u16string_view::npos && lt + 1 < ahead.size() && ahead[lt + 1] == u'/') {
    // The view into the buffer must be decoded before Advance. The step of lt + 1 passes the text
    // and the "<", leaving the source on "/".
    DecodeText(ahead.substr(0, lt), text, true);
    checkLength();
    FSource->Advance(lt + 1);
    readEndTag();
    return true;
  }
  // With a limit, the text is decoded a piece at a time as it comes, so that a text too long is
  // refused before it is held whole; the piece's end waits for what may complete it.
  const size_t piece = maxLength == SIZE_MAX ? SIZE_MAX : 4 * TXmlStreamReader::ByteBufferSize;
  for (;;) {
    FSource->AppendUntil(raw, [](char16_t c) { return c == u'<'; }, piece);
    if (raw.size() >= piece) {
      // The last MaxEncodedLength characters stay in raw, so an entity or escape cut off by the
      // end of the piece is decoded whole with the next one.
      raw.erase(0, DecodeTextUntil(raw, text, true, raw.size() - MaxEncodedLength));
      checkLength();
      continue;
    }
    const char16_t c = FSource->NextChar();
    const char16_t d = FSource->PeekChar();
    if (d == u'/') {
      // What is still in raw is decoded only here, so text on both sides of a skipped comment is
      // joined: "ab", a comment and "cd" give "abcd".
      flush();
      readEndTag();
      return true;
    }
    if (d == u'?') {
      FSource->MoveNext();
      SkipProcessingInstruction();
    } else if (d == u'!') {
      FSource->MoveNext();
      const char16_t e = FSource->NextChar();
      if (e == u'-') {
        SkipComment();
      } else if (e == u'[') {
        // The pending text must come out first: the section's content goes straight into text
        // undecoded, and would otherwise stand before what preceded it or be decoded with it.
        flush();
        SkipCData(&text);
      } else {
        InvalidXml();
      }
    } else {
      FSource->Backup(c);
      text.clear();
      return false;
    }
  }
}

std::u16string TXmlReader::ReadElementContentAsString() {
  std::u16string text;
  ReadElementContentAsString(text);
  return text;
}

// Leaves the reader on the tag after the element's end tag, ready for the caller's loop. A child
// element inside the text is an error here, unlike in the Try form.
void TXmlReader::ReadElementContentAsString(std::u16string& text, size_t maxLength) {
  if (!TryReadElementContentAsString(text, maxLength)) InvalidXml();
  Read();
}

int32_t TXmlReader::ReadElementContentAsInt() {
  const std::u16string text = ReadElementContentAsString();
  size_t a = 0, b = text.size();
  while (a < b && text[a] <= u' ') ++a;
  while (b > a && text[b - 1] <= u' ') --b;
  const std::u16string_view t(text.data() + a, b - a);
  size_t i = 0;
  bool negative = false;
  // One sign is accepted, and it must have a digit after it; an empty text is refused by the same
  // test below.
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  int64_t value = 0;
  if (i == t.size()) throw EConvertError(u"'" + text + u"' is not a valid integer value");
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') throw EConvertError(u"'" + text + u"' is not a valid integer value");
    value = value * 10 + (t[i] - u'0');
    // The bound lies one above the largest int so that -2147483648 gets through. Checking it at
    // each digit also keeps the 64-bit value from overflowing. The same number without a minus is
    // refused after the loop.
    if (value > 2147483648LL) throw EConvertError(u"'" + text + u"' is not a valid integer value");
  }
  if (negative) value = -value;
  if (value > INT32_MAX) throw EConvertError(u"'" + text + u"' is not a valid integer value");
  return static_cast<int32_t>(value);
}

// Puts the flags as if the end tag had been read by Read, without touching the names or the
// source.
void TXmlReader::StandOnEndTag() {
  ClearAttributes();
  FIsEndElement = true;
  FIsEmptyElement = false;
}

// Collects the raw content up to the matching end tag, with nothing decoded. Only elements of the
// same full name change depth: inside "a", the content "x<a>y</a>z" is returned whole, because the
// inner pair raises depth to 2 and brings it back to 1.
void TXmlReader::ReadUntilCloseTag(std::u16string& innerText) {
  innerText.clear();
  if (FIsEmptyElement) return;
  const std::u16string full = FFullName;
  int64_t depth = 1;
  // Elements open inside this one, whatever their name: text kept raw nests no deeper than the
  // reader reads.
  int64_t nesting = 0;
  const auto isDelim = [](char16_t c) { return IsWs(c) || c == u'/' || c == u'>' || c == u'=' || c == u'<'; };
  for (;;) {
    const char16_t c = FSource->NextChar();
    if (c != u'<') {
      if (c == u'>' && !innerText.empty() && innerText.back() == u'/') --nesting;
      innerText += c;
      continue;
    }
    // The tag's characters are appended before it is known whether they end the element; this
    // position allows them to be cut off again.
    const size_t tagStart = innerText.size();
    innerText += c;
    const bool closing = FSource->PeekChar() == u'/';
    if (closing) innerText += FSource->NextChar();
    std::u16string name;
    while (!isDelim(FSource->PeekChar())) name += FSource->NextChar();
    innerText += name;
    if (closing) --nesting;
    else if (!name.empty() && name[0] != u'!' && name[0] != u'?' && ++nesting + FNamespaces->Level() > MaxXmlDepth)
      InvalidXml();
    if (name != full) continue;
    const char16_t after = FSource->PeekChar();
    if (closing) {
      if (after != u'>') continue;
      FSource->MoveNext();
      if (--depth == 0) {
        innerText.resize(tagStart);
        FNamespaces->DecLevelLater();
        StandOnEndTag();
        return;
      }
      innerText += u'>';
    } else if (after == u'>' || IsWs(after)) {
      ++depth;
      // A nested element of the same name written self-closing (with or without attributes)
      // does not stay open.
      char16_t quote = 0, prev = 0;
      for (;;) {
        const char16_t t = FSource->NextChar();
        innerText += t;
        // A ">" or "/>" inside a quoted attribute value must not be taken for the end of the tag,
        // hence the tracking of quotes.
        if (quote) {
          if (t == quote) quote = 0;
        } else if (t == u'"' || t == u'\'') {
          quote = t;
        } else if (t == u'>') {
          if (prev == u'/') {
            --depth;
            --nesting;
          }
          break;
        }
        prev = t;
      }
    }
  }
}

// Moves past the current element with all it contains, to the tag after it. On an empty element or
// an end tag a single Read does that.
void TXmlReader::Skip() {
  if (FIsEmptyElement || FIsEndElement) {
    Read();
    return;
  }
  // Each start tag that stays open adds one and each end tag takes one away, so names need not be
  // compared. If the input ends first, the loop just stops.
  int64_t depth = 1;
  while (Read()) {
    if (FIsEndElement) {
      if (--depth == 0) {
        Read();
        return;
      }
    } else if (!FIsEmptyElement) {
      ++depth;
    }
  }
}

// Returns the element as text that can stand alone: namespaces it uses from outer elements are
// declared on its own start tag.
std::u16string TXmlReader::ReadOuterXml() {
  const std::u16string full = FFullName, prefix = FPrefix;
  const bool empty = FIsEmptyElement;
  // Names, attributes and the empty flag are copied first, because reading the content clears or
  // overwrites them.
  const std::vector<TXmlAtt> atts = GetAttributes();
  std::set<std::u16string> declared;
  std::u16string head = u"<" + full;
  FNamespaces->GetPrefixes(declared, head);
  const auto declare = [&](const std::u16string& p, std::u16string& out) {
    // "xml" is bound by definition and may not be declared again.
    if (p == u"xml" || p == u"xmlns" || declared.count(p)) return;
    std::u16string uri;
    // The search for prefixes below is rough, so candidates that are not bound are passed over:
    // "12:30" in a text offers "12", which no declaration knows.
    if (!FNamespaces->TryGetValue(p, uri)) return;
    if (p.empty() && uri.empty()) return;
    declared.insert(p);
    out += p.empty() ? u" xmlns" : u" xmlns:" + p;
    out += u"=\"";
    out += uri;
    out += u'"';
  };
  for (const auto& att : atts)
    if (!att.Prefix.empty()) declare(att.Prefix, head);
  declare(prefix, head);
  std::u16string inner;
  if (!empty) {
    ReadUntilCloseTag(inner);
    // Each colon is followed back to the nearest blank or "<", so "<p:c" offers "p". The element's
    // own level is still open at this point, its removal being only pending.
    for (size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] != u':') continue;
      size_t s = i;
      while (s > 0 && !IsWs(inner[s - 1]) && inner[s - 1] != u'<') --s;
      if (s < i) declare(inner.substr(s, i - s), head);
    }
  }
  for (const auto& att : atts) {
    head += u' ';
    if (!att.Prefix.empty()) head += att.Prefix + u':';
    head += att.LocalName;
    head += u" = \"";
    // Attribute values were decoded on reading and have to be escaped again, while the inner text
    // was kept raw and goes in unchanged.
    TXmlWriter::AppendEscaped(head, att.Value);
    head += u'"';
  }
  if (empty) head += u" /";
  head += u'>';
  if (!empty) {
    head += inner;
    head += u"</" + full + u">";
  }
  Read();
  return head;
}

// Collects raw text until a tag with this local name begins, and cuts that beginning off again. If
// no such tag comes, the text holds the rest of the input. The reader stands as on an end tag in
// both cases.
void TXmlReader::ReadUntilTag(std::u16string_view localName, std::u16string_view ns, std::u16string& text) {
  text.clear();
  size_t lastLt = std::u16string::npos;
  const auto matches = [&]() {
    if (lastLt == std::u16string::npos) return false;
    const std::u16string_view seg = std::u16string_view(text).substr(lastLt);
    // The search skips "<" and the first character after it, so a prefix has at least one
    // character; "<d:row" yields "row". The prefix is not resolved: ns only decides whether a name
    // without one may match.
    const auto colon = seg.find(u':', 2);
    if (colon != std::u16string_view::npos) return seg.substr(colon + 1) == localName;
    return ns.empty() && seg.size() == localName.size() + 1 && seg.substr(1) == localName;
  };
  while (!FSource->Eof()) {
    const char16_t c = FSource->NextChar();
    text += c;
    if (c == u'<') lastLt = text.size() - 1;
    // The name must end here: "<rowx" does not match "row".
    if (matches() && (FSource->Eof() || IsWs(FSource->PeekChar()) || FSource->PeekChar() == u'/' ||
                      FSource->PeekChar() == u'>')) {
      text.resize(lastLt);
      break;
    }
  }
  StandOnEndTag();
}

std::u16string_view TXmlReader::Ahead(size_t want) {
  // Near the depth limit nothing is offered, so the caller has to use the normal reading, which
  // enforces MaxXmlDepth.
  if (FNamespaces->Level() + PlainDepth - 1 > MaxXmlDepth) return {};
  return FSource->Buffered(want);
}

std::u16string TXmlReader::DefaultNamespaceAhead() const {
  std::u16string uri;
  // The element just ended may still have its level open; this looks past it, so the answer is
  // right for what comes next. Without a default namespace the result is empty.
  FNamespaces->TryGetValueAfterPendingPop(u"", uri);
  return uri;
}

void TXmlReader::ReadStartElement(std::u16string_view fullName) {
  // The full name is compared, prefix included, and a mismatch raises before the reader moves.
  if (FFullName != fullName) InvalidXml();
  Read();
}

// ---- line reader ----

TSarvexStreamReader::TSarvexStreamReader(TStream& stream, bool detectByteOrderMark, const TEncoding* encoding)
    : FSource(TXmlStreamReader::CreateNoXML(stream, encoding, detectByteOrderMark)) {}

TSarvexStreamReader::~TSarvexStreamReader() { Close(); }

// After closing, Peek and Read give -1 and ReadLine gives no line, as at the end of the input.
// Closing twice does no harm.
void TSarvexStreamReader::Close() { FSource.reset(); }

int32_t TSarvexStreamReader::Peek() { return !FSource || FSource->Eof() ? -1 : FSource->PeekChar(); }

int32_t TSarvexStreamReader::Read() { return !FSource || FSource->Eof() ? -1 : FSource->NextChar(); }

int32_t TSarvexStreamReader::Read(char16_t*, int32_t, int32_t) { throw ESarvexException(u"Method not implemented."); }
int32_t TSarvexStreamReader::ReadBlock(char16_t*, int32_t, int32_t) {
  throw ESarvexException(u"Method not implemented.");
}
std::u16string TSarvexStreamReader::ReadToEnd() { throw ESarvexException(u"Method not implemented."); }

std::optional<std::u16string> TSarvexStreamReader::ReadLine() {
  if (!FSource) return std::nullopt;
  return FSource->ReadLine();
}

} // namespace sarvex
