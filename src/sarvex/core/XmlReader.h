#pragma once
// Forward-only XML reading: a character source that decodes a byte stream (with encoding
// detection), the XML reader on top of it, and the line reader used by the text import.
// The reader is tolerant of well-formed input it does not validate, refuses document type
// declarations (so no entity can be defined or fetched) and limits element nesting.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/core/EncodingHelper.h"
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

  char16_t NextChar();
  char16_t PeekChar();
  void MoveNext();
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
  bool FillBuffer();
  void ReadBytes();

  TStream& FStream;
  const TEncoding* FEncoding = nullptr;
  std::unique_ptr<TEncoding> FOwnedEncoding;
  TMode FMode = TMode::Utf8;
  std::vector<uint8_t> FBytes; // undecoded
  std::u16string FChars;
  size_t FPos = 0;
  bool FStreamEnded = false;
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

  std::u16string GetNamespace();
  std::u16string LookupNamespace(std::u16string_view prefix);

  int32_t AttributeCount() const { return static_cast<int32_t>(FAtts.size() + FOverflow.size()); }
  std::vector<TXmlAtt> GetAttributes() const;
  std::u16string GetAttribute(std::u16string_view localName);
  std::u16string GetAttribute(std::u16string_view localName, std::u16string_view ns);

  std::u16string ReadElementContentAsString();
  bool TryReadElementContentAsString(std::u16string& text);
  int32_t ReadElementContentAsInt();
  std::u16string ReadOuterXml();
  void ReadUntilCloseTag(std::u16string& innerText);
  void Skip();
  void ReadUntilTag(std::u16string_view localName, std::u16string_view ns, std::u16string& text);
  void ReadStartElement(std::u16string_view fullName);

  // Entities, character references and the _xHHHH_ notation decoded; with normalizeLineEnds a
  // CR LF or lone CR becomes LF.
  static void DecodeText(std::u16string_view raw, std::u16string& out, bool normalizeLineEnds);

private:
  static constexpr size_t SlotCount = 11;
  void ClearAttributes();
  void ReadTagAfterLt();
  void ReadEndTag();
  void ReadStartTag();
  std::u16string ReadName();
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
  std::vector<TXmlAtt> FAtts;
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
