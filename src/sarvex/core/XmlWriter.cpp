/*
 * Writes XML front to back without building a tree. Markup and escaped text gather as UTF-16, are
 * converted in batches to the bytes of the target encoding, and reach the stream when the byte
 * buffer fills or on Flush. A start tag stays open until content, a child or the element's end
 * arrives, so attributes must directly follow WriteStartElement. The namespace stack records which
 * prefix was declared for which URI at which depth, and an ended element's declarations go when
 * the next element starts or ends.
 */
#include "sarvex/core/XmlWriter.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StreamAux.h"
#include "runtime/Unicode.h"

#include <algorithm>
#include <string>

namespace sarvex {

// ---- namespace stack ----

TNamespaceStack::TNamespaceStack() {
  // The base level is 1. The empty key is added last so that the cache holds it, which lets
  // WriteStartElement take its short path from the first element on.
  InvalidateCache();
  IncLevel();
  Add(u"xml", u"xml");
  Add(u"", u"");
}

// A repeated key shadows the earlier entry rather than replacing it, so the outer declaration
// shows again once this level is left.
void TNamespaceStack::Add(std::u16string_view key, std::u16string_view value) {
  FEntries.push_back({FLevel, std::u16string(key), std::u16string(value)});
  FByKey[FEntries.back().Key].push_back(FEntries.size() - 1);
  FCacheKey = key;
  FCacheValue = value;
  FCacheValid = true;
}

// On a miss both value and the cache stay as they were.
bool TNamespaceStack::TryGetValue(std::u16string_view key, std::u16string& value) {
  if (FCacheValid && FCacheKey == key) {
    value = FCacheValue;
    return true;
  }
  const auto it = FByKey.find(std::u16string(key));
  if (it == FByKey.end() || it->second.empty()) return false;
  const TNamespaceAndLevel& e = FEntries[it->second.back()];
  FCacheKey = e.Key;
  FCacheValue = e.Value;
  FCacheValid = true;
  value = e.Value;
  return true;
}

bool TNamespaceStack::TryGetValueAfterPendingPop(std::u16string_view key, std::u16string& value) const {
  const auto it = FByKey.find(std::u16string(key));
  if (it == FByKey.end()) return false;
  // With level 3 pending, an entry made at level 3 is passed over and the newest one from level 2
  // or below is returned.
  const int32_t level = FPendingPop ? FLevel - 1 : FLevel;
  for (auto index = it->second.rbegin(); index != it->second.rend(); ++index)
    if (FEntries[*index].Level <= level) {
      value = FEntries[*index].Value;
      return true;
    }
  return false;
}

bool TNamespaceStack::AlreadyExists(std::u16string_view key, std::u16string_view value) {
  if (FCacheValid && FCacheKey == key && FCacheValue == value) return true;
  std::u16string found;
  return TryGetValue(key, found) && found == value;
}

void TNamespaceStack::IncLevel() {
  if (FPendingPop) DoDecLevel();
  ++FLevel;
}

void TNamespaceStack::DecLevelLater() {
  if (FPendingPop) DoDecLevel();
  FPendingPop = true;
}

// Entries are stamped with the current level and higher ones are dropped here, so FEntries stays
// ordered by level and everything to remove sits at the end.
void TNamespaceStack::DoDecLevel() {
  --FLevel;
  FPendingPop = false;
  size_t keep = FEntries.size();
  while (keep > 1 && FEntries[keep - 1].Level > FLevel) --keep;
  if (keep < FEntries.size()) {
    // Each dropped entry takes one index off its key's list. Those are the newest indexes, so
    // popping from the back removes the right ones. The entries must outlive this loop because
    // their keys are still read.
    for (size_t i = keep; i < FEntries.size(); ++i) {
      auto& indexes = FByKey[FEntries[i].Key];
      indexes.pop_back();
      if (indexes.empty()) FByKey.erase(FEntries[i].Key);
    }
    FEntries.resize(keep);
    // The cache may hold a declaration that has just been dropped. When nothing was dropped it is
    // still right and is kept.
    InvalidateCache();
  }
}

void TNamespaceStack::InvalidateCache() {
  FCacheValid = false;
  FCacheKey.clear();
  FCacheValue.clear();
}

// Stopping at the first entry of another level is enough, because entries are ordered by level.
void TNamespaceStack::GetPrefixes(std::set<std::u16string>& usedKeys, std::u16string& text) const {
  for (auto it = FEntries.rbegin(); it != FEntries.rend() && it->Level == FLevel; ++it) {
    usedKeys.insert(it->Key);
    text += u" xmlns";
    if (!it->Key.empty()) {
      text += u':';
      text += it->Key;
    }
    text += u" = \"";
    text += it->Value;
    text += u'"';
  }
}

// ---- stream writer ----

TXmlStreamWriter::TXmlStreamWriter(TStream& stream, const TEncoding* encoding, int32_t byteBufferSize,
                                   bool writeBOM)
    : FStream(stream), FEncoding(encoding ? encoding : &TEncoding::UTF8()),
      FByteCapacity(static_cast<size_t>(std::max(byteBufferSize, 16))) {
  FBytes.reserve(FByteCapacity);
  FChars.reserve(FCharCapacity);
  // The mark only enters the byte buffer here, ahead of all text, and reaches the stream with the
  // first flush.
  if (writeBOM && stream.Position() == 0) {
    const auto bom = FEncoding->GetPreamble();
    FBytes.insert(FBytes.end(), bom.begin(), bom.end());
  }
}

TXmlStreamWriter::~TXmlStreamWriter() {
  try {
    Flush();
  } catch (...) {
    // A destructor cannot report; writers that care call Flush first.
  }
}

void TXmlStreamWriter::Write(std::u16string_view text) {
  if (text.empty()) return;
  if (FChars.size() + text.size() > FCharCapacity) {
    ConvertChars();
    // A text longer than the buffer raises the capacity for good: 5000 characters make it 6024.
    if (text.size() > FCharCapacity) {
      FCharCapacity = text.size() + 1024;
      FChars.reserve(FCharCapacity);
    }
  }
  FChars.append(text);
}

void TXmlStreamWriter::WriteUtf8(std::string_view text) {
  if (text.empty()) return;
  if (FEncoding->CodePage() != 65001) return Write(morvaine::runtime::Utf8ToUtf16(text));
  // Pending UTF-16 text goes first, so that the bytes keep the order of the calls.
  ConvertChars();
  if (FBytes.size() + text.size() > FByteCapacity) FlushBytes();
  // The buffer is empty at this point: any earlier bytes plus a text this long exceed the capacity
  // and were flushed above. Writing directly therefore keeps the order.
  if (text.size() >= FByteCapacity) {
    StreamWriteAll(FStream, text.data(), static_cast<int32_t>(text.size()));
    return;
  }
  // As bytes, so that the copy is one block move rather than a character-by-character conversion.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  FBytes.insert(FBytes.end(), bytes, bytes + text.size());
}

void TXmlStreamWriter::Write(char16_t c) { Write(std::u16string_view(&c, 1)); }
// The literals rely on the const char16_t* overload; without it the pointer would convert to bool
// and this method would call itself.
void TXmlStreamWriter::Write(bool value) { Write(value ? u"-1" : u"0"); }

namespace {
// Decimal digits and the minus sign are ASCII, so widening each char gives valid UTF-16.
template <class T>
std::u16string Digits(T value) {
  const std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}
} // namespace

void TXmlStreamWriter::Write(int32_t value) { Write(Digits(value)); }
void TXmlStreamWriter::Write(int64_t value) { Write(Digits(value)); }
void TXmlStreamWriter::Write(uint32_t value) { Write(Digits(value)); }
void TXmlStreamWriter::Write(uint64_t value) { Write(Digits(value)); }
void TXmlStreamWriter::Write(double) { throw ESarvexException(u"Not implemented."); }
void TXmlStreamWriter::Write(float) { throw ESarvexException(u"Not implemented."); }
void TXmlStreamWriter::WriteLine() { Write(u'\n'); }

void TXmlStreamWriter::ConvertChars() {
  if (FChars.empty()) return;
  const int32_t cp = FEncoding->CodePage();
  if (cp == 65001) {
    // UTF-8, the encoding of every package part: encoded straight into the byte buffer.
    const size_t room = morvaine::runtime::MaxUtf8Bytes(FChars.size());
    if (FBytes.size() + room > FByteCapacity) FlushBytes();
    const size_t at = FBytes.size();
    // Makes room for the worst case, then cuts back to the bytes really produced. The buffer may
    // pass FByteCapacity here, which is a threshold for flushing and not a hard limit.
    FBytes.resize(at + room);
    FBytes.resize(at + morvaine::runtime::Utf16ToUtf8(FChars, reinterpret_cast<char*>(FBytes.data() + at)));
    FChars.clear();
    return;
  }
  std::vector<uint8_t> bytes;
  // UTF-16 with the low byte first: U+20AC becomes AC 20.
  if (cp == 1200) {
    bytes.resize(FChars.size() * 2);
    for (size_t i = 0; i < FChars.size(); ++i) {
      bytes[2 * i] = static_cast<uint8_t>(FChars[i]);
      bytes[2 * i + 1] = static_cast<uint8_t>(FChars[i] >> 8);
    }
  } else {
    bytes = FEncoding->GetBytes(FChars);
    // Code pages other than the Unicode ones put '?' for what they lack; such text cannot be
    // written faithfully.
    if (cp != 65001 && cp != 1201 && cp != 12000 && cp != 12001 && FEncoding->GetString(bytes) != FChars)
      throw ESarvexException(u"The file contains a string that can't be encoded in the encoding.");
  }
  FChars.clear();
  if (FBytes.size() + bytes.size() > FByteCapacity) FlushBytes();
  if (bytes.size() >= FByteCapacity) {
    StreamWriteAll(FStream, bytes.data(), static_cast<int32_t>(bytes.size()));
    return;
  }
  FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
}

void TXmlStreamWriter::FlushBytes() {
  if (FBytes.empty()) return;
  StreamWriteAll(FStream, FBytes.data(), static_cast<int32_t>(FBytes.size()));
  FBytes.clear();
}

// Characters are converted first, since they are newer than the bytes already waiting.
void TXmlStreamWriter::Flush() {
  ConvertChars();
  FlushBytes();
}

// ---- XML writer ----

TXmlWriter::TXmlWriter(TStream& stream, bool writeBOM, const TEncoding* encoding)
    : FWriter(std::make_unique<TXmlStreamWriter>(stream, encoding, 65536, writeBOM)),
      FNamespaces(std::make_unique<TNamespaceStack>()) {}

// Destroying FWriter writes out what is still buffered, so the stream must outlive this object.
// Errors at that point are swallowed; call Flush beforehand to see them.
TXmlWriter::~TXmlWriter() = default;

// The encoding name is only text in the declaration; the bytes follow the encoding given to the
// constructor, so the caller must keep the two in step.
void TXmlWriter::WriteStartDocument(bool standalone, std::u16string_view encodingName) {
  FWriter->Write(u"<?xml version=\"1.0\" encoding=\"");
  FWriter->Write(encodingName);
  FWriter->Write(standalone ? u"\" standalone=\"yes\"?>" : u"\" standalone=\"no\"?>");
}

void TXmlWriter::WriteEndDocument() {
  if (!FElements.empty()) throw ESarvexException(u"Internal error in xml writer.");
}

void TXmlWriter::WriteNamespaceDeclaration(std::u16string_view prefix, std::u16string_view ns) {
  FWriter->Write(prefix.empty() ? u" xmlns" : u" xmlns:");
  FWriter->Write(prefix);
  FWriter->Write(u"=\"");
  WriteEscaped(ns);
  FWriter->Write(u'"');
  FNamespaces->Add(ns, prefix);
}

void TXmlWriter::WriteStartElement(std::u16string_view prefix, std::u16string_view localName,
                                   std::u16string_view ns) {
  if (FStartTagOpen) FWriter->Write(u'>');
  // Short path for runs of elements without prefix or namespace: the cached empty key spares the
  // lookup and the building of a qualified name.
  if (prefix.empty() && ns.empty() && FNamespaces->CacheHoldsKey(u"")) {
    FElements.emplace_back(localName);
    FStartTagOpen = true;
    FWriter->Write(u'<');
    FWriter->Write(localName);
    FNamespaces->IncLevel();
    return;
  }
  std::u16string p(prefix);
  if (p.empty()) {
    std::u16string found;
    if (FNamespaces->TryGetValue(ns, found)) p = found;
  }
  std::u16string name = p.empty() ? std::u16string(localName) : p + u':' + std::u16string(localName);
  FWriter->Write(u'<');
  FWriter->Write(name);
  FElements.push_back(std::move(name));
  FStartTagOpen = true;
  FNamespaces->IncLevel();
  // Checked again after IncLevel because the lookup above still sees a sibling that has just
  // ended. If that sibling declared prefix a for this URI, the name becomes a:name, IncLevel drops
  // the declaration, and it is written anew here. Declaring after IncLevel also ties it to this
  // element's level.
  if (!ns.empty() && !FNamespaces->AlreadyExists(ns, p)) WriteNamespaceDeclaration(p, ns);
}

void TXmlWriter::WriteAttributeString(std::u16string_view prefix, std::u16string_view localName,
                                      std::u16string_view ns, std::u16string_view value) {
  // Here value is the URI and localName the prefix. Recording the pair lets later names in that
  // namespace find the prefix.
  if (prefix == u"xmlns") {
    FNamespaces->Add(value, localName);
    FWriter->Write(u" xmlns");
    if (!localName.empty()) {
      FWriter->Write(u':');
      FWriter->Write(localName);
    }
  } else if (!ns.empty()) {
    std::u16string p;
    // A prefix already bound to the namespace wins over the one passed in: with ns bound to r, a
    // request for x:id writes r:id.
    if (!FNamespaces->TryGetValue(ns, p)) {
      WriteNamespaceDeclaration(prefix, ns);
      p = prefix;
    }
    FWriter->Write(u' ');
    FWriter->Write(p);
    if (!localName.empty()) {
      // An attribute whose namespace is bound to no prefix still needs a plain name.
      if (!p.empty()) FWriter->Write(u':');
      FWriter->Write(localName);
    }
  } else {
    // Without a namespace the prefix is written as given and nothing is declared, which is how
    // WriteString emits xml:space.
    FWriter->Write(u' ');
    FWriter->Write(prefix);
    if (!prefix.empty() && !localName.empty()) FWriter->Write(u':');
    FWriter->Write(localName);
  }
  FWriter->Write(u"=\"");
  WriteEscaped(value);
  FWriter->Write(u'"');
}

namespace {
bool IsXmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }
bool XmlWriterIsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

bool NeedsEscape(std::u16string_view text, size_t i) {
  const char16_t c = text[i];
  switch (c) {
  case u'&':
  case u'<':
  case u'>':
  case u'"': return true;
  case u'\t':
  case u'\n': return false;
  // Literal text such as _x0041_ would be read back as the letter A, so its first underscore is
  // escaped, giving _x005F_x0041_. The length test keeps the look-ahead inside the text.
  case u'_':
    return i + 6 < text.size() && text[i + 1] == u'x' && XmlWriterIsHex(text[i + 2]) && XmlWriterIsHex(text[i + 3]) &&
           XmlWriterIsHex(text[i + 4]) && XmlWriterIsHex(text[i + 5]) && text[i + 6] == u'_';
  default: return c < 0x20 || c == 0xFFFE || c == 0xFFFF;
  }
}

// Takes four bits at a time from the top, so a carriage return (0x0D) becomes _x000D_.
void AppendHexCode(std::u16string& out, char16_t c) {
  static constexpr char16_t Hex[] = u"0123456789ABCDEF";
  out += u"_x";
  for (int shift = 12; shift >= 0; shift -= 4) out += Hex[(c >> shift) & 0xF];
  out += u'_';
}
} // namespace

void TXmlWriter::AppendEscaped(std::u16string& out, std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!NeedsEscape(text, i)) {
      out += c;
      continue;
    }
    switch (c) {
    case u'&': out += u"&amp;"; break;
    case u'<': out += u"&lt;"; break;
    case u'>': out += u"&gt;"; break;
    case u'"': out += u"&quot;"; break;
    default: AppendHexCode(out, c); break; // '_' gives _x005F_
    }
  }
}

std::u16string TXmlWriter::Escape(std::u16string_view text) {
  std::u16string out;
  AppendEscaped(out, text);
  return out;
}

void TXmlWriter::WriteEscaped(std::u16string_view text) {
  size_t first = 0;
  while (first < text.size() && !NeedsEscape(text, first)) ++first;
  if (first == text.size()) {
    FWriter->Write(text);
    return;
  }
  FWriter->Write(text.substr(0, first));
  std::u16string rest;
  rest.reserve(text.size() - first + 16);
  // Escape from the first character that needs it; an underscore sequence straddling the cut
  // cannot start before it, since that underscore would have needed escaping itself.
  AppendEscaped(rest, text.substr(first));
  FWriter->Write(rest);
}

void TXmlWriter::WriteString(std::u16string_view text, bool allowPreserve) {
  bool preserve = false;
  if (!text.empty()) {
    // Space at either end, or two in a row, asks for preservation: "a b" does not, "a  b" does.
    preserve = IsXmlSpace(text.front()) || IsXmlSpace(text.back());
    for (size_t i = 1; !preserve && i < text.size(); ++i) preserve = IsXmlSpace(text[i]) && IsXmlSpace(text[i - 1]);
  }
  if (allowPreserve && preserve) WriteAttributeString(u"xml", u"space", u"", u"preserve");
  // Empty text leaves the start tag open, so WriteEndElement can still use the short form.
  if (text.empty()) return;
  // The start tag must still be open on entry, as its closing bracket is written without a test.
  FWriter->Write(u'>');
  FStartTagOpen = false;
  WriteEscaped(text);
}

void TXmlWriter::WriteElementString(std::u16string_view prefix, std::u16string_view localName,
                                    std::u16string_view ns, std::u16string_view value) {
  WriteStartElement(prefix, localName, ns);
  if (!value.empty()) WriteString(value, false);
  WriteEndElement();
}

void TXmlWriter::WriteEndElement() {
  if (FElements.empty()) throw ESarvexException(u"Internal error in xml writer.");
  std::u16string name = std::move(FElements.back());
  FElements.pop_back();
  // Still open means that no text, child or raw markup followed, so the tag closes itself and the
  // name is not needed.
  if (FStartTagOpen) {
    FWriter->Write(u" />");
  } else {
    FWriter->Write(u"</");
    FWriter->Write(name);
    FWriter->Write(u'>');
  }
  // Cleared so that a following sibling does not write a stray bracket; the parent then gets a
  // full end tag.
  FStartTagOpen = false;
  FNamespaces->DecLevelLater();
}

// The text is neither escaped nor tracked, so its elements must balance by themselves. Even an
// empty text closes the start tag.
void TXmlWriter::WriteRaw(std::u16string_view text) {
  if (FStartTagOpen) {
    FWriter->Write(u'>');
    FStartTagOpen = false;
  }
  FWriter->Write(text);
}

void TXmlWriter::WriteRawUtf8(std::string_view text) {
  if (FStartTagOpen) {
    FWriter->Write(u'>');
    FStartTagOpen = false;
  }
  // The bracket above may still wait as UTF-16; WriteUtf8 converts pending characters first, so it
  // lands ahead of this text.
  FWriter->WriteUtf8(text);
}

} // namespace sarvex
