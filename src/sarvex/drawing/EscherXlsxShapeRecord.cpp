/*
 * Reads and edits a record laid out as a table of six-byte entries (a two-byte id word and a
 * four-byte value) followed by the complex data in the same order as the entries. Entries decodes
 * that layout afresh on each call, and both the readers and SetProp work from its result. Title,
 * AltText, ShapeGeom and RotateTextWithShape share values that CalcExtraShapeOptions fills in on
 * first use. SetProp clears Computed after a change so that they are worked out again.
 */
#include "sarvex/drawing/EscherXlsxShapeRecord.h"

#include "sarvex/api/XlsFile.h"
#include "sarvex/api/XlsxReaderFactory.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeProperties.h"

namespace sarvex {

namespace {

[[noreturn]] void EscherXlsxShapeRecordLoadError() { XlsMessages::ThrowException(XlsErr{20}); }

} // namespace

std::unique_ptr<TEscherXlsxShapeRecord> TEscherXlsxShapeRecord::FromHyperlinkHint(const std::u16string& hint,
                                                                                  TEscherDwgGroupCache* dwgGroupCache,
                                                                                  TEscherDwgCache* dwgCache,
                                                                                  TEscherContainerRecord* parent) {
  // The header starts with instance 0, so Entries sees an empty table and SetHint adds the first
  // entry. An empty hint leaves the record without entries.
  auto result = std::make_unique<TEscherXlsxShapeRecord>(TEscherRecordHeader(3, RecordType, 0), dwgGroupCache,
                                                         dwgCache, parent, true);
  result->SetHint(hint);
  return result;
}

std::unique_ptr<TEscherRecord> TEscherXlsxShapeRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherXlsxShapeRecord(*this));
}

std::vector<TEscherXlsxShapeRecord::TEntry> TEscherXlsxShapeRecord::Entries() const {
  std::vector<TEntry> out;
  const int64_t n = Instance();
  // Complex data starts right after the table. With two entries that is offset 12; if the first
  // holds 10 complex bytes, the second's offset is 22. A simple entry gets the current offset too
  // but does not move it on.
  int64_t complex = 6 * n;
  for (int64_t i = 0; i < n; ++i) {
    if (6 * i + 6 > static_cast<int64_t>(Data.size())) EscherXlsxShapeRecordLoadError();
    TEntry entry{BitOps::GetWord(Data, static_cast<int32_t>(6 * i)),
                 BitOps::GetCardinal(Data, static_cast<int32_t>(6 * i + 2)), complex};
    // Bit 0x8000 marks a complex entry, whose value is a length; the low 14 bits are the id. The
    // length is checked against the data before the offset moves, so callers can slice Data
    // without checking again.
    if (entry.Word & 0x8000) {
      entry.Value = TEscherOPTRecord::GetComplexLen(entry.Word & 0x3FFF, Data, 6 * i + 2, complex);
      if (complex + entry.Value > static_cast<int64_t>(Data.size())) EscherXlsxShapeRecordLoadError();
      complex += entry.Value;
    }
    out.push_back(entry);
  }
  return out;
}

std::u16string TEscherXlsxShapeRecord::HLinkHint() const {
  for (const TEntry& e : Entries())
    if ((e.Word & 0x3FFF) == HyperlinkHint && (e.Word & 0x8000) && e.Value > 2)
      return DecodeOptionString(HyperlinkHint, std::span<const uint8_t>(Data).subspan(
                                                   static_cast<size_t>(e.ComplexOffset), static_cast<size_t>(e.Value - 2)));
  return {};
}

void TEscherXlsxShapeRecord::CalcExtraShapeOptions(TExcelFile* xls) {
  RotateText = false;
  HLinkHintText = HLinkHint();
  Geom = nullptr;
  TitleText.clear();
  AltTextValue.clear();
  // Set before the early returns below, so that a missing or unreadable definition also counts as
  // computed and is not parsed again on each call.
  Computed = true;
  // The kept definition is read back with the workbook object's XLSX reader.
  const auto* file = dynamic_cast<const TXlsFile*>(xls);
  if (!file || !file->XlsxReader) return;
  const std::vector<uint8_t> definition = ShapeDefinition();
  if (definition.empty()) return;
  TObjectProperties props(TClientAnchor::Null(), u"");
  props.ShapeProperties = TShapeProperties_Create();
  try {
    if (!file->XlsxReader->ReadShapeXml(definition, props)) return;
  } catch (const ESarvexException&) {
    // A broken definition says nothing about the shape.
    return;
  }
  TitleText = props.Title;
  AltTextValue = props.AltText;
  Geom = props.ShapeProperties->ShapeGeom;
}

std::u16string TEscherXlsxShapeRecord::Title(TExcelFile* xls) {
  if (!Computed) CalcExtraShapeOptions(xls);
  return TitleText;
}

std::u16string TEscherXlsxShapeRecord::AltText(TExcelFile* xls) {
  if (!Computed) CalcExtraShapeOptions(xls);
  return AltTextValue;
}

IShapeGeomPtr TEscherXlsxShapeRecord::ShapeGeom(TExcelFile* xls) {
  if (!Computed) CalcExtraShapeOptions(xls);
  return Geom;
}

bool TEscherXlsxShapeRecord::RotateTextWithShape(TExcelFile* xls) {
  if (!Computed) CalcExtraShapeOptions(xls);
  return RotateText;
}

std::vector<uint8_t> TEscherXlsxShapeRecord::ShapeDefinition() const {
  for (const TEntry& e : Entries())
    if ((e.Word & 0x3FFF) == XlsxShapeDefinition && (e.Word & 0x8000))
      return std::vector<uint8_t>(Data.begin() + e.ComplexOffset, Data.begin() + e.ComplexOffset + e.Value);
  return {};
}

void TEscherXlsxShapeRecord::SetHint(const std::u16string& hint) {
  std::vector<uint8_t> bytes = EncodeOptionString(HyperlinkHint, hint);
  bytes.resize(bytes.size() - 2); // the terminator goes in as padding
  // An empty span asks SetProp to remove the property; passing the encoded bytes would store a
  // bare terminator instead.
  SetProp(HyperlinkHint, hint.empty() ? std::span<const uint8_t>() : std::span<const uint8_t>(bytes), 2);
}

void TEscherXlsxShapeRecord::SetProp(int32_t id, std::span<const uint8_t> value, int32_t paddingBytes) {
  const std::vector<TEntry> entries = Entries();
  const int64_t n = static_cast<int64_t>(entries.size());
  // The end of the complex data, which may lie before the end of Data. It is the insertion point
  // for a property that sorts after all the others.
  const int64_t complexEnd = entries.empty() ? 0 : 6 * n + [&] {
    int64_t sum = 0;
    for (const TEntry& e : entries)
      if (e.Word & 0x8000) sum += e.Value;
    return sum;
  }();
  std::vector<uint8_t> bytes(value.begin(), value.end());
  bytes.resize(bytes.size() + static_cast<size_t>(paddingBytes), 0);
  // Bytes after the complex data stay where they are.
  std::vector<uint8_t> data(Data);
  int64_t count = n;
  size_t at = entries.size();
  // Finds the first entry with an id not below the new one, which keeps ascending ids ascending:
  // 0x038D goes in front of 0x03A9.
  for (size_t i = 0; i < entries.size(); ++i)
    if ((entries[i].Word & 0x3FFF) >= id) {
      at = i;
      break;
    }
  const bool found = at < entries.size() && (entries[at].Word & 0x3FFF) == id;
  const auto complexOf = [&](size_t i) { return i < entries.size() ? entries[i].ComplexOffset : complexEnd; };
  if (found) {
    const int64_t from = entries[at].ComplexOffset;
    const int64_t length = (entries[at].Word & 0x8000) ? entries[at].Value : 0;
    // Complex data lies behind the table, so it is cut first and the entry's own position 6 * at
    // stays valid. Entries store lengths, not offsets, so the others need no adjustment.
    data.erase(data.begin() + from, data.begin() + from + length);
    if (value.empty()) {
      data.erase(data.begin() + static_cast<ptrdiff_t>(6 * at), data.begin() + static_cast<ptrdiff_t>(6 * at + 6));
      --count;
    } else {
      data.insert(data.begin() + from, bytes.begin(), bytes.end());
      BitOps::SetCardinal(data, static_cast<int32_t>(6 * at + 2), static_cast<int64_t>(bytes.size()));
    }
  } else if (!value.empty()) {
    // The data goes in before the entry; the other way round, the six new table bytes would shift
    // this offset.
    data.insert(data.begin() + complexOf(at), bytes.begin(), bytes.end());
    // For id 0x038D and 12 bytes this writes 8D C3 0C 00 00 00: the id word with its two top bits
    // set, then the length, low byte first.
    const uint8_t entry[6] = {uint8_t(id), uint8_t((id >> 8) | 0xC0), uint8_t(bytes.size()), uint8_t(bytes.size() >> 8),
                              uint8_t(bytes.size() >> 16), uint8_t(bytes.size() >> 24)};
    data.insert(data.begin() + static_cast<ptrdiff_t>(6 * at), entry, entry + 6);
    ++count;
  } else {
    // Removing a property that is not there leaves the data and the computed values as they are.
    return;
  }
  Data = std::move(data);
  TotalDataSize = LoadedDataSize = static_cast<int32_t>(Data.size());
  // Entries takes the number of entries from the instance, so it must follow the table. The low
  // four bits are kept: a first entry turns 3 into (1 << 4) | 3 = 0x13.
  Pre = static_cast<int32_t>((count << 4) | (Pre & 0xF));
  Computed = false;
}

} // namespace sarvex
