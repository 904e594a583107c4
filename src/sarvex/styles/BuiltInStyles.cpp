/*
 * Answers questions about the built-in styles from one table built at compile time, in which a
 * style's position is its id. A row states what differs from the standard 2007 format;
 * GetInternalNameDef starts from that format and lays the row over it. Names go both ways: GetName
 * adds a one-based number to the two outline styles, and GetIdAndLevel takes it off again. The
 * table is constant and no other state is kept, so the calls need no order.
 */
#include "sarvex/styles/BuiltInStyles.h"

#include <array>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/TableText.h"

namespace sarvex {

namespace {

// None marks a colour the row leaves unset, which keeps it apart from black, whose value is also
// 0.
enum class TColorKind : uint8_t { None, Theme, Rgb };

struct TColorDef {
  TColorKind Kind = TColorKind::None;
  uint32_t Value = 0; // theme slot or RRGGBB
  double Tint = 0;

  // Expects a kind other than None, which would come out as RGB black; callers test the kind
  // first, or rely on each row with borders also having a border colour. An RGB value is split
  // from the top byte down: 0xFFCC99 gives red 255, green 204 and blue 153.
  TExcelColor ToColor() const {
    if (Kind == TColorKind::Theme) return TExcelColor::FromTheme(static_cast<TThemeColor>(Value), Tint);
    return TExcelColor::FromArgb(static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 8),
                                 static_cast<uint8_t>(Value), Tint);
  }
};

// Slots count as in the default theme: 0 is lt1, 3 is dk2, 4 to 9 are the accents, 10 and 11 the
// two hyperlink colours.
constexpr TColorDef Theme(uint32_t slot, double tint = 0) { return {TColorKind::Theme, slot, tint}; }
constexpr TColorDef Rgb(uint32_t rgb) { return {TColorKind::Rgb, rgb, 0}; }

using BS = TVevBorderStyle;

// The texts are held in the rows (TTableText): the table needs no relocating at program start.
using TStyleName = TTableText<21>;

// Empty texts, a zero size and colours of kind None leave the standard format as it is, while
// Scheme is written for each row. The text widths equal the longest entries: 21 characters for
// "Emphasis 1 (obsolete)", 64 for the Currency number format and 7 for "Cambria".
struct TStyleDef {
  TStyleName Name;
  int32_t Category = 0;
  TTableText<64> NumberFormat;
  TTableText<7> FontName;
  // In twentieths of a point: 360 is 18 points.
  int32_t Size20 = 0;
  TColorDef FontColor;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  TFontScheme Scheme = TFontScheme::Minor;
  bool Hyperlink = false; // vertical alignment top, not locked
  // Left, right, top, bottom.
  std::array<BS, 4> Borders{BS::None, BS::None, BS::None, BS::None};
  TColorDef BorderColor;
  TColorDef Fill;
};

constexpr std::array<BS, 4> AllSides(BS s) { return {s, s, s, s}; }
constexpr std::array<BS, 4> Bottom(BS s) { return {BS::None, BS::None, BS::None, s}; }

constexpr double Tint20 = 0.799981688894314;
constexpr double Tint40 = 0.599993896298105;
constexpr double Tint60 = 0.399975585192419;

// The index in t is the style id that callers pass, so rows cannot be reordered or closed up
// without changing what existing ids mean.
consteval std::array<TStyleDef, TBuiltInStyles::Count> MakeTable() {
  std::array<TStyleDef, TBuiltInStyles::Count> t{};
  t[0] = {.Name = u"Normal", .Category = 1};
  t[1] = {.Name = u"RowLevel_", .Category = 2};
  t[2] = {.Name = u"ColLevel_", .Category = 2};
  t[3] = {.Name = u"Comma", .Category = 5, .NumberFormat = u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"};
  t[4] = {.Name = u"Currency",
          .Category = 5,
          .NumberFormat = u"_(\"$\"\\ * #,##0.00_);_(\"$\"\\ * \\(#,##0.00\\);_(\"$\"\\ * \"-\"??_);_(@_)"};
  t[5] = {.Name = u"Percent", .Category = 5};
  t[6] = {.Name = u"Comma [0]", .Category = 5, .NumberFormat = u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"};
  t[7] = {.Name = u"Currency [0]",
          .Category = 5,
          .NumberFormat = u"_(\"$\"\\ * #,##0_);_(\"$\"\\ * \\(#,##0\\);_(\"$\"\\ * \"-\"_);_(@_)"};
  t[8] = {.Name = u"Hyperlink", .Category = 2, .FontColor = Theme(10), .Underline = true, .Hyperlink = true};
  t[9] = {.Name = u"Followed Hyperlink", .Category = 2, .FontColor = Theme(11), .Underline = true, .Hyperlink = true};
  t[10] = {.Name = u"Note", .Category = 2, .Borders = AllSides(BS::Thin), .BorderColor = Rgb(0xB2B2B2),
           .Fill = Rgb(0xFFFFCC)};
  t[11] = {.Name = u"Warning Text", .Category = 2, .FontColor = Rgb(0xFF0000)};
  t[12] = {.Name = u"Emphasis 1 (obsolete)", .Category = 4};
  t[13] = {.Name = u"Emphasis 2 (obsolete)", .Category = 4};
  t[14] = {.Name = u"Emphasis 3 (obsolete)", .Category = 4};
  t[15] = {.Name = u"Title", .Category = 3, .FontName = u"Cambria", .Size20 = 360, .FontColor = Theme(3),
           .Bold = true, .Scheme = TFontScheme::Major};
  t[16] = {.Name = u"Heading 1", .Category = 3, .Size20 = 300, .FontColor = Theme(3), .Bold = true,
           .Borders = Bottom(BS::Thick), .BorderColor = Theme(4)};
  t[17] = {.Name = u"Heading 2", .Category = 3, .Size20 = 260, .FontColor = Theme(3), .Bold = true,
           .Borders = Bottom(BS::Thick), .BorderColor = Theme(4, 0.499984740745262)};
  t[18] = {.Name = u"Heading 3", .Category = 3, .FontColor = Theme(3), .Bold = true, .Borders = Bottom(BS::Medium),
           .BorderColor = Theme(4, Tint60)};
  t[19] = {.Name = u"Heading 4", .Category = 3, .FontColor = Theme(3), .Bold = true};
  t[20] = {.Name = u"Input", .Category = 2, .FontColor = Rgb(0x3F3F76), .Borders = AllSides(BS::Thin),
           .BorderColor = Rgb(0x7F7F7F), .Fill = Rgb(0xFFCC99)};
  t[21] = {.Name = u"Output", .Category = 2, .FontColor = Rgb(0x3F3F3F), .Bold = true, .Borders = AllSides(BS::Thin),
           .BorderColor = Rgb(0x3F3F3F), .Fill = Rgb(0xF2F2F2)};
  t[22] = {.Name = u"Calculation", .Category = 2, .FontColor = Rgb(0xFA7D00), .Bold = true,
           .Borders = AllSides(BS::Thin), .BorderColor = Rgb(0x7F7F7F), .Fill = Rgb(0xF2F2F2)};
  t[23] = {.Name = u"Check Cell", .Category = 2, .FontColor = Theme(0), .Bold = true, .Borders = AllSides(BS::Double),
           .BorderColor = Rgb(0x3F3F3F), .Fill = Rgb(0xA5A5A5)};
  t[24] = {.Name = u"Linked Cell", .Category = 2, .FontColor = Rgb(0xFA7D00), .Borders = Bottom(BS::Double),
           .BorderColor = Rgb(0xFF8001)};
  t[25] = {.Name = u"Total", .Category = 3, .Bold = true, .Borders = {BS::None, BS::None, BS::Thin, BS::Double},
           .BorderColor = Theme(4)};
  t[26] = {.Name = u"Good", .Category = 1, .FontColor = Rgb(0x006100), .Fill = Rgb(0xC6EFCE)};
  t[27] = {.Name = u"Bad", .Category = 1, .FontColor = Rgb(0x9C0006), .Fill = Rgb(0xFFC7CE)};
  t[28] = {.Name = u"Neutral", .Category = 1, .FontColor = Rgb(0x9C6500), .Fill = Rgb(0xFFEB9C)};
  constexpr std::u16string_view accents[6][4] = {
      {u"Accent1", u"20% - Accent1", u"40% - Accent1", u"60% - Accent1"},
      {u"Accent2", u"20% - Accent2", u"40% - Accent2", u"60% - Accent2"},
      {u"Accent3", u"20% - Accent3", u"40% - Accent3", u"60% - Accent3"},
      {u"Accent4", u"20% - Accent4", u"40% - Accent4", u"60% - Accent4"},
      {u"Accent5", u"20% - Accent5", u"40% - Accent5", u"60% - Accent5"},
      {u"Accent6", u"20% - Accent6", u"40% - Accent6", u"60% - Accent6"},
  };
  // Each accent fills four consecutive ids: plain, 20%, 40% and 60%. For n = 1 base is 29 and slot
  // is 4 (accent1); for n = 6 base is 49, so the last id written here is 52 and the row below
  // takes 53.
  for (uint32_t n = 1; n <= 6; ++n) {
    const size_t base = 29 + 4 * (n - 1);
    const uint32_t slot = 3 + n;
    t[base] = {.Name = TStyleName(accents[n - 1][0]), .Category = 4, .FontColor = Theme(0), .Fill = Theme(slot)};
    t[base + 1] = {.Name = TStyleName(accents[n - 1][1]), .Category = 4, .Fill = Theme(slot, Tint20)};
    t[base + 2] = {.Name = TStyleName(accents[n - 1][2]), .Category = 4, .Fill = Theme(slot, Tint40)};
    t[base + 3] = {
        .Name = TStyleName(accents[n - 1][3]), .Category = 4, .FontColor = Theme(0), .Fill = Theme(slot, Tint60)};
  }
  t[53] = {.Name = u"Explanatory Text", .Category = 2, .FontColor = Rgb(0x7F7F7F), .Italic = true};
  return t;
}

constexpr std::array<TStyleDef, TBuiltInStyles::Count> StyleTable = MakeTable();

// Control characters go as well as blanks, since everything up to U+0020 is cut from both ends.
std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
  return s;
}

// Lengths are compared first, so names of different length are not lowered at all.
bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && LowerCaseForHash(a) == LowerCaseForHash(b);
}

} // namespace

// The level is zero-based and matters for the two outline styles alone: id 1 with level 2 gives
// "RowLevel_3". A negative id gives an empty name, and id 60 gives "INTERNAL__60".
std::u16string TBuiltInStyles::GetName(int32_t id, int32_t level) {
  if (id < 0) return {};
  if (id >= Count) {
    const std::string digits = std::to_string(id);
    return u"INTERNAL__" + std::u16string(digits.begin(), digits.end());
  }
  std::u16string name(StyleTable[id].Name);
  if (id == RowLevelId || id == ColLevelId) {
    const std::string digits = std::to_string(level + 1);
    name += std::u16string(digits.begin(), digits.end());
  }
  return name;
}

// A blank name counts as Normal. Normal itself is matched in its exact case, the other names in
// any case.
int32_t TBuiltInStyles::GetIdAndLevel(std::u16string_view name, int32_t& level) {
  level = 0;
  name = Trim(name);
  if (name.empty() || name == u"Normal") return 0;
  // Starts at 3 because the outline styles match only with a digit behind them, which the next
  // loop checks; a bare "RowLevel_" ends in -1.
  for (int32_t id = 3; id < Count; ++id)
    if (SameIgnoringCase(name, StyleTable[id].Name)) return id;
  // Exactly one digit from 1 to 9 must follow the prefix. "RowLevel_3" has 10 characters against
  // the prefix's 9 and gives id 1 with level 2, the reverse of GetName.
  for (int32_t id : {RowLevelId, ColLevelId}) {
    const std::u16string_view prefix = StyleTable[id].Name;
    if (name.size() == prefix.size() + 1 && SameIgnoringCase(name.substr(0, prefix.size()), prefix) &&
        name.back() >= u'1' && name.back() <= u'9') {
      level = name.back() - u'1';
      return id;
    }
  }
  return -1;
}

int32_t TBuiltInStyles::GetCategory(int32_t id) { return id >= 0 && id < Count ? StyleTable[id].Category : 0; }

// A negative id gives the null format; an id past the table gives the plain standard format,
// marked as a style.
TVevFormat TBuiltInStyles::GetInternalNameDef(int32_t id, TExcelFile*) {
  if (id < 0) return TVevFormat::Null();
  TVevFormat f = TVevFormat::CreateStandard2007();
  f.IsStyle = true;
  if (id >= Count) return f;
  const TStyleDef& d = StyleTable[id];
  if (!d.NumberFormat.empty()) f.Format = std::u16string(d.NumberFormat);
  if (!d.FontName.empty()) f.Font.Name = std::u16string(d.FontName);
  if (d.Size20) f.Font.Size20 = d.Size20;
  if (d.FontColor.Kind != TColorKind::None) f.Font.Color = d.FontColor.ToColor();
  if (d.Bold) f.Font.Style |= TVevFontStyles::Bold;
  if (d.Italic) f.Font.Style |= TVevFontStyles::Italic;
  if (d.Underline) f.Font.Underline = TVevUnderline::Single;
  f.Font.Scheme = d.Scheme;
  if (d.Hyperlink) {
    f.VAlignment = TVVevAlignment::Top;
    f.Locked = false;
  }
  // Must keep the order of TStyleDef::Borders. For Total, entries 2 and 3 are set, so the top edge
  // becomes thin and the bottom one double, both in the row's single border colour.
  TVevOneBorder* sides[4] = {&f.Borders.Left, &f.Borders.Right, &f.Borders.Top, &f.Borders.Bottom};
  for (int i = 0; i < 4; ++i)
    if (d.Borders[i] != BS::None) *sides[i] = TVevOneBorder::Create(d.Borders[i], d.BorderColor.ToColor());
  // A solid pattern is drawn in its foreground colour, so the fill goes there and the background
  // colour is left alone.
  if (d.Fill.Kind != TColorKind::None) {
    f.FillPattern.Pattern = TVevPatternStyle::Solid;
    f.FillPattern.FgColor = d.Fill.ToColor();
  }
  return f;
}

} // namespace sarvex
