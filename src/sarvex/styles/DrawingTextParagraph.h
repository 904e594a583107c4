#pragma once
// The text of a DrawingML shape, text box or comment: character attributes and properties of a
// run, runs and line breaks, paragraph properties and paragraphs. Plain values copied on
// assignment.
#include <cstdint>
#include <string>
#include <vector>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/Nullable.h"
#include "sarvex/styles/DrawingCoordinate.h"
#include "sarvex/styles/HyperLink.h"
#include "sarvex/styles/LineStyle.h"
#include "sarvex/styles/ThemeFont.h"

namespace sarvex {

enum class TDrawingUnderlineStyle : int32_t {
  None = 0, Words = 1, Single = 2, Double = 3, Heavy = 4, Dotted = 5, DottedHeavy = 6, Dash = 7, DashHeavy = 8,
  DashLong = 9, DashLongHeavy = 10, DotDash = 11, DotDashHeavy = 12, DotDotDash = 13, DotDotDashHeavy = 14,
  Wavy = 15, WavyHeavy = 16, WavyDouble = 17
};
enum class TDrawingTextStrike : int32_t { NoStrike = 0, SingleStrike = 1, DoubleStrike = 2 };
enum class TDrawingTextCapitalization : int32_t { None = 0, Small = 1, All = 2 };
enum class TDrawingAlignment : int32_t {
  Left = 0, Center = 1, Right = 2, Justified = 3, JustLow = 4, Distributed = 5, ThaiDistributed = 6
};
enum class TDrawingFontAlign : int32_t { Automatic = 0, Top = 1, Center = 2, Baseline = 3, Bottom = 4 };

// The attributes of a run's `rPr`; the empty value of each is what the writer leaves out.
struct TDrawingTextAttributes {
  bool Kumimoji = false;
  std::u16string Lang;
  std::u16string AltLang;
  // Hundredths of a point; 0 is not set.
  int32_t Size = 0;
  bool Bold = false;
  bool Italic = false;
  TDrawingUnderlineStyle Underline = TDrawingUnderlineStyle::None;
  TDrawingTextStrike Strike = TDrawingTextStrike::NoStrike;
  int32_t Kern = 0;
  TDrawingTextCapitalization Capitalization = TDrawingTextCapitalization::None;
  TDrawingCoordinate Spacing;
  bool NormalizeH = false;
  // A fraction: 0.3 is 30 % above the baseline.
  double Baseline = 0;
  bool NoProof = false;
  bool Dirty = false;
  bool Err = false;
  bool SmtClean = false;
  int32_t SmtId = 0;
  std::u16string Bookmark;

  static TDrawingTextAttributes GetEmpty() { return {}; }
  static TDrawingTextAttributes Create(bool kumimoji, std::u16string lang, std::u16string altLang, int32_t size,
                                       bool bold, bool italic, TDrawingUnderlineStyle underline,
                                       TDrawingTextStrike strike, int32_t kern,
                                       TDrawingTextCapitalization capitalization, TDrawingCoordinate spacing,
                                       bool normalizeH, double baseline, bool noProof, bool dirty, bool err,
                                       bool smtClean, int32_t smtId, std::u16string bookmark);
  int32_t CompareTo(const TDrawingTextAttributes& other) const;
  bool Equals(const TDrawingTextAttributes& other) const { return CompareTo(other) == 0; }
  friend bool operator==(const TDrawingTextAttributes& a, const TDrawingTextAttributes& b) { return a.Equals(b); }
};

// The underline line and fill of a run, kept as their XML.
struct TDrawingUnderline {
  std::u16string LineXml;
  std::u16string FillXml;

  static TDrawingUnderline Create(std::u16string lineXml, std::u16string fillXml) {
    return {std::move(lineXml), std::move(fillXml)};
  }
  bool IsNull() const { return LineXml.empty() && FillXml.empty(); }
  bool HasValue() const { return !IsNull(); }
  friend bool operator==(const TDrawingUnderline&, const TDrawingUnderline&) = default;
};

// The character properties of a run or of a paragraph end.
struct TDrawingTextProperties {
  // A solid fill carries the text colour.
  IFillStylePtr Fill;
  ILineStylePtr Line;
  TEffectProperties Effects;
  Nullable<TDrawingColor> Highlight;
  TDrawingUnderline UnderlineFormat;
  Nullable<TThemeTextFont> Latin;
  Nullable<TThemeTextFont> EastAsian;
  Nullable<TThemeTextFont> ComplexScript;
  Nullable<TThemeTextFont> Symbol;
  TDrawingHyperlink HyperlinkClick;
  TDrawingHyperlink HyperlinkMouseOver;
  bool Rtl = false;
  TDrawingTextAttributes Attributes;

  static TDrawingTextProperties GetEmpty() { return {}; }
  static TDrawingTextProperties Create(IFillStylePtr fill, ILineStylePtr line, TEffectProperties effects,
                                       Nullable<TDrawingColor> highlight, TDrawingUnderline underlineFormat,
                                       Nullable<TThemeTextFont> latin, Nullable<TThemeTextFont> eastAsian,
                                       Nullable<TThemeTextFont> complexScript, Nullable<TThemeTextFont> symbol,
                                       TDrawingHyperlink hyperlinkClick, TDrawingHyperlink hyperlinkMouseOver,
                                       bool rtl, TDrawingTextAttributes attributes);
  bool Get_IsEmpty() const;
  // Every field in order; absent values first.
  int32_t CompareTo(const TDrawingTextProperties& other) const;
};

struct TDrawingTextRun {
  std::u16string Text;
  TDrawingTextProperties TextProperties;

  static TDrawingTextRun Create(std::u16string text, TDrawingTextProperties properties) {
    return {std::move(text), std::move(properties)};
  }
  // A run of exactly one line feed stands for a line break.
  bool Get_IsBreak() const { return Text == u"\n"; }
  // Empty text first, then the texts in the current culture's order, then the properties.
  int32_t CompareTo(const TDrawingTextRun& other) const;
};

// The attributes of a paragraph's `pPr`.
struct TDrawingParagraphProperties {
  int32_t MarL = 347663;
  int32_t MarR = 0;
  int32_t Lvl = 0;
  TDrawingCoordinate Indent{-342900};
  TDrawingAlignment Algn = TDrawingAlignment::Left;
  TDrawingCoordinate DefTabSz{0};
  bool Rtl = false;
  bool EaLnBrk = true;
  TDrawingFontAlign FontAlgn = TDrawingFontAlign::Baseline;
  bool LatinLnBrk = true;
  bool HangingPunct = false;

  static TDrawingParagraphProperties GetEmpty() { return {}; }
  static TDrawingParagraphProperties Create(int32_t marL, int32_t marR, int32_t lvl, TDrawingCoordinate indent,
                                            TDrawingAlignment algn, TDrawingCoordinate defTabSz, bool rtl,
                                            bool eaLnBrk, TDrawingFontAlign fontAlgn, bool latinLnBrk,
                                            bool hangingPunct) {
    return {marL, marR, lvl, indent, algn, defTabSz, rtl, eaLnBrk, fontAlgn, latinLnBrk, hangingPunct};
  }
  static TDrawingParagraphProperties FromAlign(TDrawingAlignment algn) {
    TDrawingParagraphProperties p;
    p.Algn = algn;
    return p;
  }
  int32_t CompareTo(const TDrawingParagraphProperties& other) const;
  friend bool operator==(const TDrawingParagraphProperties& a, const TDrawingParagraphProperties& b) {
    return a.CompareTo(b) == 0;
  }
};

class TDrawingTextParagraph {
public:
  TDrawingTextParagraph() = default;
  static TDrawingTextParagraph Create(std::vector<TDrawingTextRun> runs, const TDrawingParagraphProperties& props,
                                      const TDrawingTextProperties& endProps, std::u16string unknownXml = u"");
  // One run holding the whole text with empty properties.
  static TDrawingTextParagraph Create(std::u16string text, const TDrawingParagraphProperties& props,
                                      const TDrawingTextProperties& endProps);

  int32_t Get_TextRunCount() const { return static_cast<int32_t>(FRuns.size()); }
  // Raises ERangeError outside the runs.
  TDrawingTextRun TextRun(int32_t index) const;
  std::vector<TDrawingTextRun> Get_Runs() const { return FRuns; }
  const TDrawingParagraphProperties& Get_ParagraphProperties() const { return FParagraphProperties; }
  const TDrawingTextProperties& Get_EndParagraphProperties() const { return FEndParagraphProperties; }
  // Paragraph content the reader did not interpret, written back as it was.
  const std::u16string& Get_UnknownXml() const { return FUnknownXml; }
  // The run texts joined (a line break gives its line feed); remembered once computed.
  const std::u16string& Get_Text() const;

  // Unknown XML decides alone when a paragraph has it; otherwise runs, then properties.
  int32_t CompareTo(const TDrawingTextParagraph& other) const;

private:
  std::vector<TDrawingTextRun> FRuns;
  TDrawingParagraphProperties FParagraphProperties;
  TDrawingTextProperties FEndParagraphProperties;
  std::u16string FUnknownXml;
  mutable std::u16string FTextCache;
};

} // namespace sarvex
