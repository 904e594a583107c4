/*
 * Converts text between two forms: a rich string, one flat text whose font runs are marked by
 * start offsets, and a drawing text made of paragraphs that hold their own runs. FromRichString
 * splits at line feeds, cuts the font runs to each line and turns fonts into drawing properties
 * through GetTextProps. ToRichString joins the paragraphs again and rebuilds offsets and fonts
 * through GetRTFRun. The two font conversions mirror each other in size, baseline and family, so a
 * change to one needs its counterpart in the other.
 */
#include "sarvex/styles/DrawingRichString.h"

#include <algorithm>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/styles/Fills.h"

namespace sarvex {

namespace {

// An empty text gives one empty line, and a final line feed gives an empty last line, so there is
// at least one paragraph and blank lines are kept.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (;;) {
    const size_t lf = text.find(u'\n', start);
    if (lf == std::u16string::npos) break;
    lines.emplace_back(text, start, lf - start);
    start = lf + 1;
  }
  lines.emplace_back(text, start);
  return lines;
}

// The font runs of the text, with a null-font run at 0 in front when needed and a null-font end
// marker at the text's length when the last run starts before the end.
std::vector<TRTFRun> RunBoundaries(const TRichString& text) {
  // Two neighbouring entries then bound each run. A text of 5 characters with one font from 1 on
  // gives entries at 0, 1 and 5, of which those at 0 and 5 have no font.
  std::vector<TRTFRun> runs(text.GetRuns().begin(), text.GetRuns().end());
  if (runs.empty() || runs.front().FirstChar != 0) runs.insert(runs.begin(), TRTFRun::Create(0, TVevFont::Null()));
  if (runs.back().FirstChar < text.Get_Length()) runs.push_back(TRTFRun::Create(text.Get_Length(), TVevFont::Null()));
  return runs;
}

} // namespace

TDrawingRichString::TDrawingRichString(std::u16string text)
    : TDrawingRichString(std::move(text), TDrawingAlignment::Left) {}

TDrawingRichString::TDrawingRichString(std::u16string text, TDrawingAlignment alignment) {
  FParagraphs.push_back(TDrawingTextParagraph::Create(std::move(text), TDrawingParagraphProperties::FromAlign(alignment),
                                                      TDrawingTextProperties::GetEmpty()));
}

TDrawingTextParagraph TDrawingRichString::Paragraph(int32_t index) const {
  if (index < 0 || index >= Get_ParagraphCount()) throw ERangeError(u"Index out of bounds");
  return FParagraphs[static_cast<size_t>(index)];
}

// Joins the paragraphs on first use. An empty cache means not built yet, so an empty text is
// simply joined again on each call.
const std::u16string& TDrawingRichString::Get_Value() const {
  if (FValueCache.empty())
    for (size_t i = 0; i < FParagraphs.size(); ++i) {
      if (i > 0) FValueCache += u'\n';
      FValueCache += FParagraphs[i].Get_Text();
    }
  return FValueCache;
}

bool TDrawingRichString::HasUnknownXml() const {
  return std::any_of(FParagraphs.begin(), FParagraphs.end(),
                     [](const TDrawingTextParagraph& p) { return !p.Get_UnknownXml().empty(); });
}

// Paragraph counts decide first; only equal counts reach the loop, which keeps the index valid in
// both lists.
int32_t TDrawingRichString::CompareTo(const TDrawingRichString& other) const {
  if (int32_t c = CompareToValues(Get_ParagraphCount(), other.Get_ParagraphCount())) return c;
  for (size_t i = 0; i < FParagraphs.size(); ++i)
    if (int32_t c = FParagraphs[i].CompareTo(other.FParagraphs[i])) return c;
  return 0;
}

TDrawingAlignment TDrawingRichString::DrawingHAlignFromAlign(THVevAlignment alignment) {
  switch (alignment) {
  case THVevAlignment::Center:
  case THVevAlignment::CenterAcrossSelection: return TDrawingAlignment::Center;
  case THVevAlignment::Right: return TDrawingAlignment::Right;
  case THVevAlignment::Fill:
  case THVevAlignment::Distributed: return TDrawingAlignment::Distributed;
  case THVevAlignment::Justify: return TDrawingAlignment::Justified;
  default: return TDrawingAlignment::Left;
  }
}

// An empty left-aligned text gives the null value, while an empty text with another alignment
// still gives one paragraph without runs. When the template has a paragraph, its properties take
// the place of those made from alignment.
TDrawingRichString TDrawingRichString::FromRichString(const TRichString& text, TExcelFile* workbook,
                                                      const TDrawingRichString& templ, TDrawingAlignment alignment) {
  const std::u16string& value = text.Value();
  if (value.empty() && alignment == TDrawingAlignment::Left) return Null();

  TDrawingParagraphProperties paraProps = TDrawingParagraphProperties::FromAlign(alignment);
  TDrawingTextProperties endProps = TDrawingTextProperties::GetEmpty();
  TDrawingTextProperties runTemplate = TDrawingTextProperties::GetEmpty();
  if (templ.Get_ParagraphCount() > 0) {
    const TDrawingTextParagraph& first = templ.FParagraphs.front();
    paraProps = first.Get_ParagraphProperties();
    endProps = first.Get_EndParagraphProperties();
    // The template's first run supplies what fonts do not state; a template paragraph without runs
    // falls back on its end-of-paragraph properties.
    if (first.Get_TextRunCount() > 0)
      runTemplate = first.TextRun(0).TextProperties;
    else if (!endProps.Get_IsEmpty())
      runTemplate = endProps;
  }

  const std::vector<TRTFRun> bounds = RunBoundaries(text);
  // The last boundary only closes the run before it, so the cursor stops short of it and cursor +
  // 1 stays in range.
  const auto last = static_cast<int32_t>(bounds.size()) - 1;
  std::vector<TDrawingTextParagraph> paragraphs;
  int32_t paraStart = 0;
  // Lowered by one at every line so that a run crossing the line break is visited again.
  int32_t cursor = 1;
  for (const std::u16string& line : SplitLines(value)) {
    const auto lineLen = static_cast<int32_t>(line.size());
    cursor = std::max(cursor - 1, 0);
    std::vector<TDrawingTextRun> runs;
    while (cursor < last) {
      const TRTFRun& current = bounds[static_cast<size_t>(cursor)];
      const TRTFRun& next = bounds[static_cast<size_t>(cursor) + 1];
      if (current.FirstChar >= paraStart + lineLen) break;
      if (next.FirstChar < paraStart) {
        ++cursor;
        continue;
      }
      // Both offsets are relative to the line, and end is inclusive. Take "ab", a line feed and
      // "cd", with a font from 1 on: line "cd" starts at 3, so boundaries 1 and 5 become max(-2,
      // 0) = 0 and min(1, 1) = 1, and the run covers the whole line.
      const int32_t start = std::max(current.FirstChar - paraStart, 0);
      const int32_t end = std::min(next.FirstChar - paraStart - 1, lineLen - 1);
      // The run has no character on this line, as when the line is blank or the run ends just
      // where the line starts.
      if (start > end) {
        ++cursor;
        continue;
      }
      TDrawingTextProperties props =
          current.Font.HasValue() ? GetTextProps(current.Font, runTemplate, workbook) : runTemplate;
      runs.push_back(TDrawingTextRun::Create(line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1)),
                                             std::move(props)));
      ++cursor;
    }
    paragraphs.push_back(TDrawingTextParagraph::Create(std::move(runs), paraProps, endProps));
    // The extra one steps over the line feed, which SplitLines leaves out.
    paraStart += lineLen + 1;
  }
  return TDrawingRichString(std::move(paragraphs));
}

TRichString TDrawingRichString::ToRichString(TExcelFile* workbook, const IShapeFont* shapeFont) const {
  std::u16string value;
  std::vector<TRTFRun> runs;
  for (size_t i = 0; i < FParagraphs.size(); ++i) {
    if (i > 0) value += u'\n';
    for (const TDrawingTextRun& run : FParagraphs[i].Get_Runs()) {
      // The offset is the length built so far, so the run has to be recorded before its text is
      // appended.
      if (shapeFont || !run.TextProperties.Get_IsEmpty())
        runs.push_back(GetRTFRun(static_cast<int32_t>(value.size()), run.TextProperties, shapeFont, workbook));
      value += run.Text;
    }
  }
  return TRichString(std::move(value), runs);
}

// A first character of -1 tells the caller that there is no font to apply. A first paragraph
// without runs is judged by its end-of-paragraph properties.
TRTFRun TDrawingRichString::FirstRun(TExcelFile* workbook, const IShapeFont* shapeFont) const {
  const TRTFRun none = TRTFRun::Create(-1, TVevFont::Null());
  if (FParagraphs.empty()) return none;
  const TDrawingTextParagraph& first = FParagraphs.front();
  const TDrawingTextProperties props =
      first.Get_TextRunCount() > 0 ? first.TextRun(0).TextProperties : first.Get_EndParagraphProperties();
  if (props.Get_IsEmpty()) return none;
  return GetRTFRun(0, props, shapeFont, workbook);
}

// 8 points (160 twentieths) in opaque black; GetRTFRun starts from it when there is no workbook.
TVevFont TDrawingRichString::DefaultFont() {
  return TVevFont::Create(u"Tahoma", 160, TExcelColor(TUIColor::FromArgb(0xFF000000u)), TVevFontStyles::None,
                          TVevUnderline::None, 0, 0, TFontScheme::None);
}

// Builds the font in layers, later ones overriding earlier ones: default font, the shape's theme
// font, attributes, typefaces, and last the colour of a solid fill. Reordering them changes which
// setting wins.
TRTFRun TDrawingRichString::GetRTFRun(int32_t firstChar, const TDrawingTextProperties& properties,
                                      const IShapeFont* shapeFont, TExcelFile* workbook) {
  TVevFont font = workbook ? workbook->GetDefaultFont() : DefaultFont();
  if (workbook && shapeFont) {
    const TFontScheme scheme = shapeFont->Get_ThemeScheme();
    if (scheme == TFontScheme::Minor || scheme == TFontScheme::Major) {
      if (const auto* themeFont = dynamic_cast<const TThemeFont*>(workbook->GetThemeFont(scheme))) {
        font.Name = themeFont->Latin.TypefaceName(workbook);
        font.Color = shapeFont->Get_ThemeColor().ToColor(workbook);
      }
    }
  }
  const TDrawingTextAttributes& a = properties.Attributes;
  // Drawing sizes count hundredths of a point, fonts twentieths: 1100 becomes 220, which is 11
  // points. A size of zero or less keeps the base size.
  if (a.Size > 0) font.Size20 = static_cast<int32_t>(VevMath::Round(a.Size * 0.2));
  if (a.Bold) font.Style |= TVevFontStyles::Bold;
  if (a.Italic) font.Style |= TVevFontStyles::Italic;
  if (a.Strike != TDrawingTextStrike::NoStrike) font.Style |= TVevFontStyles::StrikeOut;
  switch (a.Underline) {
  case TDrawingUnderlineStyle::None: break;
  case TDrawingUnderlineStyle::Double: font.Underline = TVevUnderline::Double; break;
  default: font.Underline = TVevUnderline::Single; break;
  }
  // Baselines from -0.05 to 0.05 count as normal text.
  if (a.Baseline < -0.05) font.Style |= TVevFontStyles::Subscript;
  if (a.Baseline > 0.05) font.Style |= TVevFontStyles::Superscript;
  // Latin last, so that it wins when set.
  GetTypeFace(workbook, properties.Symbol, font);
  GetTypeFace(workbook, properties.ComplexScript, font);
  GetTypeFace(workbook, properties.EastAsian, font);
  GetTypeFace(workbook, properties.Latin, font);
  // A fill of another kind, or none, keeps the colour set by the layers before.
  if (const auto* solid = dynamic_cast<const TSolidFill*>(properties.Fill.get()))
    font.Color = solid->Get_Color().ToColor(workbook);
  return TRTFRun::Create(firstChar, font);
}

// Name, scheme, family and character set are replaced together so that they describe one typeface;
// a null typeface leaves the font untouched.
void TDrawingRichString::GetTypeFace(TExcelFile* workbook, const Nullable<TThemeTextFont>& typeface, TVevFont& font) {
  if (typeface.GetIsNull()) return;
  const TThemeTextFont& t = typeface.GetValue();
  font.Name = t.TypefaceName(workbook);
  font.Scheme = t.Get_Scheme();
  font.Family = GetFontFamily(t.PitchFamily);
  font.CharSet = static_cast<uint8_t>(static_cast<int32_t>(t.CharSet));
}

// Starts from a copy of the template, then replaces its fill, its Latin typeface and all its
// attributes; the other typefaces stay as the template has them.
TDrawingTextProperties TDrawingRichString::GetTextProps(const TVevFont& font, const TDrawingTextProperties& templ,
                                                        TExcelFile* workbook) {
  TDrawingTextProperties props = templ;
  props.Fill = TSolidFill_Create(TDrawingColor(font.Color.ToColor(workbook)));
  props.Latin = TThemeTextFont::Create(GetFontName(font), u"", GetPitchAndFamily(font),
                                       static_cast<TFontCharSet>(font.CharSet));
  TDrawingTextAttributes a = TDrawingTextAttributes::GetEmpty();
  // Reverses the scaling in GetRTFRun: 220 twentieths become 1100 hundredths.
  a.Size = font.Size20 * 5;
  a.Bold = HasStyles(font.Style, TVevFontStyles::Bold);
  a.Italic = HasStyles(font.Style, TVevFontStyles::Italic);
  a.Strike = HasStyles(font.Style, TVevFontStyles::StrikeOut) ? TDrawingTextStrike::SingleStrike
                                                              : TDrawingTextStrike::NoStrike;
  switch (font.Underline) {
  case TVevUnderline::Single:
  case TVevUnderline::SingleAccounting: a.Underline = TDrawingUnderlineStyle::Single; break;
  case TVevUnderline::Double:
  case TVevUnderline::DoubleAccounting: a.Underline = TDrawingUnderlineStyle::Double; break;
  default: a.Underline = TDrawingUnderlineStyle::None; break;
  }
  // Both values lie outside the band GetRTFRun treats as normal text, so the style survives a
  // round trip. Superscript wins when both are set.
  if (HasStyles(font.Style, TVevFontStyles::Superscript))
    a.Baseline = 0.3;
  else if (HasStyles(font.Style, TVevFontStyles::Subscript))
    a.Baseline = -0.25;
  props.Attributes = a;
  return props;
}

// The two "+" names are DrawingML references to the theme's minor and major Latin fonts, so such
// text follows the theme instead of a fixed typeface.
std::u16string TDrawingRichString::GetFontName(const TVevFont& font) {
  switch (font.Scheme) {
  case TFontScheme::Minor: return u"+mn-lt";
  case TFontScheme::Major: return u"+mj-lt";
  default: return font.Name;
  }
}

// The family goes into the upper four bits with pitch 0: family 2 becomes 0x20. Families outside 1
// to 5 give 0.
TPitchFamily TDrawingRichString::GetPitchAndFamily(const TVevFont& font) {
  return font.Family >= 1 && font.Family <= 5 ? static_cast<TPitchFamily>(font.Family << 4) : TPitchFamily{0};
}

// Takes the two halves apart again: 0x22 is family 2 with pitch 2 and gives 2, while 0x23 gives 0
// because its pitch is above 2.
uint8_t TDrawingRichString::GetFontFamily(TPitchFamily pitchFamily) {
  const auto v = static_cast<int32_t>(pitchFamily);
  const int32_t family = v >> 4, pitch = v & 0x0F;
  return family >= 1 && family <= 5 && pitch <= 2 ? static_cast<uint8_t>(family) : 0;
}

} // namespace sarvex
