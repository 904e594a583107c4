/*
 * Moves document properties between OLE property sets, plain objects and the XLSX
 * custom-properties XML. Custom properties sit in two maps that share the same immutable objects,
 * one by id and FMTID, the other by name ignoring case. Every insertion goes through Store, while
 * sorting and saving work from the by-name map. TOleUserDefined::Read splits a user-defined
 * section into custom properties, the hyperlink base and a list of entries it could not convert.
 */
#include "sarvex/xls/FileProps.h"

#include <algorithm>
#include <charconv>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/VevStringComparer.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/core/XmlWriter.h"
#include "sarvex/xls/Ole2Properties.h"

namespace sarvex {

namespace {
// Document-summary ids are offset by this in the standard-property numbering.
constexpr int32_t Dsi = 65535;
} // namespace

std::unique_ptr<TCoreFileProps> TCoreFileProps::FromOle2(const TOlePropertySource& workbook) {
  auto r = std::make_unique<TCoreFileProps>();
  // Dsi + 2 is 65537 and asks for property 2 of the document summary, whereas the plain 2 used for
  // Title below asks for property 2 of the summary information.
  r->Category = workbook(Dsi + 2);
  r->ContentStatus = workbook(Dsi + 27);
  r->Creator = workbook(4);
  r->LastModifiedBy = workbook(8);
  r->Description = workbook(6);
  r->Keywords = workbook(5);
  r->Revision = workbook(9);
  r->Subject = workbook(3);
  r->Title = workbook(2);
  if (std::u16string s = workbook(12); !s.empty()) r->Created = std::move(s);
  if (std::u16string s = workbook(13); !s.empty()) r->Modified = std::move(s);
  r->Version = workbook(Dsi + 29);
  if (std::u16string s = workbook(18); !s.empty()) r->ApplicationName = std::move(s);
  return r;
}

// HyperlinkBase stays empty here; TOleUserDefined::Read finds it in the user-defined section
// instead.
std::unique_ptr<TExtendedFileProps> TExtendedFileProps::FromOle2(const TOlePropertySource& workbook) {
  auto r = std::make_unique<TExtendedFileProps>();
  r->Manager = workbook(Dsi + 14);
  r->Company = workbook(Dsi + 15);
  r->Template = workbook(7);
  return r;
}

// Hashes the exact FMTID text, in step with operator==, so two FMTIDs that differ only in case are
// different keys.
int32_t TIdAndFmtId::GetHashCode() const { return HashCoder::GetHash({Id, HashCoder::Hash(FmtId)}); }

std::u16string TCustomFileProps::FmtIdNotNull(std::u16string_view fmtId) {
  return std::u16string(fmtId.empty() ? UserDefinedFmtId : fmtId);
}

// Must use the same comparer as TNameEq, or names that count as equal could land in different
// buckets. The step through uint32_t widens a negative hash without sign extension.
size_t TCustomFileProps::TNameHash::operator()(const std::u16string& s) const {
  return static_cast<size_t>(static_cast<uint32_t>(StringComparer::OrdinalIgnoreCase()->HashText(s)));
}

bool TCustomFileProps::TNameEq::operator()(const std::u16string& a, const std::u16string& b) const {
  return StringComparer::OrdinalIgnoreCase()->EqualsText(a, b);
}

TCustomFileProps::TCustomFileProps() = default;
TCustomFileProps::~TCustomFileProps() = default;

void TCustomFileProps::Store(TDocumentCustomProperty property) {
  // The FMTID is part of the key, so the default has to be filled in before the key is built.
  property.FormatId = FmtIdNotNull(property.FormatId);
  auto p = std::make_shared<const TDocumentCustomProperty>(std::move(property));
  // The two maps are updated independently. Storing B under the id and FMTID of A replaces the
  // entry by key but leaves A in the by-name map, so both names reach Save.
  FByKey[TIdAndFmtId{p->FormatId, p->PropertyId}] = p;
  FByName[p->Name] = p;
}

void TCustomFileProps::Add(std::u16string_view name, std::u16string_view fmtId, int32_t id, int32_t kind,
                           std::u16string_view customElementName, std::u16string_view value) {
  Store(TDocumentCustomProperty::Create(std::u16string(name), std::u16string(fmtId), id, std::u16string(value), kind,
                                        std::u16string(customElementName)));
}

void TCustomFileProps::Add(std::u16string_view name, std::u16string_view fmtId, int32_t id,
                           std::u16string_view linkTarget) {
  // A linked property starts with an empty value and kind 0, the index of lpwstr in Save.
  Store(TDocumentCustomProperty::Create(std::u16string(name), std::u16string(fmtId), id, {}, std::u16string(linkTarget),
                                        0, {}));
}

TDocumentCustomProperty TCustomFileProps::GetProperty(std::u16string_view name) const {
  const auto it = FByName.find(std::u16string(name));
  return it == FByName.end() ? TDocumentCustomProperty::Empty() : *it->second;
}

std::vector<std::u16string> TCustomFileProps::AllProperties() const {
  std::vector<std::u16string> r;
  for (const TDocumentCustomProperty& p : GetSortedProperties()) r.push_back(p.Name);
  return r;
}

void TCustomFileProps::SetProperty(std::u16string_view name, int32_t kind, int32_t id, std::u16string_view value) {
  if (value.empty()) {
    const auto& cmp = *StringComparer::OrdinalIgnoreCase();
    FByName.erase(std::u16string(name));
    // One name can sit under several keys, for example after being stored with id 2 and then id 3,
    // so the whole map is scanned rather than one key erased.
    std::erase_if(FByKey, [&](const auto& entry) { return cmp.EqualsText(entry.second->Name, name); });
    return;
  }
  Store(TDocumentCustomProperty::Create(std::u16string(name), std::u16string(UserDefinedFmtId), id,
                                        std::u16string(value), kind, {}));
}

std::vector<TDocumentCustomProperty> TCustomFileProps::GetSortedProperties() const {
  std::vector<TDocumentCustomProperty> r;
  // The by-name entries: two names stored under one key both reach the save, which refuses them.
  r.reserve(FByName.size());
  for (const auto& entry : FByName) r.push_back(*entry.second);
  const auto& ordinal = *StringComparer::InvariantCulture();
  // Save compares only neighbours to find a repeated id and FMTID, so these two must lead the
  // order. The name breaks ties, since the hash map's own order is unspecified.
  std::sort(r.begin(), r.end(), [&](const TDocumentCustomProperty& a, const TDocumentCustomProperty& b) {
    if (a.PropertyId != b.PropertyId) return a.PropertyId < b.PropertyId;
    if (const int32_t c = ordinal.CompareText(a.FormatId, b.FormatId); c != 0) return c < 0;
    return ordinal.CompareText(a.Name, b.Name) < 0;
  });
  return r;
}

void TCustomFileProps::Save(TXmlWriter& writer, std::u16string_view vtNamespace) const {
  static constexpr std::u16string_view ValueElements[] = {u"lpwstr", u"r8", u"i4", u"bool", u"filetime"};
  const std::vector<TDocumentCustomProperty> props = GetSortedProperties();
  for (size_t i = 0; i < props.size(); ++i) {
    const TDocumentCustomProperty& p = props[i];
    // Ids 0 and 1 are taken by the dictionary and the code page of a property set, so custom ids
    // start at 2. The checks run property by property: an error at the third comes after the first
    // two have been written.
    if (p.PropertyId < 2) XlsMessages::ThrowException(XlsErr{93}, {p.PropertyId, p.Name});
    if (i > 0 && props[i - 1].PropertyId == p.PropertyId && props[i - 1].FormatId == p.FormatId)
      XlsMessages::ThrowException(XlsErr{92}, {p.PropertyId});
    writer.WriteStartElement(u"property");
    if (!p.Name.empty()) writer.WriteAttributeString(u"name", p.Name);
    writer.WriteAttributeString(u"pid", Convert::ToString(static_cast<int64_t>(p.PropertyId)));
    if (!p.FormatId.empty()) writer.WriteAttributeString(u"fmtid", p.FormatId);
    if (!p.LinkText.empty()) writer.WriteAttributeString(u"linkTarget", p.LinkText);
    if (p.ValueIsXml) {
      // The value is already markup with its own value element, so it is neither escaped nor
      // wrapped.
      writer.WriteRaw(p.Value);
      writer.WriteEndElement();
      continue;
    }
    // ValueElements is indexed by kind, so its order must follow TDocumentCustomPropertyType up to
    // Other. From Other on, or below 0, the element name comes from Extra: an integer that Read
    // marks with "i8" is written as vt:i8.
    const std::u16string_view element =
        p.ValueKind >= 0 && p.ValueKind < static_cast<int32_t>(TDocumentCustomPropertyType::Other)
            ? ValueElements[p.ValueKind]
            : std::u16string_view(p.Extra);
    writer.WriteStartElement(u"vt", element, vtNamespace);
    writer.WriteString(p.Value, false);
    writer.WriteEndElement();
    writer.WriteEndElement();
  }
}

namespace {

// The text of a UTF-16LE blob up to its first zero character.
std::u16string BlobText(const std::vector<uint8_t>& bytes) {
  std::u16string text;
  // Bytes 41 00 42 00 00 00 give "AB". The i + 1 test drops an odd last byte instead of reading
  // past the end.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  return text;
}

// The shortest text that reads back as the same double.
std::u16string DoubleText(double value) {
  // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of room
  // here.
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::u16string(buffer, r.ptr);
}

} // namespace

TOleUserDefined TOleUserDefined::Read(const TOle2Properties& section) {
  TOleUserDefined r;
  std::map<uint32_t, std::u16string>& names = r.Names;
  // Entry 0 is the dictionary. It is read first because the loop below sorts entries by whether
  // they have a name and what it is.
  for (const TOleProperty& name : section.GetValue(0))
    if (name.IsName) names[name.NameId] = name.StringValue;
  const auto nameOf = [&names](uint32_t id) {
    const auto it = names.find(id);
    return it != names.end() ? it->second : u"property " + Convert::ToString(static_cast<int64_t>(id));
  };
  // Keeps NotReadIds and NotRead parallel: the same index gives an entry's id and its name.
  const auto notRead = [&r, &nameOf](uint32_t id) {
    r.NotReadIds.push_back(id);
    r.NotRead.push_back(nameOf(id));
  };
  for (const uint32_t id : section.Ids()) {
    // A link entry such as 0x01000002 is skipped because it belongs to property 2 and is fetched
    // along with it below.
    if (!IsPropertyId(id) || (id & LinkFlag) != 0) continue;
    const std::vector<TOleProperty>& values = section.GetValue(id);
    const auto named = names.find(id);
    if (named != names.end() && named->second == HyperlinkBaseName && values.size() == 1 &&
        (values[0].Kind == TOleProperty::TKind::Blob || values[0].Kind == TOleProperty::TKind::String)) {
      r.HyperlinkBase = values[0].Kind == TOleProperty::TKind::Blob ? BlobText(values[0].Bytes) : values[0].StringValue;
      continue;
    }
    // Custom properties have names; vectors and kinds without a custom form are kept as stored.
    if (named == names.end() || values.size() != 1) {
      notRead(id);
      continue;
    }
    const TOleProperty& v = values[0];
    using K = TDocumentCustomPropertyType;
    K kind = K::Text;
    std::u16string extra;
    std::u16string text;
    switch (v.Kind) {
    case TOleProperty::TKind::String: text = v.StringValue; break;
    case TOleProperty::TKind::Integer:
      // A custom i4 holds 32 bits, so 2147483647 stays Integer while 2147483648 becomes Other with
      // element name i8.
      if (v.IntValue >= INT32_MIN && v.IntValue <= INT32_MAX) {
        kind = K::Integer;
      } else {
        kind = K::Other;
        extra = u"i8";
      }
      text = Convert::ToString(v.IntValue);
      break;
    case TOleProperty::TKind::Double:
      kind = K::Double;
      text = DoubleText(v.NumberValue);
      break;
    case TOleProperty::TKind::DateTime:
      kind = K::FileTime;
      text = TVevDateTime::ToISO8601(v.NumberValue);
      break;
    case TOleProperty::TKind::Boolean:
      kind = K::Boolean;
      text = v.BoolValue ? u"true" : u"false";
      break;
    // This continue acts on the enclosing for loop, so an unconverted kind never reaches the code
    // that stores a custom property.
    default: notRead(id); continue;
    }
    const auto link = section.GetValue(id | LinkFlag);
    // IsPropertyId has ruled out ids with the top bit set, so the cast to int32_t cannot turn
    // negative. A missing link entry gives an empty link text.
    TDocumentCustomProperty p = TDocumentCustomProperty::Create(
        named->second, std::u16string(TCustomFileProps::UserDefinedFmtId), static_cast<int32_t>(id), std::move(text),
        link.size() == 1 ? link[0].ToString() : std::u16string(), static_cast<int32_t>(kind), std::move(extra));
    // Created on the first custom property, which keeps Custom null for a section without one.
    if (!r.Custom) r.Custom = std::make_unique<TCustomFileProps>();
    r.Custom->Add(std::move(p));
  }
  return r;
}

} // namespace sarvex
