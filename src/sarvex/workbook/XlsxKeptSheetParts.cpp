/*
 * Copies, inspects and repositions the XLSX parts kept for one sheet: query tables, slicers,
 * timelines, cell XML, and a map of control definitions that holds ActiveX controls and OLE
 * objects alike. Copying a sheet's parts goes down to the single control definition, which clones
 * what it owns. Two reporting methods append to the caller's list of uses and change nothing here.
 * When rows or columns come or go, the anchors are edited as text: the helpers find the line
 * numbers, shift them and write them back, leaving an anchor of unexpected form as it was.
 */
#include "sarvex/workbook/XlsxKeptSheetParts.h"

#include <exception>
#include <string_view>
#include <utility>

#include "runtime/Stream.h"
#include "sarvex/core/EncodingHelper.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/workbook/MemberGuard.h"

namespace sarvex {

std::unique_ptr<TXlsxQueryTableList> TXlsxQueryTableList::Clone() const {
  auto copy = std::make_unique<TXlsxQueryTableList>();
  for (const auto& item : FItems) copy->Add(item->Clone());
  return copy;
}

std::unique_ptr<TTimelineList> TTimelineList::Clone() const {
  auto copy = std::make_unique<TTimelineList>();
  // Each timeline is built anew from its XML alone, so anything else set on an item does not reach
  // the copy.
  for (const auto& item : FItems) copy->Add(TTimeline::Create(item->Xml));
  return copy;
}

TXlsxKeptSheetParts::TXlsxKeptSheetParts() = default;
TXlsxKeptSheetParts::~TXlsxKeptSheetParts() = default;

// Null in gives null out. The list clones are temporaries whose contents are moved into the new
// object, and each control definition is cloned under its old id, so the two sheets share no
// definition.
std::unique_ptr<TXlsxKeptSheetParts> TXlsxKeptSheetParts::Clone(const TXlsxKeptSheetParts* parts) {
  if (!parts) return nullptr;
  auto copy = std::make_unique<TXlsxKeptSheetParts>();
  copy->QueryTables = std::move(*parts->QueryTables.Clone());
  copy->Slicers = parts->Slicers;
  copy->TableSlicers = parts->TableSlicers;
  copy->Timelines = std::move(*parts->Timelines.Clone());
  // A copied sheet has its cells in the same places.
  copy->CellXml = parts->CellXml;
  for (const auto& [id, definition] : parts->Controls) copy->Controls.emplace(id, definition->Clone());
  return copy;
}

// Takes the controls and nothing else. Without any control the result is null rather than an empty
// object, so callers must test for it.
std::unique_ptr<TXlsxKeptSheetParts> TXlsxKeptSheetParts::CloneControls(const TXlsxKeptSheetParts* parts) {
  if (!parts || parts->Controls.empty()) return nullptr;
  auto copy = std::make_unique<TXlsxKeptSheetParts>();
  for (const auto& [id, definition] : parts->Controls) copy->Controls.emplace(id, definition->Clone());
  return copy;
}

// Copies field by field, so a field added to the class must be added here too or copies lose it.
// IsControl goes through the constructor.
std::unique_ptr<TControlDefinition> TControlDefinition::Clone() const {
  auto copy = std::make_unique<TControlDefinition>(IsControl);
  copy->ShapeId = ShapeId;
  copy->Name = Name;
  copy->ProgId = ProgId;
  copy->Link = Link;
  copy->OleUpdate = OleUpdate;
  copy->AutoLoad = AutoLoad;
  copy->DisplayAsIcon = DisplayAsIcon;
  // The parts are held through a base type and only a TKeptPartTree can be copied. The cast also
  // gives null when there are no parts, and the copy then has none.
  if (const auto* tree = dynamic_cast<const TKeptPartTree*>(KeptParts.get())) copy->KeptParts = tree->CopyTree();
  if (Properties) copy->Properties = std::make_unique<TControlProperties>(*Properties);
  if (FormControlProperties) copy->FormControlProperties = std::make_unique<TFormControlProperties>(*FormControlProperties);
  if (LegacyPicture) copy->LegacyPicture = std::make_unique<TKeptLegacyPicture>(*LegacyPicture);
  return copy;
}

// The map mixes both kinds, so its size is not this count; entries with IsControl set are ActiveX
// controls and are passed over.
int32_t TXlsxKeptSheetParts::OleObjectCount() const {
  int32_t n = 0;
  for (const auto& entry : Controls)
    if (!entry.second->IsControl) ++n;
  return n;
}

bool TXlsxKeptSheetParts::HasLegacyPictures() const {
  for (const auto& entry : Controls)
    if (entry.second->LegacyPicture) return true;
  return false;
}

// A new kind of kept part must join this test, or a sheet holding only that kind would count as
// empty.
bool TXlsxKeptSheetParts::IsEmpty() const {
  return QueryTables.Get_Count() == 0 && SlicerCount() == 0 && Timelines.Get_Count() == 0 && Controls.empty() &&
         CellXml.Count() == 0;
}

// Gives one value for each matching start tag at any depth, in document order. Values gathered
// before a parse error are still returned, because the handler only ends the loop.
std::vector<std::u16string> TXlsxKeptSheetParts::AttributeValues(std::u16string_view xml, std::u16string_view element,
                                                                  std::u16string_view attribute) {
  std::vector<std::u16string> values;
  const std::vector<uint8_t> bytes = TEncoding::UTF8().GetBytes(xml);
  morvaine::runtime::TReadOnlyMemoryStream input(bytes);
  try {
    TXmlReader r(input);
    while (r.Read())
      if (!r.IsEndElement() && r.LocalName() == element) values.push_back(r.GetAttribute(attribute));
  } catch (const std::exception&) {
    // Kept XML that does not parse names nothing more.
  }
  return values;
}

namespace {
std::u16string Named(std::u16string_view member, const std::u16string& name) {
  return name.empty() ? std::u16string(member) : std::u16string(member) + u" \"" + name + u"\"";
}
} // namespace

void TXlsxKeptSheetParts::AddNotInXls(std::vector<TMemberUse>& uses, int32_t sheet) const {
  // Query tables, OLE objects and ActiveX controls are kept as XLSX parts; XLS holds each of them
  // in a form of its own, to which Sarvex does not convert them. Slicers and timelines are left
  // out with their caches, and their shapes stand in for them.
  for (int32_t i = 0; i < QueryTables.Get_Count(); ++i) {
    // The name is taken from the first queryTable element; XML that yields none is still reported,
    // without a name.
    const std::vector<std::u16string> names = AttributeValues(QueryTables.Get_Item(i).Xml, u"queryTable", u"name");
    TMemberGuard::Add(uses, Named(u"query table", names.empty() ? std::u16string() : names.front()), sheet, 1,
                      u"Sarvex does not convert query tables between the formats");
  }
  // Each definition gives one entry. An OLE object is named by its own name first, then by its
  // program: with no name and a ProgId of Word.Document.12 the text is OLE object of program
  // "Word.Document.12". With neither, it is plain OLE object.
  for (const auto& [id, definition] : Controls) {
    if (definition->IsControl) {
      TMemberGuard::Add(uses, Named(u"ActiveX control", definition->Name), sheet, 1,
                        u"Sarvex does not convert ActiveX controls between the formats");
      continue;
    }
    // Embedded objects seldom have a name; their program says what they hold.
    const std::u16string member =
        !definition->Name.empty() || definition->ProgId.empty()
            ? Named(u"OLE object", definition->Name)
            : u"OLE object of program \"" + definition->ProgId + u"\"";
    TMemberGuard::Add(uses, member, sheet, 1, u"Sarvex does not convert OLE objects between the formats");
  }
}

namespace {

// A line (row or column) after count lines were inserted (count > 0) or deleted at first.
int64_t ShiftLine(int64_t line, int32_t first, int64_t count) {
  if (line < first) return line;
  if (count > 0) return line + count;
  return line >= first - count ? line + count : first;
}

// The corners' lines of an anchor: from's, then to's; shift gives a corner's new line.
void ShiftCorners(int64_t& from, int64_t& to, bool move, bool size, int32_t first, int64_t count) {
  if (!move) return;
  const int64_t moved = ShiftLine(from, first, count);
  // Without sizing, the second corner follows the first by the same distance. For corners 4 and 8
  // and two lines inserted at 6, sizing gives 4 and 10, otherwise both stay. This needs the old
  // from, so from is assigned last.
  to = size ? ShiftLine(to, first, count) : to + moved - from;
  from = moved;
}

// Where the text of each element with the local name sits (after any prefix), in order.
std::vector<std::pair<size_t, size_t>> ElementTexts(const std::u16string& xml, std::u16string_view local) {
  std::vector<std::pair<size_t, size_t>> places;
  for (size_t at = xml.find(u'<'); at != std::u16string::npos; at = xml.find(u'<', at + 1)) {
    const size_t end = xml.find(u'>', at);
    if (end == std::u16string::npos) break;
    std::u16string_view name(xml.data() + at + 1, end - at - 1);
    // Closing and self-closing tags hold no text.
    if (name.empty() || name[0] == u'/' || name.back() == u'/') continue;
    if (const size_t colon = name.find(u':'); colon != std::u16string_view::npos) name.remove_prefix(colon + 1);
    // The text runs to the next tag of any kind, as a pair of start and end offsets into xml.
    const size_t stop = xml.find(u'<', end + 1);
    if (name == local && stop != std::u16string::npos) places.emplace_back(end + 1, stop);
  }
  return places;
}

bool ParseLine(std::u16string_view text, int64_t& value) {
  // Nine digits at most keep the value within 999999999. Signs and blanks are refused, and value
  // is only meaningful when the result is true.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  return true;
}

std::u16string LineText(int64_t value) {
  std::u16string text;
  // The body runs at least once, so 0 gives "0" and not an empty text. The value must not be
  // negative.
  do {
    text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value > 0);
  return text;
}

// The from and to lines of a control's anchor element ("anchor" with "from" and "to" markers).
void ArrangeAnchorXml(std::u16string& xml, bool rows, int32_t first, int64_t count) {
  const auto places = ElementTexts(xml, rows ? u"row" : u"col");
  // The flags are searched for as literal text. An anchor with neither spelling of moveWithCells
  // counts as fixed and keeps its lines.
  const bool move = xml.find(u"moveWithCells=\"1\"") != std::u16string::npos ||
                    xml.find(u"moveWithCells=\"true\"") != std::u16string::npos;
  const bool size = xml.find(u"sizeWithCells=\"1\"") != std::u16string::npos ||
                    xml.find(u"sizeWithCells=\"true\"") != std::u16string::npos;
  int64_t from = 0, to = 0;
  // Exactly two plain numbers are needed, the from line and then the to line; otherwise the XML
  // stays untouched.
  if (places.size() != 2 ||
      !ParseLine(std::u16string_view(xml).substr(places[0].first, places[0].second - places[0].first), from) ||
      !ParseLine(std::u16string_view(xml).substr(places[1].first, places[1].second - places[1].first), to))
    return;
  ShiftCorners(from, to, move, size, first, count);
  // The later text first, so that the earlier place stays where it is.
  xml.replace(places[1].first, places[1].second - places[1].first, LineText(to));
  xml.replace(places[0].first, places[0].second - places[0].first, LineText(from));
}

// The legacy picture's anchor: column, x offset, row, y offset of each corner. Its flags say
// what the object does not do.
void ArrangeLegacyAnchor(TKeptLegacyPicture& picture, bool rows, int32_t first, int64_t count) {
  std::vector<std::u16string> parts;
  for (size_t start = 0;;) {
    const size_t comma = picture.Anchor.find(u',', start);
    // Blanks after the commas are stripped below, since ParseLine accepts digits only.
    std::u16string part = picture.Anchor.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
    while (!part.empty() && part.front() == u' ') part.erase(part.begin());
    parts.push_back(std::move(part));
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  // Of the eight numbers, columns sit at 0 and 4 and rows at 2 and 6. Inserting two rows at 3
  // turns "1, 15, 4, 2, 3, 10, 8, 5" into "1, 15, 6, 2, 3, 10, 10, 5" when the object moves and
  // sizes.
  const size_t at = rows ? 2 : 0;
  int64_t from = 0, to = 0;
  if (parts.size() != 8 || !ParseLine(parts[at], from) || !ParseLine(parts[at + 4], to)) return;
  ShiftCorners(from, to, !picture.MoveWithCells, !picture.SizeWithCells, first, count);
  parts[at] = LineText(from);
  parts[at + 4] = LineText(to);
  picture.Anchor.clear();
  for (size_t i = 0; i < parts.size(); ++i) picture.Anchor += (i > 0 ? u", " : u"") + parts[i];
}

} // namespace

// A positive count inserts lines at first, a negative one deletes from first on. A control may
// carry its position twice, in its properties and in its legacy picture, and both are shifted so
// that they stay in step.
void TXlsxKeptSheetParts::ArrangeAnchors(bool rows, int32_t first, int64_t count) {
  if (count == 0) return;
  for (auto& entry : Controls) {
    TControlDefinition& definition = *entry.second;
    if (definition.Properties && !definition.Properties->AnchorXml.empty())
      ArrangeAnchorXml(definition.Properties->AnchorXml, rows, first, count);
    if (definition.LegacyPicture) ArrangeLegacyAnchor(*definition.LegacyPicture, rows, first, count);
  }
}

// Reports each kind once with its number, not item by item as AddNotInXls does.
void TXlsxKeptSheetParts::AddNotCopied(std::vector<TMemberUse>& uses, int32_t sheet) const {
  TMemberGuard::Add(uses, u"slicers", sheet, SlicerCount());
  TMemberGuard::Add(uses, u"timelines", sheet, Timelines.Get_Count());
}

} // namespace sarvex
