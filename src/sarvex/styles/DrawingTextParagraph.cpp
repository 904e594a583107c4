/*
 * Builds and orders the values behind a shape's text: a paragraph holds runs, a run holds text and
 * character properties, and those hold attributes. Comparison follows the same path downwards, and
 * the first nonzero answer is returned at once, so the order of the tests is the sort order.
 * Absent values sort before present ones and false before true. Equality of attributes and of
 * paragraph properties, and the test for empty properties, rest on these comparisons, so a field
 * left out of one would be ignored there too. A paragraph is filled once at creation and joins its
 * text on first request.
 */
#include "sarvex/styles/DrawingTextParagraph.h"

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/StringFunctions.h"
#include "sarvex/core/VevMath.h"

namespace sarvex {

namespace {

// Reduces a comparison result to -1, 0 or 1, because std::u16string::compare promises only the
// sign: -7 becomes -1.
int32_t Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }
int32_t CompareBool(bool a, bool b) { return a == b ? 0 : (a ? 1 : -1); }
// Orders by the declared numbers, so renumbering an enum would change the sort order; Single (2)
// comes before Double (3).
template <class E>
int32_t CompareEnum(E a, E b) {
  return CompareToValues(static_cast<int32_t>(a), static_cast<int32_t>(b));
}

// Culture-sensitive order under the current format settings.
int32_t CompareCulture(const std::u16string& a, const std::u16string& b) { return Sign(String_Compare(a, b, 3)); }

// Two null pointers are equal and null sorts before an object. With both present the left object's
// own comparison decides, which for fills and lines looks at the content, not at the address.
template <class Ptr>
int32_t CompareRef(const Ptr& a, const Ptr& b) {
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  return a->CompareTo(b.get());
}

// The comparer is called only when both values are present, so it needs no handling of null.
template <class T, class Cmp>
int32_t CompareNullable(const Nullable<T>& a, const Nullable<T>& b, Cmp cmp) {
  if (a.GetIsNull()) return b.GetIsNull() ? 0 : -1;
  if (b.GetIsNull()) return 1;
  return cmp(a.GetValue(), b.GetValue());
}

int32_t CompareTextFont(const Nullable<TThemeTextFont>& a, const Nullable<TThemeTextFont>& b) {
  return CompareNullable(a, b, [](const TThemeTextFont& x, const TThemeTextFont& y) { return x.CompareTo(y); });
}

} // namespace

// The braces fill the fields by position, so this list must keep the order of the declaration.
// Neighbours of one type, such as bold and italic or the four flags after the baseline, would swap
// without a compile error.
TDrawingTextAttributes TDrawingTextAttributes::Create(bool kumimoji, std::u16string lang, std::u16string altLang,
                                                      int32_t size, bool bold, bool italic,
                                                      TDrawingUnderlineStyle underline, TDrawingTextStrike strike,
                                                      int32_t kern, TDrawingTextCapitalization capitalization,
                                                      TDrawingCoordinate spacing, bool normalizeH, double baseline,
                                                      bool noProof, bool dirty, bool err, bool smtClean,
                                                      int32_t smtId, std::u16string bookmark) {
  return {kumimoji, std::move(lang), std::move(altLang), size,     bold,     italic, underline,
          strike,   kern,            capitalization,     spacing, normalizeH, baseline, noProof,
          dirty,    err,             smtClean,           smtId,   std::move(bookmark)};
}

// Covers all the attributes, since operator== and Get_IsEmpty depend on it. The language tags and
// the bookmark compare by character code, independent of the culture settings that run texts use.
int32_t TDrawingTextAttributes::CompareTo(const TDrawingTextAttributes& o) const {
  if (int32_t c = CompareBool(Kumimoji, o.Kumimoji)) return c;
  if (int32_t c = Sign(Lang.compare(o.Lang))) return c;
  if (int32_t c = Sign(AltLang.compare(o.AltLang))) return c;
  if (int32_t c = CompareToValues(Size, o.Size)) return c;
  if (int32_t c = CompareBool(Bold, o.Bold)) return c;
  if (int32_t c = CompareBool(Italic, o.Italic)) return c;
  if (int32_t c = CompareEnum(Underline, o.Underline)) return c;
  if (int32_t c = CompareEnum(Strike, o.Strike)) return c;
  if (int32_t c = CompareToValues(Kern, o.Kern)) return c;
  if (int32_t c = CompareEnum(Capitalization, o.Capitalization)) return c;
  if (int32_t c = Spacing.CompareTo(o.Spacing)) return c;
  if (int32_t c = CompareBool(NormalizeH, o.NormalizeH)) return c;
  // The fractions are compared exactly, without tolerance: 0.25 sorts before 0.3, and any
  // difference, however small, counts.
  if (int32_t c = Baseline < o.Baseline ? -1 : (Baseline > o.Baseline ? 1 : 0)) return c;
  if (int32_t c = CompareBool(NoProof, o.NoProof)) return c;
  if (int32_t c = CompareBool(Dirty, o.Dirty)) return c;
  if (int32_t c = CompareBool(Err, o.Err)) return c;
  if (int32_t c = CompareBool(SmtClean, o.SmtClean)) return c;
  if (int32_t c = CompareToValues(SmtId, o.SmtId)) return c;
  return Sign(Bookmark.compare(o.Bookmark));
}

// Filled by position like the attributes. The four theme fonts share one type, as do the two
// hyperlinks, so their order here must match the declaration.
TDrawingTextProperties TDrawingTextProperties::Create(IFillStylePtr fill, ILineStylePtr line, TEffectProperties effects,
                                                      Nullable<TDrawingColor> highlight,
                                                      TDrawingUnderline underlineFormat, Nullable<TThemeTextFont> latin,
                                                      Nullable<TThemeTextFont> eastAsian,
                                                      Nullable<TThemeTextFont> complexScript,
                                                      Nullable<TThemeTextFont> symbol, TDrawingHyperlink hyperlinkClick,
                                                      TDrawingHyperlink hyperlinkMouseOver, bool rtl,
                                                      TDrawingTextAttributes attributes) {
  return {std::move(fill),      std::move(line),           std::move(effects),      std::move(highlight),
          std::move(underlineFormat), std::move(latin),    std::move(eastAsian),    std::move(complexScript),
          std::move(symbol),    std::move(hyperlinkClick), std::move(hyperlinkMouseOver), rtl,
          std::move(attributes)};
}

// Empty means that no property is set at all. Any fill object counts as set, even one of kind
// NoFill, and so does a single attribute that differs from its default, such as a Size of 800.
bool TDrawingTextProperties::Get_IsEmpty() const {
  return !Fill && !Line && Effects.IsNull() && Highlight.GetIsNull() && UnderlineFormat.IsNull() &&
         Latin.GetIsNull() && EastAsian.GetIsNull() && ComplexScript.GetIsNull() && Symbol.GetIsNull() &&
         HyperlinkClick.IsNull() && HyperlinkMouseOver.IsNull() && !Rtl && Attributes == TDrawingTextAttributes::GetEmpty();
}

int32_t TDrawingTextProperties::CompareTo(const TDrawingTextProperties& o) const {
  if (int32_t c = CompareRef(Fill, o.Fill)) return c;
  if (int32_t c = CompareRef(Line, o.Line)) return c;
  if (int32_t c = Effects.CompareTo(o.Effects)) return c;
  if (int32_t c = CompareNullable(Highlight, o.Highlight,
                                  [](const TDrawingColor& x, const TDrawingColor& y) { return x.CompareTo(y); }))
    return c;
  // The underline is compared as raw XML, so two spellings of the same line or fill count as
  // different.
  if (int32_t c = Sign(UnderlineFormat.LineXml.compare(o.UnderlineFormat.LineXml))) return c;
  if (int32_t c = Sign(UnderlineFormat.FillXml.compare(o.UnderlineFormat.FillXml))) return c;
  if (int32_t c = CompareTextFont(Latin, o.Latin)) return c;
  if (int32_t c = CompareTextFont(EastAsian, o.EastAsian)) return c;
  if (int32_t c = CompareTextFont(ComplexScript, o.ComplexScript)) return c;
  if (int32_t c = CompareTextFont(Symbol, o.Symbol)) return c;
  if (int32_t c = HyperlinkClick.CompareTo(o.HyperlinkClick)) return c;
  if (int32_t c = HyperlinkMouseOver.CompareTo(o.HyperlinkMouseOver)) return c;
  if (int32_t c = CompareBool(Rtl, o.Rtl)) return c;
  return Attributes.CompareTo(o.Attributes);
}

// When both texts are empty the culture comparison is skipped and the properties decide. They also
// decide between texts that the culture's order ranks as equal.
int32_t TDrawingTextRun::CompareTo(const TDrawingTextRun& other) const {
  if (Text.empty() != other.Text.empty()) return Text.empty() ? -1 : 1;
  if (!Text.empty())
    if (int32_t c = CompareCulture(Text, other.Text)) return c;
  return TextProperties.CompareTo(other.TextProperties);
}

// Backs operator== as well, so a new paragraph property has to be added here to take part in
// equality.
int32_t TDrawingParagraphProperties::CompareTo(const TDrawingParagraphProperties& o) const {
  if (int32_t c = CompareToValues(MarL, o.MarL)) return c;
  if (int32_t c = CompareToValues(MarR, o.MarR)) return c;
  if (int32_t c = CompareToValues(Lvl, o.Lvl)) return c;
  if (int32_t c = Indent.CompareTo(o.Indent)) return c;
  if (int32_t c = CompareEnum(Algn, o.Algn)) return c;
  if (int32_t c = DefTabSz.CompareTo(o.DefTabSz)) return c;
  if (int32_t c = CompareBool(Rtl, o.Rtl)) return c;
  if (int32_t c = CompareBool(EaLnBrk, o.EaLnBrk)) return c;
  if (int32_t c = CompareEnum(FontAlgn, o.FontAlgn)) return c;
  if (int32_t c = CompareBool(LatinLnBrk, o.LatinLnBrk)) return c;
  return CompareBool(HangingPunct, o.HangingPunct);
}

// The text cache stays empty here and is filled by the first Get_Text.
TDrawingTextParagraph TDrawingTextParagraph::Create(std::vector<TDrawingTextRun> runs,
                                                    const TDrawingParagraphProperties& props,
                                                    const TDrawingTextProperties& endProps, std::u16string unknownXml) {
  TDrawingTextParagraph p;
  p.FRuns = std::move(runs);
  p.FParagraphProperties = props;
  p.FEndParagraphProperties = endProps;
  p.FUnknownXml = std::move(unknownXml);
  return p;
}

// The text is not split at line feeds, and an empty text still gives one run, so the run count is
// 1 either way.
TDrawingTextParagraph TDrawingTextParagraph::Create(std::u16string text, const TDrawingParagraphProperties& props,
                                                    const TDrawingTextProperties& endProps) {
  std::vector<TDrawingTextRun> runs;
  runs.push_back(TDrawingTextRun::Create(std::move(text), TDrawingTextProperties::GetEmpty()));
  return Create(std::move(runs), props, endProps);
}

TDrawingTextRun TDrawingTextParagraph::TextRun(int32_t index) const {
  // The negative test must come before the cast to size_t, which would turn -1 into a huge index.
  // A paragraph without runs refuses every index.
  if (index < 0 || index >= Get_TextRunCount()) throw ERangeError(u"Index out of bounds");
  return FRuns[static_cast<size_t>(index)];
}

// Runs "Ab", line feed and "c" give "Ab", a line feed and "c". An empty cache means not yet
// computed, so a paragraph without text repeats the cheap join on each call. The runs change only
// at creation or by assigning a whole paragraph, which brings its cache along, so the cache stays
// in step. The reference points into this paragraph and must not outlive it.
const std::u16string& TDrawingTextParagraph::Get_Text() const {
  if (FTextCache.empty())
    for (const auto& run : FRuns) FTextCache += run.Text;
  return FTextCache;
}

// A paragraph with unknown XML sorts after one without. When both have it, runs and properties are
// not looked at.
int32_t TDrawingTextParagraph::CompareTo(const TDrawingTextParagraph& other) const {
  const bool hasXml = !FUnknownXml.empty(), otherHasXml = !other.FUnknownXml.empty();
  if (hasXml != otherHasXml) return hasXml ? 1 : -1;
  if (hasXml) return CompareCulture(FUnknownXml, other.FUnknownXml);
  // Fewer runs sort first, whatever their text: one run "z" comes before two runs "a" and "b".
  // Equal counts also keep the index into the other paragraph's runs valid in the loop below.
  if (int32_t c = CompareToValues(Get_TextRunCount(), other.Get_TextRunCount())) return c;
  for (size_t i = 0; i < FRuns.size(); ++i)
    if (int32_t c = FRuns[i].CompareTo(other.FRuns[i])) return c;
  if (int32_t c = FParagraphProperties.CompareTo(other.FParagraphProperties)) return c;
  return FEndParagraphProperties.CompareTo(other.FEndParagraphProperties);
}

} // namespace sarvex
