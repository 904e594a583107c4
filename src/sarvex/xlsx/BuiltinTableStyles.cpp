/*
 * Serves the preset table styles by name from a compressed XML document built into the program.
 * The first lookup inflates and parses it whole into one dictionary, which later lookups share.
 * Parsing is strict: a tag out of place raises an internal error instead of giving partial styles.
 */
#include "sarvex/xlsx/BuiltinTableStyles.h"

#include <cstring>
#include <span>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"
#include "sarvex/xlsx/ZlibInflateStream.h"

namespace sarvex::embedded {
extern const uint8_t PresetTableStyles0[];
extern const size_t PresetTableStylesSize0;
} // namespace sarvex::embedded

namespace sarvex {

namespace {

[[noreturn]] void Internal() { TVevMessages::ThrowException(VevErr::InternalError); }

// Moves to the next element start; the stream must not end first.
void ExpectElement(TOpenXmlReader& reader, std::u16string_view name) {
  // Tests the tag the reader stands on and does not advance; callers get there with NextTag or
  // through the loader's previous read.
  if (reader.Eof() || reader.AtEndElement()) Internal();
  if (reader.RecordName() != name) Internal();
}

} // namespace

TBuiltinTableStyle& TBuiltinTableStyleDictionary::Add(std::u16string name) {
  auto style = std::make_unique<TBuiltinTableStyle>();
  TBuiltinTableStyle& result = *style;
  // The map keeps a plain pointer to the heap object that FStyles owns, so it stays valid while
  // FStyles grows. Names that differ only in case count as duplicates and raise the error.
  if (!FByName.emplace(LowerCaseForHash(name), style.get()).second) Internal();
  FStyles.emplace_back(std::move(name), std::move(style));
  return result;
}

const TBuiltinTableStyle* TBuiltinTableStyleDictionary::Find(std::u16string_view name) const {
  const auto found = FByName.find(LowerCaseForHash(name));
  return found == FByName.end() ? nullptr : found->second;
}

std::unique_ptr<TStream> BuiltinTableStyles::GetPresetStream(std::unique_ptr<TStream>& resource) {
  resource = std::make_unique<morvaine::runtime::TReadOnlyMemoryStream>(
      std::span<const uint8_t>(embedded::PresetTableStyles0, embedded::PresetTableStylesSize0));
  return std::make_unique<TZlibInflateStream>(*resource);
}

std::unique_ptr<TBuiltinTableStyleDictionary> BuiltinTableStyles::ReadTableStyles() {
  // Declared before xml so that it is destroyed after it: the inflating stream is built on
  // resource.
  std::unique_ptr<TStream> resource;
  const std::unique_ptr<TStream> xml = GetPresetStream(resource);
  return ReadTableStyles(*xml);
}

std::unique_ptr<TBuiltinTableStyleDictionary> BuiltinTableStyles::ReadTableStyles(TStream& xml) {
  auto result = std::make_unique<TBuiltinTableStyleDictionary>();
  const std::unique_ptr<TOpenXmlReader> reader = TOpenXmlReader::CreateFromSimpleStream(xml);
  TXlsxRecordLoaderFactory factory;
  const std::unique_ptr<TBaseXlsxRecordLoader> loader = factory.CreateClass(*reader);
  if (!reader->NextTag()) Internal();
  ExpectElement(*reader, u"presetTableStyles");
  const std::u16string rootRaw = reader->RecordRawName();
  if (reader->IsSimpleTag()) return result;
  reader->NextTag();
  for (;;) {
    if (reader->Eof()) Internal();
    if (reader->AtEndElement(rootRaw)) break;
    // The element's own name is the style name, kept also to recognise the closing tag.
    std::u16string name = reader->RecordRawName();
    if (reader->IsSimpleTag()) Internal();
    reader->NextTag();
    ExpectElement(*reader, u"dxfs");
    TBuiltinTableStyle& style = result->Add(name);
    loader->ReadDxfs(style.Dxfs);
    ExpectElement(*reader, u"tableStyles");
    loader->ReadTableStyles(style.Styles, 0);
    // TryGetValue takes item 0 without a check and relies on this.
    if (style.Styles.Get_Count() != 1) Internal();
    if (reader->Eof() || !reader->AtEndElement(name)) Internal();
  }
  return result;
}

const TBuiltinTableStyleDictionary& BuiltinTableStyles::Styles() {
  // Built once, even with concurrent first calls; if parsing throws, the next call tries again.
  static const std::unique_ptr<TBuiltinTableStyleDictionary> styles = ReadTableStyles();
  return *styles;
}

// The pointers handed out belong to the shared dictionary and must not be freed; an unknown name
// sets both to null.
bool BuiltinTableStyles::TryGetValue(std::u16string_view name, const TXlsxTableStyleRecord*& style,
                                     const TDXFRecordList*& dxfs) {
  const TBuiltinTableStyle* found = Styles().Find(name);
  if (!found) {
    style = nullptr;
    dxfs = nullptr;
    return false;
  }
  style = found->Styles.Get_Item(0);
  dxfs = &found->Dxfs;
  return true;
}

} // namespace sarvex
