// The built-in table styles, described family by family. Every family has one pattern of
// elements applied to a list of base colours: the dark text colour (theme 1) and the six accents
// (themes 4 to 9). Colours are theme colours with tints, so the styles follow the workbook theme.
#include "PresetTableStyles.h"

#include <optional>
#include <stdexcept>

#include <zlib.h>

namespace sarvex::templates {

namespace {

// Tints: lighter by 80, 60, 40, 50 and 25 percent, darker by 15, 25 and 50 percent.
constexpr const char* L80 = "0.79998168889431442";
constexpr const char* L60 = "0.59999389629810485";
constexpr const char* L40 = "0.39997558519241921";
constexpr const char* L50 = "0.499984740745262";
constexpr const char* L25 = "0.249977111117893";
constexpr const char* D15 = "-0.14999847407452621";
constexpr const char* D25 = "-0.249977111117893";
constexpr const char* D50 = "-0.499984740745262";

struct TColor {
  int Theme = 0;
  // Null means no tint, and the colour is then written without a tint attribute. Otherwise the
  // text goes into the XML exactly as spelled here, so no floating-point formatting can alter its
  // digits. The pointer is not owned; the values used are string literals, which live for the
  // whole run.
  const char* Tint = nullptr;
};

constexpr TColor White{0};
constexpr TColor Black{1};
// The light background colour darkened by 15 percent. It does not depend on the variant, so styles
// filled with it share the same grey.
constexpr TColor Gray{0, D15};

enum class TLine { None, Thin, Medium, Thick, Double };

// One edge of a cell or range. Color counts only when Line is not None, as SideXml writes nothing
// for a None side.
struct TSide {
  TLine Line = TLine::None;
  TColor Color;
};

// One differential format: bold font, font colour, solid fill and borders.
struct TFmt {
  bool IsBold = false;
  // Optional, because a default TColor is theme 0, a real colour. An empty value lets DxfXml leave
  // the font colour or the fill out altogether.
  std::optional<TColor> FontColor;
  std::optional<TColor> FillColor;
  // Vertical and Horizontal are the inner lines between columns and between rows; the other four
  // are the outer edges.
  TSide Left, Right, Top, Bottom, Vertical, Horizontal;

  // The setters use the comma operator: the assignment runs first, then *this is returned so that
  // calls chain. The result refers to the object the chain began with, often a temporary from F(),
  // so it has to be copied within the same statement, as the tables below do.
  TFmt& Bold() { return IsBold = true, *this; }
  TFmt& Font(TColor c) { return FontColor = c, *this; }
  TFmt& Fill(TColor c) { return FillColor = c, *this; }
  TFmt& TopLine(TLine l, TColor c) { return Top = {l, c}, *this; }
  TFmt& BottomLine(TLine l, TColor c) { return Bottom = {l, c}, *this; }
  TFmt& LeftLine(TLine l, TColor c) { return Left = {l, c}, *this; }
  TFmt& RightLine(TLine l, TColor c) { return Right = {l, c}, *this; }
  // Overwrites all four outer edges, so a single edge that should differ must be set after Box.
  // The inner lines keep their values.
  TFmt& Box(TLine l, TColor c) { return Left = Right = Top = Bottom = {l, c}, *this; }
  TFmt& Rows(TLine l, TColor c) { return Horizontal = {l, c}, *this; }
  TFmt& Columns(TLine l, TColor c) { return Vertical = {l, c}, *this; }
};

// Type is the element name written to the type attribute without escaping, so it must hold no XML
// special characters.
struct TElem {
  const char* Type;
  TFmt Fmt;
};

using TElems = std::vector<TElem>;

// The colours of one variant: the base and its lighter and darker forms.
struct TVariant {
  TColor Base;
  bool IsText;  // the dark text colour, whose darker forms are lighter greys
  // Keeps only the theme index of the base and puts the given tint on it; tints replace each other
  // and do not add up.
  TColor Tint(const char* t) const { return {Base.Theme, t}; }
  // A strong tone: the base darkened (the text colour lightened to a dark grey).
  TColor Mid() const { return IsText ? TColor{1, L50} : Tint(D25); }
  // One step darker than Mid in both branches: the text colour is lightened by 25 instead of 50
  // percent, an accent is darkened by 50 instead of 25 percent.
  TColor Deep() const { return IsText ? TColor{1, L25} : Tint(D50); }
};

// Index 0 is the text colour and 1 to 6 are the accents: index 1 gives theme 4, index 6 gives
// theme 9. The range is not checked, so callers must stay within 0 to 6.
TVariant Variant(int index) { return index == 0 ? TVariant{Black, true} : TVariant{{3 + index}, false}; }

// A blank format to start a chain from. Each call returns a new object, so elements never share
// state.
TFmt F() { return {}; }

// ---- table styles ----

TElems TableLight(int group, const TVariant& v) {
  const TColor c = v.Base;
  // There are 21 light styles, so group runs from 0 to 2 and the default branch is group 2.
  switch (group) {
  case 0:
    // Horizontal rules only. Accent text is darkened by 25 percent, while the text colour is used
    // as it is.
    return {{"wholeTable", F().Font(v.IsText ? c : v.Tint(D25)).TopLine(TLine::Thin, c).BottomLine(TLine::Thin, c)},
            {"headerRow", F().Bold().BottomLine(TLine::Thin, c)},
            {"totalRow", F().Bold().TopLine(TLine::Thin, c)},
            {"firstColumn", F().Bold()},
            {"lastColumn", F().Bold()},
            {"firstRowStripe", F().Fill(v.Tint(L80))},
            {"firstColumnStripe", F().Fill(v.Tint(L80))}};
  case 1:
    // Boxed with a solid header. Stripes are drawn as lines around the band and not as a fill.
    return {{"wholeTable", F().Box(TLine::Thin, c)},
            {"headerRow", F().Bold().Font(White).Fill(c)},
            {"totalRow", F().Bold().TopLine(TLine::Double, c)},
            {"firstColumn", F().Bold()},
            {"lastColumn", F().Bold()},
            {"firstRowStripe", F().TopLine(TLine::Thin, c).BottomLine(TLine::Thin, c)},
            {"firstColumnStripe", F().LeftLine(TLine::Thin, c).RightLine(TLine::Thin, c)}};
  default:
    // A full grid: the box plus inner lines in both directions, with tinted stripes.
    return {{"wholeTable", F().Box(TLine::Thin, c).Columns(TLine::Thin, c).Rows(TLine::Thin, c)},
            {"headerRow", F().Bold().BottomLine(TLine::Medium, c)},
            {"totalRow", F().Bold().TopLine(TLine::Double, c)},
            {"firstColumn", F().Bold()},
            {"lastColumn", F().Bold()},
            {"firstRowStripe", F().Fill(v.Tint(L80))},
            {"firstColumnStripe", F().Fill(v.Tint(L80))}};
  }
}

TElems TableMedium(int group, const TVariant& v) {
  const TColor c = v.Base;
  // 28 styles make four groups, 0 to 3; the default branch is group 3.
  switch (group) {
  case 0:
    return {{"wholeTable", F().Box(TLine::Thin, v.Tint(L40)).Rows(TLine::Thin, v.Tint(L40))},
            {"headerRow", F().Bold().Font(White).Fill(c)},
            {"totalRow", F().Bold().TopLine(TLine::Double, c)},
            {"firstColumn", F().Bold()},
            {"lastColumn", F().Bold()},
            {"firstRowStripe", F().Fill(v.Tint(L80))},
            {"firstColumnStripe", F().Fill(v.Tint(L80))}};
  case 1:
    // White lines on a tinted fill. The header, total and both end columns repeat the solid base
    // colour with white text, and thick white lines set the header and total rows apart.
    return {{"wholeTable",
             F().Font(Black).Fill(v.Tint(L80)).Box(TLine::Thin, White).Columns(TLine::Thin, White).Rows(TLine::Thin, White)},
            {"headerRow", F().Bold().Font(White).Fill(c).BottomLine(TLine::Thick, White)},
            {"totalRow", F().Bold().Font(White).Fill(c).TopLine(TLine::Thick, White)},
            {"firstColumn", F().Bold().Font(White).Fill(c)},
            {"lastColumn", F().Bold().Font(White).Fill(c)},
            {"firstRowStripe", F().Fill(v.Tint(L60))},
            {"firstColumnStripe", F().Fill(v.Tint(L60))}};
  case 2:
    // Lines and stripes are black and grey for every variant; only the header and the first and
    // last columns carry the base colour.
    return {{"wholeTable", F().Box(TLine::Thin, Black).Rows(TLine::Thin, Black)},
            {"headerRow", F().Bold().Font(White).Fill(c).BottomLine(TLine::Medium, Black)},
            {"totalRow", F().Bold().TopLine(TLine::Double, Black)},
            {"firstColumn", F().Bold().Font(White).Fill(c)},
            {"lastColumn", F().Bold().Font(White).Fill(c)},
            {"firstRowStripe", F().Fill(Gray)},
            {"firstColumnStripe", F().Fill(Gray)}};
  default:
    return {{"wholeTable",
             F().Fill(v.Tint(L80)).Box(TLine::Thin, v.Tint(L40)).Columns(TLine::Thin, v.Tint(L40)).Rows(TLine::Thin, v.Tint(L40))},
            {"headerRow", F().Bold()},
            {"totalRow", F().Bold().TopLine(TLine::Double, c)},
            {"firstColumn", F().Bold()},
            {"lastColumn", F().Bold()},
            {"firstRowStripe", F().Fill(v.Tint(L60))},
            {"firstColumnStripe", F().Fill(v.Tint(L60))}};
  }
}

TElems TableDark(int group, const TVariant& v) {
  // Group 0 serves Dark 1 to 7, group 1 serves Dark 8 to 11; TableDarkStyle makes the split.
  if (group == 0)
    return {{"wholeTable", F().Font(White).Fill(v.Mid())},
            {"headerRow", F().Bold().Font(White).Fill(Black).BottomLine(TLine::Medium, White)},
            {"totalRow", F().Bold().Font(White).Fill(v.Deep()).TopLine(TLine::Double, White)},
            {"firstColumn", F().Bold().Font(White).Fill(v.Deep()).RightLine(TLine::Medium, White)},
            {"lastColumn", F().Bold().Font(White).Fill(v.Deep()).LeftLine(TLine::Medium, White)},
            {"firstRowStripe", F().Fill(v.Deep())},
            {"firstColumnStripe", F().Fill(v.Deep())}};
  // The header is black here. For the text variant the base is black too, so the end columns take
  // Mid, a dark grey, to stay distinct from the header.
  return {{"wholeTable", F().Fill(v.Tint(L80))},
          {"headerRow", F().Bold().Font(White).Fill(Black)},
          {"totalRow", F().Bold().TopLine(TLine::Double, Black)},
          {"firstColumn", F().Bold().Font(White).Fill(v.IsText ? v.Mid() : v.Base)},
          {"lastColumn", F().Bold().Font(White).Fill(v.IsText ? v.Mid() : v.Base)},
          {"firstRowStripe", F().Fill(v.Tint(L60))},
          {"firstColumnStripe", F().Fill(v.Tint(L60))}};
}

// ---- pivot styles ----

// What distinguishes one pivot look from another; the element set is common.
struct TPivotLook {
  // A member left at its default still gets its place in the element list and is written as an
  // empty dxf.
  TFmt Whole, Header, Total, Subheading1, Subheading2, SubtotalRow, Stripe;
  TColor Frame;
};

// The order matters: an element's position becomes its dxfId in the XML, so moving an entry
// renumbers those after it. The entries fixed to plain bold here cannot be varied by a look.
TElems Pivot(const TPivotLook& p) {
  return {{"wholeTable", p.Whole},
          {"headerRow", p.Header},
          {"totalRow", p.Total},
          {"firstColumn", F().Bold()},
          {"firstRowStripe", p.Stripe},
          {"firstColumnStripe", p.Stripe},
          {"firstHeaderCell", F().Bold()},
          {"firstSubtotalColumn", F().Bold()},
          {"firstSubtotalRow", p.SubtotalRow},
          {"secondSubtotalRow", F().Bold()},
          {"firstColumnSubheading", F().Bold()},
          {"firstRowSubheading", p.Subheading1},
          {"secondRowSubheading", p.Subheading2},
          {"pageFieldLabels", F().Bold().Box(TLine::Thin, p.Frame)},
          {"pageFieldValues", F().Box(TLine::Thin, p.Frame)}};
}

TElems PivotLight(int group, const TVariant& v) {
  const TColor c = v.Base;
  TPivotLook p;
  p.Frame = c;
  // Defaults for all four groups; a case below replaces only what differs. Groups 0 to 2 keep this
  // total row, and only the last group sets a stripe.
  p.Total = F().Bold().TopLine(TLine::Double, c);
  p.Subheading1 = F().Bold();
  p.Subheading2 = F().Bold();
  p.SubtotalRow = F().Bold();
  switch (group) {
  case 0:
    p.Whole = F().TopLine(TLine::Thin, c).BottomLine(TLine::Thin, c);
    p.Header = F().Bold().BottomLine(TLine::Thin, c);
    p.Subheading1 = F().Bold().BottomLine(TLine::Thin, c);
    break;
  case 1:
    p.Whole = F().Box(TLine::Thin, c).Rows(TLine::Thin, c);
    p.Header = F().Bold().Fill(v.Tint(L80));
    break;
  case 2:
    p.Whole = F().Box(TLine::Thin, c);
    p.Header = F().Bold().Font(White).Fill(c);
    p.Subheading1 = F().Bold().Fill(v.Tint(L80));
    break;
  default:
    p.Whole = F().Box(TLine::Thin, v.Tint(L40)).Rows(TLine::Thin, v.Tint(L40));
    p.Header = F().Bold();
    p.Total = F().Bold().Fill(v.Tint(L80)).TopLine(TLine::Double, c);
    p.Subheading1 = F().Bold().Fill(v.Tint(L60));
    p.Stripe = F().Fill(v.Tint(L80));
    break;
  }
  return Pivot(p);
}

TElems PivotMedium(int group, const TVariant& v) {
  const TColor c = v.Base;
  TPivotLook p;
  p.Frame = c;
  // The solid header is common to all four groups. Total and Subheading1 have no default here, so
  // each case has to set both.
  p.Header = F().Bold().Font(White).Fill(c);
  p.Subheading2 = F().Bold();
  p.SubtotalRow = F().Bold();
  switch (group) {
  case 0:
    p.Whole = F().Fill(v.Tint(L80)).Box(TLine::Thin, c);
    p.Total = F().Bold().Fill(v.Tint(L60)).TopLine(TLine::Double, c);
    p.Subheading1 = F().Bold().Fill(v.Tint(L60));
    break;
  case 1:
    p.Whole = F().Fill(v.Tint(L80)).Box(TLine::Thin, White).Rows(TLine::Thin, White);
    p.Total = F().Bold().Font(White).Fill(c);
    p.Subheading1 = F().Bold().Fill(v.Tint(L60));
    p.Stripe = F().Fill(v.Tint(L60));
    break;
  case 2:
    p.Whole = F().Box(TLine::Thin, c).Rows(TLine::Thin, v.Tint(L40));
    p.Total = F().Bold().Fill(v.Tint(L80)).TopLine(TLine::Double, c);
    p.Subheading1 = F().Bold().TopLine(TLine::Thin, c);
    break;
  default:
    // The body is grey for every variant; the base colour shows in the header, total row,
    // subheadings and page field frames.
    p.Whole = F().Fill(Gray);
    p.Total = F().Bold().Font(White).Fill(v.Mid());
    p.Subheading1 = F().Bold().Fill(v.Tint(L40));
    break;
  }
  return Pivot(p);
}

TElems PivotDark(int group, const TVariant& v) {
  const TColor c = v.Base;
  TPivotLook p;
  // White frames by default; group 2 switches to the base colour further down.
  p.Frame = White;
  p.SubtotalRow = F().Bold();
  p.Subheading2 = F().Bold();
  switch (group) {
  case 0:
    p.Whole = F().Font(White).Fill(v.Mid());
    p.Header = F().Bold().Font(White).Fill(v.Deep());
    p.Total = F().Bold().Font(White).Fill(v.Deep()).TopLine(TLine::Double, White);
    p.Subheading1 = F().Bold().Font(White).Fill(v.Deep());
    break;
  case 1:
    p.Whole = F().Font(White).Fill(c);
    p.Header = F().Bold().Font(White).Fill(Black);
    p.Total = F().Bold().Font(White).Fill(Black);
    p.Subheading1 = F().Bold().BottomLine(TLine::Thin, White);
    p.Stripe = F().Fill(v.Mid());
    break;
  case 2:
    // The body is light in this group, unlike the other three, so the text keeps its default
    // colour and the frame takes the base colour.
    p.Whole = F().Fill(v.Tint(L60));
    p.Header = F().Bold().Font(White).Fill(v.Deep());
    p.Total = F().Bold().Font(White).Fill(v.Deep());
    p.Subheading1 = F().Bold().Fill(v.Tint(L40));
    p.Frame = c;
    break;
  default:
    p.Whole = F().Font(White).Fill(Black);
    p.Header = F().Bold().Font(White).Fill(c);
    p.Total = F().Bold().Font(White).Fill(c).TopLine(TLine::Double, White);
    p.Subheading1 = F().Bold().Font(White).Fill(v.Mid());
    break;
  }
  return Pivot(p);
}

// ---- the style list ----

struct TStyle {
  std::string Name;
  bool IsPivot;
  TElems Elems;
};

// Style n (1-based) of a family whose groups each hold seven colour variants.
TElems InGroups(TElems (*family)(int, const TVariant&), int n) {
  // Integer division picks the group and the remainder the variant: n = 1 gives group 0 with the
  // text colour, n = 8 gives group 1 with the text colour, n = 28 gives group 3 with variant 6,
  // theme 9. n must be at least 1.
  return family((n - 1) / 7, Variant((n - 1) % 7));
}

// Dark 8 to 11 use the text colour and accents 1, 3 and 5.
TElems TableDarkStyle(int n) {
  if (n <= 7) return TableDark(0, Variant(n - 1));
  // n = 9, 10 and 11 give 2 * (n - 8) - 1 = 1, 3 and 5. For n = 8 the formula would give -1, hence
  // the separate case for the text colour.
  return TableDark(1, Variant(n == 8 ? 0 : 2 * (n - 8) - 1));
}

// Builds 60 table styles and then 84 pivot styles, each family counted down from its highest
// number. The names and the XML both come from this list, so a change of order here changes the
// resource.
std::vector<TStyle> AllStyles() {
  std::vector<TStyle> styles;
  for (int n = 28; n >= 1; --n)
    styles.push_back({"TableStyleMedium" + std::to_string(n), false, InGroups(TableMedium, n)});
  for (int n = 21; n >= 1; --n)
    styles.push_back({"TableStyleLight" + std::to_string(n), false, InGroups(TableLight, n)});
  for (int n = 11; n >= 1; --n) styles.push_back({"TableStyleDark" + std::to_string(n), false, TableDarkStyle(n)});
  for (int n = 28; n >= 1; --n)
    styles.push_back({"PivotStyleMedium" + std::to_string(n), true, InGroups(PivotMedium, n)});
  for (int n = 28; n >= 1; --n)
    styles.push_back({"PivotStyleLight" + std::to_string(n), true, InGroups(PivotLight, n)});
  for (int n = 28; n >= 1; --n)
    styles.push_back({"PivotStyleDark" + std::to_string(n), true, InGroups(PivotDark, n)});
  return styles;
}

// ---- XML ----

std::string ColorXml(const TColor& c) {
  std::string s = "<color theme=\"" + std::to_string(c.Theme) + "\"";
  if (c.Tint) s += std::string(" tint=\"") + c.Tint + "\"";
  return s + "/>";
}

// The same attributes as ColorXml under a given element name, since fills need fgColor and bgColor
// where fonts and borders use color.
std::string FillColorXml(const char* name, const TColor& c) {
  std::string s = std::string("<") + name + " theme=\"" + std::to_string(c.Theme) + "\"";
  if (c.Tint) s += std::string(" tint=\"") + c.Tint + "\"";
  return s + "/>";
}

const char* LineName(TLine l) {
  switch (l) {
  case TLine::Thin: return "thin";
  case TLine::Medium: return "medium";
  case TLine::Thick: return "thick";
  case TLine::Double: return "double";
  default: return "none";
  }
}

std::string SideXml(const char* name, const TSide& side) {
  // An unset side yields an empty string, which lets DxfXml detect a format without borders. It
  // also means that LineName is not asked for None here.
  if (side.Line == TLine::None) return {};
  return std::string("<") + name + " style=\"" + LineName(side.Line) + "\">" + ColorXml(side.Color) + "</" + name + ">";
}

std::string DxfXml(const TFmt& f) {
  std::string s = "<dxf>";
  // Font, fill and border are each written only if set, in the order the spreadsheet schema
  // requires. A blank format gives "<dxf></dxf>", which still takes up an index.
  if (f.IsBold || f.FontColor) {
    s += "<font>";
    if (f.IsBold) s += "<b/>";
    if (f.FontColor) s += ColorXml(*f.FontColor);
    s += "</font>";
  }
  // Both colours are the same on purpose: differential formats take a solid fill from bgColor,
  // ordinary cell formats from fgColor.
  if (f.FillColor)
    s += "<fill><patternFill patternType=\"solid\">" + FillColorXml("fgColor", *f.FillColor) +
         FillColorXml("bgColor", *f.FillColor) + "</patternFill></fill>";
  // The sides follow the schema's sequence, outer edges before inner lines; they are joined first
  // so that an empty border element can be left out.
  const std::string borders = SideXml("left", f.Left) + SideXml("right", f.Right) + SideXml("top", f.Top) +
                              SideXml("bottom", f.Bottom) + SideXml("vertical", f.Vertical) +
                              SideXml("horizontal", f.Horizontal);
  if (!borders.empty()) s += "<border>" + borders + "</border>";
  return s + "</dxf>";
}

} // namespace

std::vector<std::string> PresetTableStyleNames() {
  std::vector<std::string> names;
  for (const TStyle& s : AllStyles()) names.push_back(s.Name);
  return names;
}

std::string PresetTableStylesXml() {
  // The text begins with the three bytes of the UTF-8 byte-order mark. The last hex escape ends at
  // "<", which is not a hex digit.
  std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<presetTableStyles>\n";
  for (const TStyle& style : AllStyles()) {
    // One count serves both places, because every element has exactly one dxf, even a blank one.
    const std::string count = std::to_string(style.Elems.size());
    // The style name is used as an XML element name, so it must be a valid one: letters first, no
    // spaces.
    xml += "<" + style.Name + ">\n<dxfs count=\"" + count + "\">";
    for (const TElem& e : style.Elems) xml += DxfXml(e.Fmt);
    // A pivot style is marked as not for tables, a table style as not for pivots.
    xml += "</dxfs>\n<tableStyles count=\"1\"><tableStyle name=\"" + style.Name + "\"" +
           (style.IsPivot ? " table=\"0\"" : " pivot=\"0\"") + " count=\"" + count + "\">";
    // dxfId is the index within this style's own dxfs list and starts again from 0 with each
    // style. Both loops walk Elems in the same order, which keeps the ids matched.
    for (size_t i = 0; i < style.Elems.size(); ++i)
      xml += std::string("<tableStyleElement type=\"") + style.Elems[i].Type + "\" dxfId=\"" + std::to_string(i) +
             "\"/>";
    xml += "</tableStyle></tableStyles>\n</" + style.Name + ">\n";
  }
  return xml + "</presetTableStyles>\n";
}

std::vector<uint8_t> PresetTableStylesResource() {
  const std::string xml = PresetTableStylesXml();
  // compressBound gives the largest size the output can need. compress2 takes size as the buffer's
  // capacity and replaces it with the number of bytes written.
  uLongf size = compressBound(static_cast<uLong>(xml.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(xml.data()), static_cast<uLong>(xml.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("cannot compress the table styles");
  // Cuts off the unused tail; without this the resource would end in leftover zero bytes.
  out.resize(size);
  return out;
}

} // namespace sarvex::templates
