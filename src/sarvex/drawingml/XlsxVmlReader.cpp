/*
 * Reads a sheet's VML drawing parts and comments part through the package cursor R, and turns them
 * into drawing objects, header and footer pictures, and notes. ReadPart walks one part, gathers
 * its shape types and sends each shape to ReadShape or ReadShapeHF. ReadShape hands note boxes to
 * the caller's comment locator and other objects to the shape loader. ReadComments looks up those
 * boxes by cell, so the legacy drawings have to be read before comments are added. Every element
 * handler must leave the cursor past its element, since the loops around it rely on that to
 * advance.
 */
#include "sarvex/drawingml/XlsxVmlReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/AsciiText.h"
#include "runtime/Unicode.h"
#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/HtmlColors.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/styles/Fills.h"
#include "sarvex/styles/LineStyle.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/PackageReader.h"

namespace sarvex {

// Fixed names compare as views of known length.
using namespace std::string_view_literals;

namespace {

constexpr std::u16string_view VmlNs = u"urn:schemas-microsoft-com:vml";
constexpr std::u16string_view OfficeNs = u"urn:schemas-microsoft-com:office:office";
constexpr std::u16string_view ExcelNs = u"urn:schemas-microsoft-com:office:excel";
// The object type of a cell note. ReadShape tests for it to skip the screen scaling of offsets and
// to send the box to the comment locator instead of the shape loader.
constexpr int32_t NoteType = 25;

// The namespaces a legacy drawing reads, told apart once per element rather than compared again
// in each branch.
enum class TLegacyNs { Other, Vml, Office, Excel };

// Equal texts, compared a block at a time: namespaces are long and mostly equal.
bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

TLegacyNs LegacyNsOf(std::u16string_view ns) {
  if (SameText(ns, VmlNs)) return TLegacyNs::Vml;
  if (SameText(ns, ExcelNs)) return TLegacyNs::Excel;
  if (SameText(ns, OfficeNs)) return TLegacyNs::Office;
  return TLegacyNs::Other;
}

// Pops the part pushed by SelectFromCurrentPartAndPush, also on failure.
struct TXlsxVmlReaderPartScope {
  TOpenXmlReader& R;
  ~TXlsxVmlReaderPartScope() { R.PopPart(); }
};

std::u16string_view Trim(std::u16string_view s) { return morvaine::runtime::TrimView(s); }

std::string Ascii(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// A whole number: an optional "+", then an optional "-" and decimal digits that fit 64 bits.
// Read straight from the text: a drawing holds many of them.
bool ToInt(std::u16string_view text, int64_t& value) {
  text = Trim(text);
  size_t i = 0;
  if (i < text.size() && text[i] == u'+') ++i;
  const bool negative = i < text.size() && text[i] == u'-';
  if (negative) ++i;
  if (i == text.size()) return false;
  // The magnitude allowed: one more for a negative number.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < u'0' || c > u'9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - u'0');
    // Tests before multiplying, so magnitude itself cannot wrap. It asks whether magnitude * 10 +
    // digit would pass limit, with the terms rearranged to stay within 64 bits.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // Negated while still unsigned, because the magnitude of the smallest 64-bit number does not fit
  // a signed one.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// The whole text has to be consumed, so "12x" fails. from_chars takes no leading "+", and it does
// accept "inf" and "nan", which the isfinite test turns away. value may have been written even
// when the result is false.
bool ToDouble(std::u16string_view text, double& value) {
  const std::string s = Ascii(Trim(text));
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

// Gives the fallback both for a text that is no whole number and for one beyond 32 bits, such as
// "3000000000".
int32_t IntOr(std::u16string_view text, int32_t fallback) {
  int64_t v = 0;
  if (!ToInt(text, v) || v < INT32_MIN || v > INT32_MAX) return fallback;
  return static_cast<int32_t>(v);
}

// "name:value" pieces of a style text, separated by ";".
template <class F> void ForEachStyle(std::u16string_view style, F&& f) {
  while (!style.empty()) {
    const size_t end = style.find(u';');
    const std::u16string_view piece = Trim(style.substr(0, end));
    style = end == std::u16string_view::npos ? std::u16string_view() : style.substr(end + 1);
    const size_t colon = piece.find(u':');
    if (colon == std::u16string_view::npos) continue;
    const std::u16string_view name = Trim(piece.substr(0, colon)), value = Trim(piece.substr(colon + 1));
    if (!name.empty() && !value.empty()) f(name, value);
  }
}

// Boolean element text: only "false", "f" and "False" are false.
bool LegacyBooleanText(std::u16string_view text) {
  text = Trim(text);
  return !(text == u"false"sv || text == u"f"sv || text == u"False"sv);
}

// The comparison is case-sensitive. -1 stands for an unknown or absent name, and ReadClientData
// then skips the whole element.
int32_t ObjectTypeOf(std::u16string_view name) {
  static constexpr struct {
    std::u16string_view Name;
    int32_t Type;
  } types[] = {{u"Button", 7},  {u"Pict", 8},   {u"Checkbox", 11}, {u"Radio", 12}, {u"Edit", 13}, {u"Label", 14},
               {u"Dialog", 15}, {u"Spin", 16},  {u"Scroll", 17},   {u"List", 18},  {u"GBox", 19}, {u"Drop", 20},
               {u"Note", NoteType}};
  for (const auto& t : types)
    if (t.Name == name) return t.Type;
  return -1;
}

// The children of x:ClientData the model reads.
enum class TClientField {
  Anchor, MoveWithCells, SizeWithCells, Locked, DefaultSize, Disabled, PrintObject, AutoFill, AutoLine, AutoPict,
  FmlaMacro, LinkedFormula, Camera, NoThreeD, TextHAlign, TextVAlign, LockText, Row, Column, Checked, Min, Max, Inc,
  Page, Dx, Val, Horiz, FmlaRange, DropLines, SelType, MultiSel, Sel, VTEdit, MultiLine, VScroll, Other
};

// Sorted by name, for a binary search: a shape has many children and a file many shapes.
constexpr struct {
  std::u16string_view Name;
  TClientField Field;
} ClientFields[] = {
    {u"Anchor", TClientField::Anchor},           {u"AutoFill", TClientField::AutoFill},
    {u"AutoLine", TClientField::AutoLine},       {u"AutoPict", TClientField::AutoPict},
    {u"Camera", TClientField::Camera},           {u"Checked", TClientField::Checked},
    {u"Column", TClientField::Column},           {u"DefaultSize", TClientField::DefaultSize},
    {u"Disabled", TClientField::Disabled},       {u"DropLines", TClientField::DropLines},
    {u"Dx", TClientField::Dx},                   {u"FmlaLink", TClientField::LinkedFormula},
    {u"FmlaMacro", TClientField::FmlaMacro},     {u"FmlaPict", TClientField::LinkedFormula},
    {u"FmlaRange", TClientField::FmlaRange},     {u"FmlaTxbx", TClientField::LinkedFormula},
    {u"Horiz", TClientField::Horiz},             {u"Inc", TClientField::Inc},
    {u"LockText", TClientField::LockText},       {u"Locked", TClientField::Locked},
    {u"Max", TClientField::Max},                 {u"Min", TClientField::Min},
    {u"MoveWithCells", TClientField::MoveWithCells}, {u"MultiLine", TClientField::MultiLine},
    {u"MultiSel", TClientField::MultiSel},
    {u"NoThreeD", TClientField::NoThreeD},       {u"NoThreeD2", TClientField::NoThreeD},
    {u"Page", TClientField::Page},               {u"PrintObject", TClientField::PrintObject},
    {u"Row", TClientField::Row},                 {u"Sel", TClientField::Sel},
    {u"SelType", TClientField::SelType},         {u"SizeWithCells", TClientField::SizeWithCells},
    {u"TextHAlign", TClientField::TextHAlign},   {u"TextVAlign", TClientField::TextVAlign},
    {u"VScroll", TClientField::VScroll},         {u"VTEdit", TClientField::VTEdit},
    {u"Val", TClientField::Val},
};
// The order is by character code, where capitals come before small letters: "VTEdit" stands before
// "Val", and "LockText" before "Locked". A new entry in the wrong place stops the build here
// instead of making the search miss names.
static_assert(std::is_sorted(std::begin(ClientFields), std::end(ClientFields),
                             [](const auto& a, const auto& b) { return a.Name < b.Name; }));

// lower_bound gives the first entry not less than the name, which may be a different name or the
// end of the table. Hence both tests before the entry is used.
TClientField ClientFieldOf(std::u16string_view name) {
  const auto* it = std::lower_bound(std::begin(ClientFields), std::end(ClientFields), name,
                                    [](const auto& entry, std::u16string_view n) { return entry.Name < n; });
  return it != std::end(ClientFields) && it->Name == name ? it->Field : TClientField::Other;
}

// The cells of a list's input range ("Sheet1!$A$1:$A$5"); -1 when the text is no plain range.
int32_t RangeCellCount(std::u16string_view formula) {
  const size_t bang = formula.rfind(u'!');
  if (bang != std::u16string_view::npos) formula = formula.substr(bang + 1);
  std::u16string plain;
  for (const char16_t c : formula)
    if (c != u'$') plain.push_back(c);
  std::vector<TXlsCellRange> ranges;
  try {
    ranges = TOpenXmlReader::ParseStringIntoSeriesOfRanges(false, plain);
  } catch (const ESarvexException&) {
    return -1; // a defined name, or another formula: nothing to count
  }
  if (ranges.size() != 1) return -1;
  const TXlsCellRange& r = ranges.front();
  // Widened to 64 bits before the multiplication, since rows times columns of a large range can
  // exceed 32 bits.
  const int64_t cells = int64_t(r.Bottom - r.Top + 1) * (r.Right - r.Left + 1);
  return cells > 0 && cells <= TVevConsts::Get_Max_Rows() + 1 ? static_cast<int32_t>(cells) : -1;
}

// The markup of a text box without the line breaks and indentation that lay it out: outside tags
// a run of white space holding a line end is layout or one space, never a text break (those are
// "br" elements).
std::u16string WithoutLayout(std::u16string_view html) {
  std::u16string out;
  out.reserve(html.size());
  bool inTag = false;
  for (size_t i = 0; i < html.size();) {
    const char16_t c = html[i];
    if (!inTag && (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')) {
      size_t end = i;
      bool lineEnd = false;
      while (end < html.size() && (html[end] == u' ' || html[end] == u'\t' || html[end] == u'\r' || html[end] == u'\n')) {
        lineEnd = lineEnd || html[end] == u'\r' || html[end] == u'\n';
        ++end;
      }
      // Inside text such a run is one space; next to a tag it only lays the markup out.
      if (!lineEnd) out.append(html.substr(i, end - i));
      else if (!out.empty() && out.back() != u'>' && end < html.size() && html[end] != u'<') out.push_back(u' ');
      i = end;
      continue;
    }
    if (c == u'<') inTag = true;
    else if (c == u'>') inTag = false;
    out.push_back(c);
    ++i;
  }
  return out;
}

// Steps into an element's children; false for an empty element (the cursor is then past it).
bool Enter(TOpenXmlReader& r, std::u16string& raw) {
  raw = r.RecordRawName();
  const bool empty = r.IsSimpleTag();
  r.NextTag();
  return !empty;
}

} // namespace

// ---- values

bool TXlsxVmlReader::GetLegacyBoolean(std::u16string_view text, bool defaultValue) {
  if (text.empty()) return defaultValue;
  return text == u"t"sv || text == u"T"sv || text == u"true"sv || text == u"True"sv;
}

// Takes exactly eight comma-separated numbers, in the order left column, its offset, top row, its
// offset, right column, its offset, bottom row, its offset. An empty piece counts as 0, while a
// ninth piece or a number outside the limits fails the whole text. After a failure values may be
// partly filled.
bool TXlsxVmlReader::ParseAnchor(std::u16string_view text, int32_t (&values)[8]) {
  int32_t n = 0;
  while (true) {
    const size_t comma = text.find(u',');
    const std::u16string_view piece = Trim(text.substr(0, comma));
    if (n == 8) return false;
    if (piece.empty()) values[n] = 0;
    else {
      int64_t v = 0;
      if (!ToInt(piece, v) || v < -1000000 || v > 100000000) return false;
      values[n] = static_cast<int32_t>(v);
    }
    ++n;
    if (comma == std::u16string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return n == 8;
}

// Item numbers count from 1 and the result is only as long as the largest one: "2,4" gives {false,
// true, false, true}. Pieces that are no number, or lie outside 1 to maxItems, are skipped. That
// limit also bounds the memory a text can ask for.
std::vector<bool> TXlsxVmlReader::GetMultiSel(std::u16string_view text, int32_t maxItems) {
  std::vector<int32_t> picked;
  int32_t largest = 0;
  while (!text.empty()) {
    const size_t comma = text.find(u',');
    int64_t v = 0;
    if (ToInt(text.substr(0, comma), v) && v > 0 && v <= maxItems) {
      picked.push_back(static_cast<int32_t>(v));
      largest = std::max(largest, static_cast<int32_t>(v));
    }
    text = comma == std::u16string_view::npos ? std::u16string_view() : text.substr(comma + 1);
  }
  std::vector<bool> result(static_cast<size_t>(largest), false);
  for (const int32_t n : picked) result[static_cast<size_t>(n - 1)] = true;
  return result;
}

// Converts a length with a two-letter unit to whole pixels at 96 to the inch: "72pt" is 72 * 96 /
// 72 = 96, and "1cm" is 37.79 cut to 37. A bare number has no unit to match and gives 0, as does
// any text that cannot be read.
int64_t TXlsxVmlReader::GetLegacyMeasure(std::u16string_view text) {
  text = Trim(text);
  if (text.size() <= 2) return 0;
  const std::u16string_view unit = text.substr(text.size() - 2);
  double v = 0;
  if (!ToDouble(text.substr(0, text.size() - 2), v)) return 0;
  if (unit == u"px"sv) {
  } else if (unit == u"in"sv) v *= 96;
  else if (unit == u"cm"sv) v = v / 2.54 * 96;
  else if (unit == u"mm"sv) v = v / 25.4 * 96;
  else if (unit == u"pt"sv) v = v * 96 / 72;
  else if (unit == u"pc"sv) v = v * 12 * 96 / 72;
  else return 0;
  // Clamped before the cast, because converting a double outside the 64-bit range is undefined
  // behaviour.
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Yields a fraction in units of 1/65536. A text ending in "f" already holds such units, so
// "16384f" gives 16384; a plain number is scaled, so "0.25" gives the same 16384. A plain number
// too large for the result is clamped, whereas an "f" number beyond 32 bits gives the default.
int32_t TXlsxVmlReader::ReadLegacyPercentFF(std::u16string_view text, int32_t defaultValue) {
  text = Trim(text);
  if (text.empty()) return defaultValue;
  if (text.back() == u'f') {
    int64_t v = 0;
    if (!ToInt(text.substr(0, text.size() - 1), v) || v < INT32_MIN || v > INT32_MAX) return defaultValue;
    return static_cast<int32_t>(v);
  }
  double v = 0;
  if (!ToDouble(text, v)) return defaultValue;
  v = std::trunc(v * 65536);
  return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// Reads a colour name or HTML colour, optionally followed by an index in brackets. The name wins,
// and the index is tried only when the name is not recognised. color is written only when the
// result is true, so callers test the result rather than the colour.
bool TXlsxVmlReader::ReadLegacyColor(std::u16string_view text, TDrawingColor& color) const {
  static constexpr struct {
    std::u16string_view Name;
    TSystemColor Color;
  } systemNames[] = {{u"buttonFace", TSystemColor::btnFace},     {u"buttonHighlight", TSystemColor::btnHighlight},
                     {u"buttonShadow", TSystemColor::btnShadow}, {u"buttonText", TSystemColor::btnText},
                     {u"highlight", TSystemColor::highlight},    {u"infoBackground", TSystemColor::infoBk},
                     {u"scrollbar", TSystemColor::scrollBar},    {u"window", TSystemColor::window},
                     {u"windowFrame", TSystemColor::windowFrame}, {u"windowText", TSystemColor::windowText}};
  const auto html = [&](std::u16string_view name) {
    name = Trim(name);
    if (name.empty()) return false;
    const TUIColor c = THtmlColors::GetColor(name);
    if (!c.IsEmpty()) {
      color = TDrawingColor::FromColor(c);
      return true;
    }
    for (const auto& s : systemNames)
      if (s.Name == name) {
        color = TDrawingColor::FromSystem(s.Color);
        return true;
      }
    return false;
  };
  const size_t open = text.find(u'[');
  if (open == std::u16string_view::npos || open == 0) return html(text);
  if (html(text.substr(0, open))) return true;
  const size_t close = text.find(u']', open);
  int64_t index = 0;
  if (close == std::u16string_view::npos || !ToInt(text.substr(open + 1, close - open - 1), index) || index < 0 ||
      index > 0xFFFF)
    return false;
  // Indexes below 64 go to the workbook's palette, whose entries count from 1: index 8 is entry 1
  // and index 63 is entry 56, while 0 to 7 map to entries 1 to 8. Without a workbook there is no
  // palette to ask. From 64 up the index names a system colour instead.
  if (index < 64) {
    if (!FWorkbook) return false;
    // Indexes 0 to 7 repeat the first eight palette entries.
    color = TDrawingColor::FromColor(FWorkbook->GetColorPalette(index < 8 ? static_cast<int32_t>(index) + 1
                                                                          : static_cast<int32_t>(index) - 7));
    return true;
  }
  color = TDrawingColor::SysColorFromBiff8(static_cast<int32_t>(index));
  return true;
}

// Returns early when nobody listens, so no error object is built for nothing.
void TXlsxVmlReader::Trace(std::u16string_view what) const {
  if (!TSarvexTrace::Get_HasListeners()) return;
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(SarvexError::RecoveryInvalidRecordProperty,
                                                         std::u16string(what)));
}

// ---- parts

void TXlsxVmlReader::ReadLegacyDrawing(TSheet& sheet, const std::vector<std::u16string>& ids, TObjPropLoader& shapes,
                                       TCommentLocator& comments) {
  // Both pointers are borrowed for the length of this call. ReadShape reaches its two destinations
  // through them and tests them for null before use.
  FShapes = &shapes;
  FComments = &comments;
  for (const std::u16string& id : ids) ReadPart(id, false, sheet);
  FShapes = nullptr;
  FComments = nullptr;
}

void TXlsxVmlReader::ReadLegacyDrawingHF(TSheet& sheet, const std::vector<std::u16string>& ids) {
  for (const std::u16string& id : ids) ReadPart(id, true, sheet);
}

void TXlsxVmlReader::ReadPart(std::u16string_view id, bool headerFooter, TSheet& sheet) {
  // The id is resolved against the part current at the call, so the sheet's own part has to be
  // selected by then. The scope below returns to it when the method ends.
  R.SelectFromCurrentPartAndPush(id, u"");
  TXlsxVmlReaderPartScope scope{R};
  while (R.NextTag() && !R.Eof()) {
    if (R.RecordLocalName() != u"xml"sv) {
      R.FinishTagAndIgnoreChildren();
      continue;
    }
    // A shape type serves the shapes after it in the same part.
    std::map<int32_t, TLegacyShapeType> types;
    std::u16string raw;
    if (!Enter(R, raw)) continue;
    // Each of the three branches consumes one element. A branch that left the cursor in place
    // would make this loop run forever.
    while (!R.AtEndElement(raw)) {
      const std::u16string& name = R.RecordLocalName();
      const bool vml = LegacyNsOf(R.RecordNamespace()) == TLegacyNs::Vml;
      if (vml && name == u"shapetype"sv) ReadShapeType(types);
      else if (vml && name == u"shape"sv) headerFooter ? ReadShapeHF(types, sheet) : ReadShape(types, sheet);
      else R.FinishTagAndIgnoreChildren();
    }
  }
}

// Stores the defaults that later shapes inherit, keyed by the o:spt number and not by the
// element's id. A shape type without a readable number is skipped, and a later one with the same
// number replaces the earlier.
void TXlsxVmlReader::ReadShapeType(std::map<int32_t, TLegacyShapeType>& types) {
  int64_t spt = 0;
  if (!ToInt(R.GetAttribute(u"spt", OfficeNs), spt) || spt < INT32_MIN || spt > INT32_MAX) {
    R.FinishTagAndIgnoreChildren();
    return;
  }
  TLegacyShapeType type;
  type.Stroked = GetLegacyBoolean(R.GetAttribute(u"stroked"), true);
  type.Filled = GetLegacyBoolean(R.GetAttribute(u"filled"), true);
  std::u16string raw;
  if (Enter(R, raw))
    while (!R.AtEndElement(raw)) {
      if (R.RecordLocalName() == u"lock"sv && R.RecordNamespace() == OfficeNs)
        type.AspectRatioLocked = GetLegacyBoolean(R.GetAttribute(u"aspectratio"), false);
      R.FinishTagAndIgnoreChildren();
    }
  types[static_cast<int32_t>(spt)] = type;
}

namespace {
// The shape type a "type" attribute names ("#", U+0000, "t" and a number).
TLegacyShapeType TypeOf(std::u16string_view ref, const std::map<int32_t, TLegacyShapeType>& types) {
  if (ref.size() > 3 && ref[0] == u'#' && ref[1] == u'\0' && ref[2] == u't') {
    int64_t n = 0;
    if (ToInt(ref.substr(3), n)) {
      const auto it = types.find(static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)));
      if (it != types.end()) return it->second;
    }
  }
  return TLegacyShapeType::CreateDefault();
}
} // namespace

// Reads the shape's attributes first, then its children, and decides only at the end whether there
// is an object to deliver. The attributes have to come first because Enter moves the cursor off
// them. A shape without usable client data or without an anchor is dropped.
void TXlsxVmlReader::ReadShape(const std::map<int32_t, TLegacyShapeType>& types, TSheet& sheet) {
  auto props = std::make_shared<TCommentProperties>(TClientAnchor::Null(), u"");
  props->Set_TextProperties(TObjectTextProperties());
  const std::u16string id = R.GetAttribute(u"id");
  std::u16string legacyName;
  // An id that starts with U+0000 is kept as the legacy name and not shown as the shape's name. An
  // o:spid attribute, when present, replaces the legacy name in either case.
  if (!id.empty() && id[0] == u'\0') legacyName = id;
  else props->ShapeName = id;
  const std::u16string spid = R.GetAttribute(u"spid", OfficeNs);
  if (!spid.empty()) legacyName = spid;
  const TLegacyShapeType type = TypeOf(R.GetAttribute(u"type"), types);
  props->AltText = R.GetAttribute(u"alt");
  TDrawingColor color;
  const bool hasFillColor = ReadLegacyColor(R.GetAttribute(u"fillcolor"), color);
  // The shape's own attribute decides; without one the shape type's value is used. The outline
  // below follows the same rule. A fill that is on but has no readable colour is created with a
  // null solid fill.
  const bool filled = GetLegacyBoolean(R.GetAttribute(u"filled"), type.Filled);
  props->Set_ShapeFill(TShapeFill_Create(filled, hasFillColor ? TSolidFill_Create(color) : nullptr));
  TDrawingColor lineColor;
  const bool hasLineColor = ReadLegacyColor(R.GetAttribute(u"strokecolor"), lineColor);
  const bool stroked = GetLegacyBoolean(R.GetAttribute(u"stroked"), type.Stroked);
  props->Set_ShapeBorder(
      TShapeLine_Create(stroked, TLineStyle_Create(hasLineColor ? TSolidFill_Create(lineColor) : nullptr)));
  ForEachStyle(R.GetAttribute(u"style"), [&](std::u16string_view name, std::u16string_view value) {
    if (name == u"visibility"sv) props->Hidden = value == u"hidden"sv;
  });
  props->LockAspectRatio = type.AspectRatioLocked;

  int32_t objectType = -1, row = -1, col = -1;
  std::u16string anchorText, html;
  bool hasAnchor = false, hasText = false;
  std::u16string raw;
  if (Enter(R, raw))
    while (!R.AtEndElement(raw)) {
      // The name is only looked at before a branch moves the cursor on.
      const std::u16string& name = R.RecordLocalName();
      const TLegacyNs ns = LegacyNsOf(R.RecordNamespace());
      if (ns == TLegacyNs::Excel && name == u"ClientData"sv) {
        if (ReadClientData(*props, anchorText, row, col)) {
          objectType = props->ObjectType;
          hasAnchor = !anchorText.empty();
        } else {
          // A kind of legacy object the drawing has no form for: every save names it.
          sheet.NoteUnreadFeature(u"legacy drawing objects");
        }
      } else if (ns == TLegacyNs::Vml && name == u"textbox"sv) {
        int32_t rotation = 0;
        bool vertical = false;
        ForEachStyle(R.GetAttribute(u"style"), [&](std::u16string_view n, std::u16string_view v) {
          if (n == u"layout-flow"sv) vertical = v == u"vertical"sv;
          else if (n == u"mso-layout-flow-alt"sv) rotation = v == u"top-to-bottom"sv ? 3 : v == u"bottom-to-top"sv ? 1 : 0;
          else if (n == u"mso-fit-shape-to-text"sv) props->AutoSize = GetLegacyBoolean(v);
        });
        // Applied after the whole style has been read, so the order of its entries does not
        // matter. Vertical flow without a direction gives rotation 2, top-to-bottom gives 3 and
        // bottom-to-top gives 1; a direction without vertical flow is ignored.
        if (vertical) {
          TObjectTextProperties t = props->Get_TextProperties();
          t.TextRotation = rotation == 0 ? 2 : rotation;
          props->Set_TextProperties(t);
        }
        if (R.IsSimpleTag()) R.NextTag();
        else {
          R.ReadLegacyValue(html);
          hasText = true;
        }
      } else if (ns == TLegacyNs::Office && name == u"lock"sv) {
        props->LockAspectRatio = GetLegacyBoolean(R.GetAttribute(u"aspectratio"), type.AspectRatioLocked);
        R.FinishTagAndIgnoreChildren();
      } else if (ns == TLegacyNs::Vml && name == u"imagedata"sv) {
        std::u16string contentType;
        // ReadImageData reads attributes only and leaves the cursor on the element, so the element
        // still has to be finished below. It also sets FileName, which the blip then takes, so it
        // has to run before TBlip_Create.
        std::vector<uint8_t> bytes = ReadImageData(*props, contentType);
        if (!bytes.empty()) {
          props->BlipFill = TBlipFill_Create(0, true,
                                             TBlip_Create(TBlipCompression::NoCompression, std::move(bytes), props->FileName,
                                                          contentType),
                                             Nullable<TDrawingRelativeRect>(), nullptr);
        }
        R.FinishTagAndIgnoreChildren();
      } else {
        R.FinishTagAndIgnoreChildren();
      }
    }
  // The type is still -1 when the shape had no client data or client data of an unknown kind.
  if (objectType < 0) return;
  // The text is converted only after all children are read: its alignment comes from the text
  // properties, which the client data may set after the text box in the markup.
  if (hasText && FWorkbook) {
    // Font sizes of a legacy text box are in twentieths of a point.
    TRichString text;
    text.SetFromHtml(WithoutLayout(html), FWorkbook->Get_GetDefaultFormat(), FWorkbook, true);
    props->Text = TDrawingRichString::FromRichString(text, FWorkbook, TDrawing::GetAlign(&props->Get_TextProperties()));
  }
  if (!hasAnchor) return;
  int32_t a[8];
  if (!ParseAnchor(anchorText, a)) {
    Trace(u"A legacy shape with the anchor \"" + anchorText + u"\", which is not eight numbers, was left out.");
    return;
  }
  // Offsets are pixels at the file's screen scaling; note boxes are not scaled.
  const int32_t scaling = FWorkbook ? FWorkbook->Get_ScreenScaling() : 100;
  // The odd places of the anchor are the offsets. At a scaling of 150 an offset of 30 becomes 30 *
  // 100 / 150 = 20. The cell numbers at the even places are not scaled.
  if (objectType != NoteType && scaling != 100 && scaling > 0)
    for (const int32_t i : {1, 3, 5, 7}) a[i] = static_cast<int32_t>(std::lround(a[i] * 100.0 / scaling));
  // The limits are the highest zero-based indexes, matching the anchor text, so a cell equal to
  // the limit is still inside the sheet.
  const int32_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  for (const int32_t i : {0, 4})
    if (a[i] < 0 || a[i] > maxCol) return Trace(u"A legacy shape anchored outside the sheet was left out.");
  for (const int32_t i : {2, 6})
    if (a[i] < 0 || a[i] > maxRow) return Trace(u"A legacy shape anchored outside the sheet was left out.");
  RowColSize sizes(scaling, FWorkbook ? FWorkbook->Get_HeightCorrection() : 1,
                   FWorkbook ? FWorkbook->Get_WidthCorrection() : 1, &sheet);
  // Only the anchor kind left by ReadClientData is taken over. The cells move from zero-based to
  // one-based and the order changes to row before column: "1, 15, 2, 10, 3, 31, 6, 9" gives a top
  // row of 3 with offset 10 and a left column of 2 with offset 15, then a bottom row of 7 with
  // offset 9 and a right column of 4 with offset 31.
  props->Anchor = TClientAnchor(props->Anchor.IsNull() ? TVevAnchorType::MoveAndResize : props->Anchor.AnchorType,
                                a[2] + 1, a[3], a[0] + 1, a[1], a[6] + 1, a[7], a[4] + 1, a[5], &sizes, false);

  // A note is filed under its one-based cell, the key AddComment later searches by. A note box
  // without both a row and a column belongs to no cell and is dropped.
  if (objectType == NoteType) {
    if (row >= 0 && col >= 0 && FComments) FComments->Add(row + 1, col + 1, props);
    return;
  }
  auto shape = std::make_shared<TShapeProperties>();
  shape->ObjectType = objectType;
  props->ShapeProperties = shape;
  if (const TComboBoxProperties* combo = props->Get_ComboBoxProperties()) {
    // A selection past the list's items means nothing.
    const int32_t items = RangeCellCount(combo->FormulaRange);
    if (items >= 0 && static_cast<int32_t>(combo->Selections.size()) > items)
      props->EnsureComboBoxProperties().Selections.resize(static_cast<size_t>(items));
  }
  props->LegacyShapeName = legacyName;
  // props is moved away here, so everything it should carry has to be set above this line.
  if (FShapes) FShapes->Add(std::move(props));
}

// Expects the cursor on x:ClientData and leaves it past the element on every path. False means an
// unknown object type, with the outputs untouched. row, col and anchorText are changed only when
// their elements occur, so the caller's starting values serve as "absent".
bool TXlsxVmlReader::ReadClientData(TObjectProperties& props, std::u16string& anchorText, int32_t& row,
                                    int32_t& col) {
  const int32_t type = ObjectTypeOf(R.GetAttribute(u"ObjectType"));
  if (type < 0) {
    R.FinishTagAndIgnoreChildren();
    return false;
  }
  props.ObjectType = type;
  TVevAnchorType anchorType = TVevAnchorType::MoveAndResize;
  bool spin = false;
  std::u16string raw;
  // Reused for every child.
  std::u16string value;
  if (Enter(R, raw))
    while (!R.AtEndElement(raw)) {
      if (LegacyNsOf(R.RecordNamespace()) != TLegacyNs::Excel) {
        R.FinishTagAndIgnoreChildren();
        continue;
      }
      // Taken before the cursor moves past the value.
      const TClientField field = ClientFieldOf(R.RecordLocalName());
      if (R.IsSimpleTag()) {
        R.NextTag();
        value.clear();
      } else R.ReadValueAsString(value);
      const bool b = LegacyBooleanText(value);
      // Creates the spin properties at the first child that needs them, and later children fill
      // the same ones. Creating them again would wipe values already read, and creating them up
      // front would give them to objects without any such child.
      const auto spinProps = [&]() -> TSpinProperties& {
        if (!spin) {
          props.SpinProperties = TSpinProperties::Create();
          spin = true;
        }
        return props.SpinProperties;
      };
      switch (field) {
      case TClientField::Anchor: anchorText = value; break;
      // A true MoveWithCells or SizeWithCells takes that behaviour away. SizeWithCells alone turns
      // MoveAndResize into MoveNoResize, and MoveWithCells gives NoMoveNoResize whichever of the
      // two comes first.
      case TClientField::MoveWithCells:
        if (b) anchorType = TVevAnchorType::NoMoveNoResize;
        break;
      case TClientField::SizeWithCells:
        if (b)
          anchorType = anchorType == TVevAnchorType::MoveAndResize ? TVevAnchorType::MoveNoResize
                                                                   : TVevAnchorType::NoMoveNoResize;
        break;
      case TClientField::Locked: props.Lock = b; break;
      case TClientField::DefaultSize: props.DefaultSize = b; break;
      case TClientField::Disabled: props.Disabled = b; break;
      case TClientField::PrintObject: props.Print = b; break;
      case TClientField::AutoFill: props.AutoFill = b; break;
      case TClientField::AutoLine: props.AutoLine = b; break;
      case TClientField::AutoPict: props.AutoPic = b; break;
      case TClientField::FmlaMacro: props.Macro = std::u16string(Trim(value)); break;
      // FmlaLink, FmlaPict and FmlaTxbx all map to this field, so if a shape has more than one of
      // them the last one stays.
      case TClientField::LinkedFormula: props.LinkedCellFormula = value; break;
      case TClientField::Camera: props.Camera = b; break;
      case TClientField::NoThreeD: props.Is3D = !b; break;
      // The text properties are read, changed in one field and set again, here and in the two
      // cases below, so that values from other children and from the text box survive. An unknown
      // or empty alignment falls to 1 here and to 0 for the vertical one.
      case TClientField::TextHAlign: {
        TObjectTextProperties t = props.Get_TextProperties();
        t.HAlignment = value == u"Center"sv ? 2 : value == u"Right"sv ? 3 : value == u"Justify"sv ? 5
                       : value == u"Distributed"sv ? 7 : 1;
        props.Set_TextProperties(t);
        break;
      }
      case TClientField::TextVAlign: {
        TObjectTextProperties t = props.Get_TextProperties();
        t.VAlignment = value == u"Center"sv ? 1 : value == u"Bottom"sv ? 2 : value == u"Justify"sv ? 3
                       : value == u"Distributed"sv ? 4 : 0;
        props.Set_TextProperties(t);
        break;
      }
      case TClientField::LockText: {
        TObjectTextProperties t = props.Get_TextProperties();
        t.LockText = b;
        props.Set_TextProperties(t);
        break;
      }
      case TClientField::Row: row = IntOr(value, -1); break;
      case TClientField::Column: col = IntOr(value, -1); break;
      case TClientField::Checked: props.Checked = CheckboxState(IntOr(value, 0)); break;
      case TClientField::Min: spinProps().Min = IntOr(value, 0); break;
      case TClientField::Max: spinProps().Max = IntOr(value, 0); break;
      case TClientField::Inc: spinProps().Incr = IntOr(value, 0); break;
      case TClientField::Page: spinProps().Page = IntOr(value, 0); break;
      case TClientField::Dx: spinProps().Dx = IntOr(value, 0); break;
      case TClientField::Val: spinProps(); break; // the value itself lives in the linked cell
      // The element's mere presence decides; its text is not looked at.
      case TClientField::Horiz: spinProps().Horizontal = true; break;
      case TClientField::FmlaRange: props.EnsureComboBoxProperties().FormulaRange = value; break;
      case TClientField::DropLines: props.EnsureComboBoxProperties().DropLines = IntOr(value, 0); break;
      case TClientField::SelType:
        props.EnsureComboBoxProperties().SelectionType = value == u"Multi"sv ? 1 : value == u"Extend"sv ? 2 : 0;
        break;
      case TClientField::MultiSel:
        props.EnsureComboBoxProperties().Selections = GetMultiSel(value, TVevConsts::Get_Max_Rows() + 1);
        break;
      case TClientField::Sel: {
        // A single selection is the list's one selected entry.
        const int32_t v = IntOr(value, 0);
        TComboBoxProperties& combo = props.EnsureComboBoxProperties();
        // Skipped when selections are already there, so it does not override a MultiSel read
        // earlier; a MultiSel that follows replaces this one. A value of 3 gives {false, false,
        // true}.
        if (v > 0 && v <= TVevConsts::Get_Max_Rows() + 1 && combo.Selections.empty()) {
          combo.Selections.assign(static_cast<size_t>(v), false);
          combo.Selections.back() = true;
        }
        break;
      }
      // What an edit box accepts: text, a whole number, a number, a reference or a formula;
      // any other value is text.
      case TClientField::VTEdit: {
        const int32_t v = IntOr(value, 0);
        props.EditBox.Validation = v >= 0 && v <= 4 ? v : 0;
        break;
      }
      case TClientField::MultiLine: props.EditBox.MultiLine = b; break;
      case TClientField::VScroll: props.EditBox.VScroll = b; break;
      case TClientField::Other: break;
      }
    }
  // The anchor's kind waits here for its cells, which the caller reads from the anchor text.
  if (!anchorText.empty()) {
    TClientAnchor a = TClientAnchor();
    a.AnchorType = anchorType;
    props.Anchor = a;
  }
  return true;
}

// Needs the cursor on the imagedata element and leaves it there. The result is empty when the
// relationship is missing, linked or without a target, yet the crop and colour settings are still
// stored in props.
std::vector<uint8_t> TXlsxVmlReader::ReadImageData(TBaseImageProperties& props, std::u16string& contentType) {
  contentType.clear();
  std::vector<uint8_t> bytes;
  const std::u16string id = R.GetAttribute(u"relid", OfficeNs);
  const TPackagePartReader* part = R.CurrentPart();
  // The relationship id counts only within the part being read, so it is looked up in the current
  // part and not in the sheet's.
  const TRelationship* rel = part && !id.empty() ? part->FindRelationship(id) : nullptr;
  // Linked pictures are never fetched.
  if (rel && rel->TargetMode != 1 && rel->Target != u"NULL"sv)
    bytes = R.GetRelationshipData(0, 0, part->PartName(), rel->Target, contentType);
  const std::u16string title = R.GetAttribute(u"title", OfficeNs);
  if (!title.empty()) props.FileName = title;
  props.Set_CropArea(TCropArea::Create(ReadLegacyPercentFF(R.GetAttribute(u"croptop"), 0),
                                       ReadLegacyPercentFF(R.GetAttribute(u"cropbottom"), 0),
                                       ReadLegacyPercentFF(R.GetAttribute(u"cropleft"), 0),
                                       ReadLegacyPercentFF(R.GetAttribute(u"cropright"), 0)));
  props.Brightness = ReadLegacyPercentFF(R.GetAttribute(u"blacklevel"), 0);
  // Gain is a factor, so its default is 65536, which is 1.0 in these units; the other values
  // default to 0, meaning no change.
  props.Contrast = ReadLegacyPercentFF(R.GetAttribute(u"gain"), 65536);
  props.Gamma = ReadLegacyPercentFF(R.GetAttribute(u"gamma"), 0);
  props.Grayscale = GetLegacyBoolean(R.GetAttribute(u"grayscale"));
  props.BiLevel = GetLegacyBoolean(R.GetAttribute(u"bilevel"));
  TDrawingColor key;
  // The mask drops the alpha byte and keeps the 24 bits of red, green and blue.
  if (ReadLegacyColor(R.GetAttribute(u"chromakey"), key)) props.TransparentColor = key.ToColor(FWorkbook).ToArgb() & 0xFFFFFF;
  return bytes;
}

// The shape's id tells where the picture goes. Its first two letters choose one of six sections
// and the rest chooses the page kind: "LH" is section 0, kind 0, and "CFEVEN" is section 4, kind
// 2. Any other ending, as in "LHX", makes the id unknown and the shape is skipped.
void TXlsxVmlReader::ReadShapeHF(const std::map<int32_t, TLegacyShapeType>& types, TSheet& sheet) {
  const std::u16string id = R.GetAttribute(u"id");
  static constexpr std::u16string_view sections[] = {u"LH", u"CH", u"RH", u"LF", u"CF", u"RF"};
  int32_t section = -1, kind = 0;
  if (id.size() >= 2)
    for (int32_t i = 0; i < 6; ++i)
      if (std::u16string_view(id).substr(0, 2) == sections[i]) section = i;
  const std::u16string_view rest = id.size() >= 2 ? std::u16string_view(id).substr(2) : std::u16string_view();
  if (rest == u"FIRST"sv) kind = 1;
  else if (rest == u"EVEN"sv) kind = 2;
  else if (!rest.empty()) section = -1;
  if (section < 0) {
    R.FinishTagAndIgnoreChildren();
    return;
  }
  const TLegacyShapeType type = TypeOf(R.GetAttribute(u"type"), types);
  THeaderOrFooterImageProperties props;
  int64_t width = 0, height = 0;
  ForEachStyle(R.GetAttribute(u"style"), [&](std::u16string_view n, std::u16string_view v) {
    if (n == u"width"sv) width = GetLegacyMeasure(v);
    else if (n == u"height"sv) height = GetLegacyMeasure(v);
  });
  // Negative sizes become 0 and huge ones are held to the 32-bit range.
  props.Anchor = THeaderOrFooterAnchor::Create(std::clamp<int64_t>(width, 0, INT32_MAX),
                                               std::clamp<int64_t>(height, 0, INT32_MAX));
  props.PreferRelativeSize = GetLegacyBoolean(R.GetAttribute(u"preferrelative", OfficeNs), true);
  props.LockAspectRatio = type.AspectRatioLocked;
  std::vector<uint8_t> bytes;
  std::u16string contentType;
  std::u16string raw;
  if (Enter(R, raw))
    while (!R.AtEndElement(raw)) {
      const std::u16string name = R.RecordLocalName();
      const std::u16string ns = R.RecordNamespace();
      if (ns == VmlNs && name == u"imagedata"sv) bytes = ReadImageData(props, contentType);
      else if (ns == OfficeNs && name == u"lock"sv)
        props.LockAspectRatio = GetLegacyBoolean(R.GetAttribute(u"aspectratio"), type.AspectRatioLocked);
      R.FinishTagAndIgnoreChildren();
    }
  // The checks from here on come before EnsureDrawing, so a shape without a usable picture does
  // not create a header drawing on the sheet.
  if (bytes.empty()) return;
  TXlsImgType imageType = TDrawing::GetImageType(bytes, contentType);
  if (imageType == TXlsImgType::Unknown) {
    Trace(u"A header or footer picture of a kind Sarvex does not know was left out.");
    return;
  }
  // A view that owns no bytes: the buffers declared around it have to live until the drawing has
  // been assigned.
  std::span<const uint8_t> stored = bytes;
  std::vector<uint8_t> png;
  if (!TDrawing::TryStorablePicture(stored, imageType, png)) {
    Trace(u"A header or footer picture that does not decode was left out.");
    return;
  }
  auto* drawing = dynamic_cast<TDrawing*>(&sheet.EnsureDrawing(true));
  if (!drawing) ThrowUnsupportedMember(u"header and footer pictures");
  drawing->AssignHeaderOrFooterDrawing(kind, section, stored, imageType, props);
}

// ---- comments

// The box a new comment gets: one column right of the cell, one row up, 130 x 75 pixels, on the
// tool-tip colour and hidden until pointed at. Built from the sheet being read, which is not the
// workbook's active sheet yet.
std::unique_ptr<TCommentProperties> TXlsxVmlReader::StandardBox(TSheet& sheet, int32_t row, int32_t col) const {
  RowColSize sizes(FWorkbook ? FWorkbook->Get_ScreenScaling() : 100, FWorkbook ? FWorkbook->Get_HeightCorrection() : 1,
                   FWorkbook ? FWorkbook->Get_WidthCorrection() : 1, &sheet);
  // row and col arrive zero-based while anchor cells count from 1, which gives the shift. For a
  // comment in C5, row is 4 and col is 2, so the box starts in row 4, one above, and in column 2 +
  // 2 = 4, which is D.
  const TClientAnchor anchor(TVevAnchorType::NoMoveNoResize, row, 8, col + 2, 14, 75, 130, &sizes);
  auto result = std::make_unique<TCommentProperties>(anchor, u"");
  result->DefaultsToLockedAspectRatio = false;
  result->Hidden = true;
  result->Set_ShapeFill(TShapeFill_Create(true, TSolidFill_Create(TDrawingColor::FromSystem(TSystemColor::infoBk))));
  result->Set_ShapeBorder(TShapeLine_Create(true, TLineStyle_Create(nullptr)));
  return result;
}

// Finds the box by the one-based cell, as ReadShape filed it, but adds the note with zero-based
// numbers. Without a workbook the sheet still gets its note list, though the comment is not added.
void TXlsxVmlReader::AddComment(TSheet& sheet, const TXlsxCommentInfo& comment, const TCommentLocator& comments) {
  if (!sheet.Notes) sheet.Notes = std::make_unique<TNoteList>();
  if (!FWorkbook) return;
  const int32_t row = comment.Cell.Row() - 1, col = comment.Cell.Col() - 1;
  const TCommentProperties* box = comments.Find(comment.Cell.Row(), comment.Cell.Col());
  // Without a box of its own the comment gets the standard box of its cell.
  const std::unique_ptr<TCommentProperties> standard = box ? nullptr : StandardBox(sheet, row, col);
  sheet.Notes->AddNewComment(row, col, comment.Text, comment.Author, sheet.EnsureDrawing(false),
                             box ? box : standard.get(), *FWorkbook);
}

// Meant for after the drawings have been read: it adds the comments that ReadComments set aside by
// shape id and that are still waiting, each by its cell.
void TXlsxVmlReader::AddUnplacedComments(TSheet& sheet, TCommentLocator& comments) {
  for (const TXlsxCommentInfo& comment : comments.TakeUnplaced()) AddComment(sheet, comment, comments);
}

// Needs the sheet's part to be current, because the comments parts are found through its
// relationships. In a strict package a comment with a shape id is only set aside in comments;
// otherwise it is added to the sheet at once, so the note boxes have to be known already.
void TXlsxVmlReader::ReadComments(TSheet& sheet, TCommentLocator& comments) {
  const bool strict = R.Namespaces().Strict;
  const TPackagePartReader* part = R.CurrentPart();
  if (!part) return;
  const std::vector<TRelationship> rels = part->GetRelationshipsByType(R.Namespaces().CommentsRelType);
  for (const TRelationship& rel : rels) {
    R.SelectFromCurrentPartAndPush(rel.Id, R.Namespaces().MainNamespace);
    TXlsxVmlReaderPartScope scope{R};
    while (R.NextTag() && !R.Eof()) {
      if (R.RecordName() != u"comments"sv) {
        R.FinishTagAndIgnoreChildren();
        continue;
      }
      std::vector<std::u16string> authors;
      std::u16string raw;
      if (!Enter(R, raw)) continue;
      while (!R.AtEndElement(raw)) {
        const std::u16string name = R.RecordName();
        std::u16string inner;
        if (name == u"authors"sv) {
          if (!Enter(R, inner)) continue;
          while (!R.AtEndElement(inner)) {
            if (R.RecordName() != u"author"sv) R.FinishTagAndIgnoreChildren();
            else if (R.IsSimpleTag()) {
              // An empty author still takes a place in the list. Leaving it out would shift the
              // later ones, and author id 1 would then name the wrong person.
              R.NextTag();
              authors.emplace_back();
            } else authors.push_back(R.ReadValueAsString());
          }
        } else if (name == u"commentList"sv) {
          if (!Enter(R, inner)) continue;
          while (!R.AtEndElement(inner)) {
            if (R.RecordName() != u"comment"sv) {
              R.FinishTagAndIgnoreChildren();
              continue;
            }
            TCellAddress cell;
            try {
              cell = R.GetAttributeAsAddress(u"ref");
            } catch (const ESarvexException&) {
              // A cell reference that cannot be parsed is turned into a null address instead of
              // ending the load. The comment is dropped only further down, after its children are
              // read, so that the cursor is past it by then.
              cell = TCellAddress();
            }
            // Some writers leave the (required) author id out: readers take the first author.
            const bool authorless = !R.HasAttribute(u"authorId");
            const int32_t authorId = authorless ? 0 : R.GetAttributeAsInt(u"authorId", -1);
            const int64_t shapeId = strict ? R.GetAttributeAsLong(u"shapeId", -1) : -1;
            TRichString text;
            std::u16string comment;
            if (Enter(R, comment))
              while (!R.AtEndElement(comment)) {
                if (R.RecordName() == u"text"sv) R.ReadValueAsRichString(text);
                else R.FinishTagAndIgnoreChildren();
              }
            if (cell.IsNull() || cell.Row() < 1 || cell.Col() < 1) {
              Trace(u"A comment without a readable cell was left out.");
              continue;
            }
            std::u16string_view author;
            // Ids index the authors read so far, from 0. A negative or too large id leaves the
            // author empty, and so does a missing id when the list has no entries.
            if (authorId >= 0 && authorId < static_cast<int32_t>(authors.size())) {
              author = authors[authorId];
              if (authorless) Trace(u"A comment without an author id was given the first author of the list.");
            } else if (!authorless)
              Trace(u"A comment names an author the comments part does not list; it has none.");
            TXlsxCommentInfo info(cell, std::move(text), std::u16string(author));
            // A strict package may draw the box in its drawing part, under the shape id.
            if (shapeId >= 0) comments.AddById(shapeId, std::move(info));
            else AddComment(sheet, info, comments);
          }
        } else {
          // Other children of the comments element are kept as raw XML with the sheet's notes.
          std::u16string xml;
          R.GetXml(xml);
          if (!sheet.Notes) sheet.Notes = std::make_unique<TNoteList>();
          sheet.Notes->AddFutureStorage(std::make_unique<TFutureStorageRecord>(xml));
        }
      }
    }
  }
}

} // namespace sarvex
