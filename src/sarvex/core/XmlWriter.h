#pragma once
// Streaming XML output: a buffered text writer that turns UTF-16 into the bytes of an encoding,
// the namespace stack shared with the XML reader, and the XML writer itself (no indentation, no
// line breaks of its own).
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/EncodingHelper.h"

namespace sarvex {

using morvaine::runtime::TStream;

struct TNamespaceAndLevel {
  int32_t Level;
  std::u16string Key;
  std::u16string Value;
};

// Declared namespaces by nesting level. The writer keys by URI (value: prefix), the reader by
// prefix (value: URI). Leaving a level is deferred to the next tag, so declarations stay visible
// while the element's end tag is current.
class TNamespaceStack {
public:
  TNamespaceStack();

  void Add(std::u16string_view key, std::u16string_view value);
  bool TryGetValue(std::u16string_view key, std::u16string& value);
  // The same as seen after the pending level is left.
  bool TryGetValueAfterPendingPop(std::u16string_view key, std::u16string& value) const;
  bool AlreadyExists(std::u16string_view key, std::u16string_view value);
  // Raises the level, leaving a pending one first.
  void IncLevel();
  // Marks one level for leaving, leaving an earlier pending one first.
  void DecLevelLater();
  void DoDecLevel();
  void InvalidateCache();
  // The declarations of the current level, newest first, as " xmlns:p = \"uri\"".
  void GetPrefixes(std::set<std::u16string>& usedKeys, std::u16string& text) const;

  int32_t Level() const { return FLevel; }
  bool PendingPop() const { return FPendingPop; }
  bool CacheHoldsKey(std::u16string_view key) const { return FCacheValid && FCacheKey == key; }

private:
  std::vector<TNamespaceAndLevel> FEntries;
  // Entry indexes by key, oldest first, so that a lookup costs the same however many
  // declarations a document makes.
  std::unordered_map<std::u16string, std::vector<size_t>> FByKey;
  int32_t FLevel = 0;
  bool FPendingPop = false;
  bool FCacheValid = false;
  std::u16string FCacheKey;
  std::u16string FCacheValue;
};

// Buffered text output in one encoding. Writes no carriage returns: WriteLine ends with LF.
class TXmlStreamWriter {
public:
  // A null encoding is UTF-8. The encoding's byte-order mark goes first when writeBOM is set and
  // the stream is at position 0.
  TXmlStreamWriter(TStream& stream, const TEncoding* encoding, int32_t byteBufferSize, bool writeBOM);
  ~TXmlStreamWriter();
  TXmlStreamWriter(const TXmlStreamWriter&) = delete;
  TXmlStreamWriter& operator=(const TXmlStreamWriter&) = delete;

  void Write(std::u16string_view text);
  // Text that is already UTF-8 (markup composed by a writer): copied as it is when the encoding
  // is UTF-8, else converted like any other text.
  void WriteUtf8(std::string_view text);
  void Write(const char16_t* text) { Write(std::u16string_view(text)); }
  void Write(const std::u16string& text) { Write(std::u16string_view(text)); }
  void Write(char16_t c);
  void Write(bool value);
  void Write(int32_t value);
  void Write(int64_t value);
  void Write(uint32_t value);
  void Write(uint64_t value);
  [[noreturn]] void Write(double value);
  [[noreturn]] void Write(float value);
  void WriteLine();
  template <class T>
  void WriteLine(const T& value) {
    Write(value);
    WriteLine();
  }

  void Flush();
  void Close() { Flush(); }
  const TEncoding& Encoding() const { return *FEncoding; }

private:
  void ConvertChars();
  void FlushBytes();

  TStream& FStream;
  const TEncoding* FEncoding;
  std::vector<uint8_t> FBytes;
  size_t FByteCapacity;
  std::u16string FChars;
  size_t FCharCapacity = 4096;
};

class TXmlWriter {
public:
  // A null encoding is UTF-8; the stream stays the caller's.
  TXmlWriter(TStream& stream, bool writeBOM = true, const TEncoding* encoding = nullptr);
  ~TXmlWriter();

  void WriteStartDocument(bool standalone, std::u16string_view encodingName);
  // Only checks that every element was closed.
  void WriteEndDocument();
  void WriteStartElement(std::u16string_view localName) { WriteStartElement(u"", localName, u""); }
  void WriteStartElement(std::u16string_view localName, std::u16string_view ns) { WriteStartElement(u"", localName, ns); }
  void WriteStartElement(std::u16string_view prefix, std::u16string_view localName, std::u16string_view ns);
  void WriteAttributeString(std::u16string_view localName, std::u16string_view value) {
    WriteAttributeString(u"", localName, u"", value);
  }
  void WriteAttributeString(std::u16string_view localName, std::u16string_view ns, std::u16string_view value) {
    WriteAttributeString(u"", localName, ns, value);
  }
  void WriteAttributeString(std::u16string_view prefix, std::u16string_view localName, std::u16string_view ns,
                            std::u16string_view value);
  void WriteString(std::u16string_view text, bool allowPreserve);
  void WriteElementString(std::u16string_view prefix, std::u16string_view localName, std::u16string_view ns,
                          std::u16string_view value);
  void WriteEndElement();
  void WriteRaw(std::u16string_view text);
  // Raw markup already in UTF-8.
  void WriteRawUtf8(std::string_view text);
  void Flush() { FWriter->Flush(); }
  const TEncoding& Encoding() const { return FWriter->Encoding(); }

  // Text and attribute escaping: & < > " as entities, control characters and U+FFFE/U+FFFF as
  // _xHHHH_, and an underscore that would read as such a sequence as _x005F_.
  static void AppendEscaped(std::u16string& out, std::u16string_view text);
  static std::u16string Escape(std::u16string_view text);

private:
  void WriteEscaped(std::u16string_view text);
  void WriteNamespaceDeclaration(std::u16string_view prefix, std::u16string_view ns);

  std::unique_ptr<TXmlStreamWriter> FWriter;
  std::vector<std::u16string> FElements;
  bool FStartTagOpen = false;
  std::unique_ptr<TNamespaceStack> FNamespaces;
};

} // namespace sarvex
