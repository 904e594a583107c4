#pragma once
// Forward-only XML reading: a character source that decodes a byte stream (with encoding
// detection), the XML reader on top of it, and the line reader used by the text import.
// The reader is tolerant of well-formed input it does not validate, refuses document type
// declarations (so no entity can be defined or fetched) and limits element nesting.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XmlWriter.h"

namespace sarvex {

using morvaine::runtime::TStream;

// Deepest element nesting a document may have.
inline constexpr int32_t MaxXmlDepth = 1000;

struct TXmlAtt {
  std::u16string LocalName;
  std::u16string Value;
  std::u16string Prefix;
};

// The reader's byte and character buffers: growing leaves the new room unset, for the input to be
// read or decoded straight into it, and taking from the front keeps the room for the next fill.
template <class T> class TReadBuffer {
public:
  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  T* data() { return FData.get(); }
  const T* data() const { return FData.get(); }
  T& operator[](size_t i) { return FData[i]; }
  const T& operator[](size_t i) const { return FData[i]; }
  // Makes count more items at the end, unset, and returns the first of them.
  T* Grow(size_t count) {
    if (count > FCapacity - FSize) {
      const size_t capacity = std::max(FSize + count, 2 * FCapacity);
      std::unique_ptr<T[]> bigger = std::make_unique_for_overwrite<T[]>(capacity);
      std::copy(FData.get(), FData.get() + FSize, bigger.get());
      FData = std::move(bigger);
      FCapacity = capacity;
    }
    FSize += count;
    return FData.get() + FSize - count;
  }
  // Keeps the first count items (count is at most the size).
  void Truncate(size_t count) { FSize = count; }
  void Append(const T* items, size_t count) { std::copy(items, items + count, Grow(count)); }
  void EraseFront(size_t count) {
    std::copy(FData.get() + count, FData.get() + FSize, FData.get());
    FSize -= count;
  }
  void InsertFront(T item) {
    Grow(1);
    std::copy_backward(FData.get(), FData.get() + FSize - 1, FData.get() + FSize);
    FData[0] = item;
  }
  void Clear() { FSize = 0; }

private:
  std::unique_ptr<T[]> FData;
  size_t FSize = 0, FCapacity = 0;
};

class TXmlStreamReader {
public:
  static constexpr int32_t ByteBufferSize = 33536;

  // XML input: the encoding comes from the first two bytes.
  explicit TXmlStreamReader(TStream& stream);
  // Plain text in the given encoding (null: UTF-8); a byte-order mark is honoured when
  // detectByteOrderMark is set or it names the given encoding.
  static std::unique_ptr<TXmlStreamReader> CreateNoXML(TStream& stream, const TEncoding* encoding,
                                                       bool detectByteOrderMark);
  ~TXmlStreamReader();

  char16_t NextChar() {
    if (FPos >= FChars.size() && !FillBuffer()) EndOfInput();
    return FChars[FPos++];
  }
  char16_t PeekChar() {
    if (FPos >= FChars.size() && !FillBuffer()) EndOfInput();
    return FChars[FPos];
  }
  void MoveNext() {
    if (FPos < FChars.size()) ++FPos;
  }
  // Passes over the characters for which skip holds.
  template <class F> void SkipWhile(F skip) {
    for (;;) {
      const size_t n = FChars.size();
      while (FPos < n && skip(FChars[FPos])) ++FPos;
      if (FPos < n || !FillBuffer()) return;
    }
  }
  // Appends the characters before the first one for which stop holds, on which the source then
  // stands, or all to the end of the input. A run at a time, not a character at a time. Also stops
  // after the buffer that brings out to atMost characters or more.
  template <class F> void AppendUntil(std::u16string& out, F stop, size_t atMost = SIZE_MAX) {
    for (;;) {
      const size_t start = FPos, n = FChars.size();
      size_t i = start;
      while (i < n && !stop(FChars[i])) ++i;
      out.append(FChars.data() + start, i - start);
      FPos = i;
      if (i < n || out.size() >= atMost || !FillBuffer()) return;
    }
  }
  // The decoded characters ahead that the buffer holds now (perhaps not all of the input), and
  // passing over count of them.
  std::u16string_view Buffered() const { return {FChars.data() + FPos, FChars.size() - FPos}; }
  // The same, holding at least want characters when the input has that many: the buffer is
  // filled up for them, which voids every view of it taken before.
  std::u16string_view Buffered(size_t want) {
    if (FChars.size() - FPos < want) FillBuffer(want);
    return Buffered();
  }
  void Advance(size_t count) { FPos += count; }
  void Backup(char16_t c);
  std::u16string NextString(int32_t count);
  bool Eof();
  // The next line without its end (LF, CR LF or a lone CR); nothing at the end of the input.
  std::optional<std::u16string> ReadLine();
  const TEncoding& Encoding() const { return *FEncoding; }

private:
  enum class TMode { Utf8, Utf16LE, Utf16BE, Other };
  TXmlStreamReader(TStream& stream, int);
  void SetEncoding(const TEncoding* encoding, std::unique_ptr<TEncoding> owned);
  // Reads and decodes until want characters lie ahead or the input ends; false when none do.
  bool FillBuffer(size_t want = 1);
  void ReadBytes();
  // Decodes UTF-8 onto the end of FChars.
  void AppendUtf8(const uint8_t* bytes, size_t count);
  [[noreturn]] static void EndOfInput();

  TStream& FStream;
  const TEncoding* FEncoding = nullptr;
  std::unique_ptr<TEncoding> FOwnedEncoding;
  TMode FMode = TMode::Utf8;
  TReadBuffer<uint8_t> FBytes; // undecoded
  TReadBuffer<char16_t> FChars;
  size_t FPos = 0;
  bool FStreamEnded = false;
};

// Markup that is not well-formed XML: a tag cut short, the input ending inside an element, a
// prefix without its namespace. Readers of a package add the part it was met in.
class EXmlFormatError : public ESarvexException {
public:
  using ESarvexException::ESarvexException;
};

class TXmlReader {
public:
  explicit TXmlReader(TStream& stream);
  ~TXmlReader();

  // The next start or end tag; false at the end of the input.
  bool Read();
  bool Eof() { return FSource->Eof(); }

  bool IsEndElement() const { return FIsEndElement; }
  bool IsEmptyElement() const { return FIsEmptyElement; }
  const std::u16string& FullName() const { return FFullName; }
  const std::u16string& LocalName() const { return FLocalName; }
  const std::u16string& Prefix() const { return FPrefix; }
  char16_t GetLocalNameChar() const { return FLocalName.size() == 1 ? FLocalName[0] : u'\0'; }

  std::u16string GetNamespace() { return NamespaceUri(); }
  // The current element's namespace, valid until the reader moves on.
  const std::u16string& NamespaceUri();
  std::u16string LookupNamespace(std::u16string_view prefix);

  int32_t AttributeCount() const { return static_cast<int32_t>(FAttCount + FOverflow.size()); }
  std::vector<TXmlAtt> GetAttributes() const;
  std::u16string GetAttribute(std::u16string_view localName);
  std::u16string GetAttribute(std::u16string_view localName, std::u16string_view ns);

  std::u16string ReadElementContentAsString();
  // The same into text, whose buffer is reused. A text of more than maxLength characters is
  // refused as too long for a cell before it is read whole.
  void ReadElementContentAsString(std::u16string& text, size_t maxLength = SIZE_MAX);
  bool TryReadElementContentAsString(std::u16string& text, size_t maxLength = SIZE_MAX);
  int32_t ReadElementContentAsInt();
  std::u16string ReadOuterXml();
  void ReadUntilCloseTag(std::u16string& innerText);
  void Skip();
  void ReadUntilTag(std::u16string_view localName, std::u16string_view ns, std::u16string& text);
  void ReadStartElement(std::u16string_view fullName);

  // Markup a caller reads itself. Ahead gives the characters after the current tag that the
  // buffer holds, at least want of them when the input has that many; filling the buffer for them
  // voids views taken before. PassOver then passes over count of them, which must be whole
  // elements the caller has read: no namespace declarations, comments, processing instructions
  // or CDATA sections, and at most PlainDepth levels deep. The reader keeps standing on its
  // current tag, as it would after reading them one by one (an element's levels are left when
  // it ends); Ahead gives nothing where elements that deep would pass the nesting limit.
  static constexpr int32_t PlainDepth = 2;
  std::u16string_view Ahead(size_t want);
  // The namespace of unprefixed element names after the current tag: in its content after a start
  // tag, beside it after an end tag or an empty element.
  std::u16string DefaultNamespaceAhead() const;
  void PassOver(size_t count) { FSource->Advance(count); }

  // Entities, character references and the _xHHHH_ notation decoded; with normalizeLineEnds a
  // CR LF or lone CR becomes LF.
  static void DecodeText(std::u16string_view raw, std::u16string& out, bool normalizeLineEnds);
  // The same up to the first reference, escape or character that starts at or after stopAt, which
  // must leave room after it for the longest one (MaxEncodedLength); returns where it stopped.
  static size_t DecodeTextUntil(std::u16string_view raw, std::u16string& out, bool normalizeLineEnds, size_t stopAt);
  // The most characters one decoded character takes in raw text: "&" and a name of 11, ";".
  static constexpr size_t MaxEncodedLength = 13;

private:
  static constexpr size_t SlotCount = 11;
  void ClearAttributes();
  void ReadTagAfterLt();
  void ReadEndTag();
  void ReadStartTag();
  // The same for a well-formed tag that the buffer holds whole, read in place; false, having read
  // nothing, for any other.
  bool ReadBufferedEndTag();
  bool ReadBufferedStartTag();
  void SetName(std::u16string_view fullName);
  // Takes in the attribute fullName="raw" of the start tag being read (or the namespace it declares).
  void AddAttribute(std::u16string_view fullName, std::u16string_view raw);
  // The name at the cursor, into name (its buffer reused).
  void ReadName(std::u16string& name);
  // The attribute slot i, made on first use; slots keep their buffers from tag to tag.
  TXmlAtt& AttributeSlot(size_t i);
  void SkipWhitespace();
  void SkipComment();
  void SkipCData(std::u16string* into);
  void SkipProcessingInstruction();
  void ReadUntilCloseTagRaw(std::u16string& innerText, bool& depthOk);
  void StandOnEndTag();

  std::unique_ptr<TXmlStreamReader> FSource;
  std::unique_ptr<TNamespaceStack> FNamespaces;
  bool FIsEndElement = false;
  bool FIsEmptyElement = false;
  std::u16string FFullName, FLocalName, FPrefix;
  // The first FAttCount slots hold the current tag's attributes.
  std::vector<TXmlAtt> FAtts;
  size_t FAttCount = 0;
  // Buffers reused from tag to tag, so that reading a tag allocates nothing in the common case.
  TXmlAtt FSpareAtt;
  std::u16string FAttName, FRawText, FNamespaceUri;
  static constexpr size_t MaxBufferedAtts = 16;
  std::pair<std::u16string_view, std::u16string_view> FBufferedAtts[MaxBufferedAtts]; // name, raw value
  // The namespace of an attribute asked for by namespace, its room kept from call to call.
  std::u16string FAttNamespaceUri;
  std::vector<std::pair<std::u16string, TXmlAtt>> FOverflow; // key: URI ":" local name
  std::unordered_map<std::u16string, size_t> FOverflowIndex;  // by local name while reading a tag
};

// Line reader over a stream for the text import.
class TSarvexStreamReader {
public:
  TSarvexStreamReader(TStream& stream, bool detectByteOrderMark, const TEncoding* encoding);
  ~TSarvexStreamReader();

  void Close();
  int32_t Peek();
  int32_t Read();
  [[noreturn]] int32_t Read(char16_t* buffer, int32_t index, int32_t count);
  [[noreturn]] int32_t ReadBlock(char16_t* buffer, int32_t index, int32_t count);
  [[noreturn]] std::u16string ReadToEnd();
  std::optional<std::u16string> ReadLine();

private:
  std::unique_ptr<TXmlStreamReader> FSource;
};

} // namespace sarvex
