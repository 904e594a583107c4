// Text bodies of drawing shapes: body properties, list styles, paragraphs, runs and their
// character properties.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/XmlReader.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

namespace {

// Builds the rich text and text settings of a shape from its text body markup. ReadTxBody walks
// the body, taking settings from ReadBodyPr and paragraphs from ReadP, which in turn collects runs
// from ReadR and character properties from ReadRPr. Words are turned into codes by their position
// in the tables below, with a fallback for a missing or unknown word. The readers share one
// forward-moving stream, so attributes come before children and every element must be consumed
// once. ReadP and the readers under it compare names without prefix and depend on the namespace
// scope that ReadTxBody holds open.
template <size_t N>
int32_t IndexOf(const std::array<std::u16string_view, N>& table, std::u16string_view text, int32_t missing) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == text) return static_cast<int32_t>(i);
  return missing;
}

// The position is stored as the anchor code, so "b" gives 2; reordering the table would change
// stored values.
constexpr std::array<std::u16string_view, 5> VAligns = {u"t", u"ctr", u"b", u"just", u"dist"};
// Positions are cast straight to TDrawingAlignment, so the order here has to match that enum. The
// tables below are tied to their enums in the same way.
constexpr std::array<std::u16string_view, 7> Aligns = {u"l", u"ctr", u"r", u"just", u"justLow", u"dist", u"thaiDist"};
constexpr std::array<std::u16string_view, 5> FontAligns = {u"auto", u"t", u"ctr", u"base", u"b"};
// "sng" is at position 2 and "wavyDbl" at 17.
constexpr std::array<std::u16string_view, 18> Underlines = {
    u"none",     u"words",      u"sng",           u"dbl",     u"heavy",         u"dotted",
    u"dottedHeavy", u"dash",    u"dashHeavy",     u"dashLong", u"dashLongHeavy", u"dotDash",
    u"dotDashHeavy", u"dotDotDash", u"dotDotDashHeavy", u"wavy", u"wavyHeavy",   u"wavyDbl"};
constexpr std::array<std::u16string_view, 3> Strikes = {u"noStrike", u"sngStrike", u"dblStrike"};
constexpr std::array<std::u16string_view, 3> Caps = {u"none", u"small", u"all"};

// The cell alignment code of a paragraph alignment: left, centre, right, justified, distributed.
int32_t GetHAlign(TDrawingAlignment align) {
  // Low justification shares code 5 with plain justification. Alignments not named here, Thai
  // distribution among them, fall back to left.
  switch (align) {
  case TDrawingAlignment::Center: return 2;
  case TDrawingAlignment::Right: return 3;
  case TDrawingAlignment::Justified:
  case TDrawingAlignment::JustLow: return 5;
  case TDrawingAlignment::Distributed: return 7;
  default: return 1;
  }
}

// Whether a "bodyPr" element asks the shape to grow with its text.
bool GetAutofit(const std::u16string& xml) {
  // Parses the saved text again with a reader of its own, so the main stream does not move. The
  // local name is compared, so the prefix used in the text does not matter.
  morvaine::runtime::TStringStream stream(xml);
  TXmlReader reader(stream);
  while (reader.Read())
    if (!reader.IsEndElement() && reader.LocalName() == u"spAutoFit") return true;
  return false;
}

} // namespace

void TXlsxDrawingLoader::ReadTxBody(TObjectProperties& props) {
  std::vector<TDrawingTextParagraph> paragraphs;
  std::u16string raw;
  if (EnterChildren(raw)) {
    // Has to outlive the whole loop, because the paragraph and run readers set no scope
    // themselves.
    const TDefaultNamespaceScope scope(FDataStream, FDataStream.Namespaces().DrawingMLNamespace);
    while (!FDataStream.AtEndElement(raw)) {
      const std::u16string name = FDataStream.RecordName();
      if (name == u"bodyPr") ReadBodyPr(props);
      else if (name == u"lstStyle") props.LstStyleXml = GetXml();
      else if (name == u"p") paragraphs.push_back(ReadP());
      else FDataStream.FinishTag();
    }
  }
  // Runs after the loop so that the first paragraph overrides the horizontal alignment that
  // ReadBodyPr set. With "anchorCtr" on, the body gives 2; a first paragraph aligned "r" then
  // makes it 3. Without paragraphs the body's value stays.
  if (!paragraphs.empty()) {
    TObjectTextProperties text = props.Get_TextProperties();
    text.HAlignment = GetHAlign(paragraphs.front().Get_ParagraphProperties().Algn);
    props.Set_TextProperties(text);
  }
  // The paragraphs are moved away here, so the first one must have been looked at before. A body
  // with no paragraphs still replaces the text, with an empty one.
  props.Text = TDrawingRichString(std::move(paragraphs));
}

void TXlsxDrawingLoader::ReadBodyPr(TObjectProperties& props) {
  auto body = std::make_unique<TBodyPr>();
  // A missing inset takes the standard value in EMU, 914400 to the inch: 91440 is 0.1 inch and
  // 45720 is 0.05 inch. The 64-bit result is clamped to the 32-bit range of the fields instead of
  // wrapping.
  const auto inset = [this](std::u16string_view name, int64_t standard) {
    const int64_t emu = FDataStream.GetAttributeAsDrawingCoord(name, TDrawingCoordinate::Create(standard)).Emu;
    return static_cast<int32_t>(emu < INT32_MIN ? INT32_MIN : emu > INT32_MAX ? INT32_MAX : emu);
  };
  body->LIns = inset(u"lIns", 91440);
  body->TIns = inset(u"tIns", 45720);
  body->RIns = inset(u"rIns", 91440);
  body->BIns = inset(u"bIns", 45720);
  // A missing or unknown anchor gives 0, the top.
  body->Anchor = IndexOf(VAligns, FDataStream.GetAttribute(u"anchor"), 0);
  body->AnchorCtr = FDataStream.GetAttributeAsBool(u"anchorCtr", false);
  body->Upright = FDataStream.GetAttributeAsBool(u"upright", false);
  // Text wraps unless the attribute says "none"; a missing attribute means wrapping.
  body->WrapText = FDataStream.GetAttribute(u"wrap") != u"none";
  // Consumes the element, so every attribute must be read above this line. The autofit choice is a
  // child element and is therefore looked up in the saved text afterwards.
  body->Xml = GetXml();
  body->AutoFit = GetAutofit(body->Xml) ? 1 : 0;
  TObjectTextProperties text = props.Get_TextProperties();
  text.VAlignment = body->Anchor;
  // Provisional: 2 is centre and 1 is left, until ReadTxBody applies the first paragraph's
  // alignment.
  text.HAlignment = body->AnchorCtr ? 2 : 1;
  props.Set_TextProperties(text);
  props.BodyPr = std::move(body);
}

TDrawingTextParagraph TXlsxDrawingLoader::ReadP() {
  // Starts from empty properties, so a paragraph without "pPr" or "endParaRPr" still has a
  // complete set.
  TDrawingParagraphProperties paragraph = TDrawingParagraphProperties::GetEmpty();
  TDrawingTextProperties end = TDrawingTextProperties::GetEmpty();
  std::vector<TDrawingTextRun> runs;
  std::u16string unknown;
  std::u16string raw;
  if (EnterChildren(raw)) {
    while (!FDataStream.AtEndElement(raw)) {
      const std::u16string name = FDataStream.RecordName();
      if (name == u"pPr") {
        paragraph = ReadPPr();
      } else if (name == u"r") {
        runs.push_back(ReadR(u""));
      } else if (name == u"br") {
        // A break has no "t" child, so the newline passed in survives as the text of the run,
        // together with the break's own character properties.
        runs.push_back(ReadR(u"\n"));
      } else if (name == u"fld") {
        // A field stays as a run of the text it shows: a cell's text, a date, a page number.
        runs.push_back(ReadR(u""));
      } else if (name == u"endParaRPr") {
        end = ReadRPr();
      } else {
        unknown = GetXml();
      }
    }
  }
  return TDrawingTextParagraph::Create(std::move(runs), paragraph, end, std::move(unknown));
}

TDrawingParagraphProperties TXlsxDrawingLoader::ReadPPr() {
  TDrawingParagraphProperties p = TDrawingParagraphProperties::GetEmpty();
  // Each attribute is read with the current, empty-set value as its default, so a missing one
  // leaves the field as it was.
  p.Indent = FDataStream.GetAttributeAsDrawingCoord(u"indent", p.Indent);
  // An alignment word not in the table keeps the default too: "r" gives 2, an unknown word gives
  // the value already in Algn.
  p.Algn = static_cast<TDrawingAlignment>(IndexOf(Aligns, FDataStream.GetAttribute(u"algn"), static_cast<int32_t>(p.Algn)));
  p.DefTabSz = FDataStream.GetAttributeAsDrawingCoord(u"defTabSz", p.DefTabSz);
  p.Rtl = FDataStream.GetAttributeAsBool(u"rtl", p.Rtl);
  p.EaLnBrk = FDataStream.GetAttributeAsBool(u"eaLnBrk", p.EaLnBrk);
  p.FontAlgn = static_cast<TDrawingFontAlign>(
      IndexOf(FontAligns, FDataStream.GetAttribute(u"fontAlgn"), static_cast<int32_t>(p.FontAlgn)));
  p.LatinLnBrk = FDataStream.GetAttributeAsBool(u"latinLnBrk", p.LatinLnBrk);
  p.HangingPunct = FDataStream.GetAttributeAsBool(u"hangingPunct", p.HangingPunct);
  p.Lvl = FDataStream.GetAttributeAsInt(u"lvl", p.Lvl);
  p.MarR = FDataStream.GetAttributeAsInt(u"marR", p.MarR);
  p.MarL = FDataStream.GetAttributeAsInt(u"marL", p.MarL);
  // Line spacing, bullets and tab stops are not kept.
  FDataStream.FinishTag();
  return p;
}

// The argument is the text used when no "t" child is found. A "t" child replaces it, even with an
// empty string.
TDrawingTextRun TXlsxDrawingLoader::ReadR(std::u16string text) {
  TDrawingTextProperties properties = TDrawingTextProperties::GetEmpty();
  std::u16string raw;
  if (EnterChildren(raw)) {
    while (!FDataStream.AtEndElement(raw)) {
      const std::u16string name = FDataStream.RecordName();
      if (name == u"rPr") properties = ReadRPr();
      else if (name == u"t") text = FDataStream.ReadValueAsString();
      else FDataStream.FinishTag();
    }
  }
  return TDrawingTextRun::Create(std::move(text), std::move(properties));
}

TDrawingTextProperties TXlsxDrawingLoader::ReadRPr() {
  TDrawingTextProperties p = TDrawingTextProperties::GetEmpty();
  // A reference into p, so the assignments below fill the object that is returned.
  TDrawingTextAttributes& a = p.Attributes;
  // The size stays in hundredths of a point as in the file: 1800 is 18 points.
  a.Size = FDataStream.GetAttributeAsInt(u"sz", a.Size);
  a.Bold = FDataStream.GetAttributeAsBool(u"b", a.Bold);
  a.Italic = FDataStream.GetAttributeAsBool(u"i", a.Italic);
  a.Underline = static_cast<TDrawingUnderlineStyle>(
      IndexOf(Underlines, FDataStream.GetAttribute(u"u"), static_cast<int32_t>(a.Underline)));
  a.Strike = static_cast<TDrawingTextStrike>(
      IndexOf(Strikes, FDataStream.GetAttribute(u"strike"), static_cast<int32_t>(a.Strike)));
  a.Kern = FDataStream.GetAttributeAsInt(u"kern", a.Kern);
  a.Capitalization = static_cast<TDrawingTextCapitalization>(
      IndexOf(Caps, FDataStream.GetAttribute(u"cap"), static_cast<int32_t>(a.Capitalization)));
  a.Spacing = FDataStream.GetAttributeAsDrawingCoord(u"spc", a.Spacing);
  a.NormalizeH = FDataStream.GetAttributeAsBool(u"normalizeH", a.NormalizeH);
  // No default can be passed to this call, so the test keeps the empty set's value when the
  // attribute is absent. The string attributes below are guarded for the same reason.
  if (FDataStream.HasAttribute(u"baseline")) a.Baseline = FDataStream.GetAttributeAsPercent(u"baseline");
  a.NoProof = FDataStream.GetAttributeAsBool(u"noProof", a.NoProof);
  a.Dirty = FDataStream.GetAttributeAsBool(u"dirty", a.Dirty);
  a.Err = FDataStream.GetAttributeAsBool(u"err", a.Err);
  a.SmtClean = FDataStream.GetAttributeAsBool(u"smtClean", a.SmtClean);
  a.SmtId = FDataStream.GetAttributeAsInt(u"smtId", a.SmtId);
  if (FDataStream.HasAttribute(u"bmk")) a.Bookmark = FDataStream.GetAttribute(u"bmk");
  if (FDataStream.HasAttribute(u"altLang")) a.AltLang = FDataStream.GetAttribute(u"altLang");
  if (FDataStream.HasAttribute(u"lang")) a.Lang = FDataStream.GetAttribute(u"lang");
  a.Kumimoji = FDataStream.GetAttributeAsBool(u"kumimoji", a.Kumimoji);
  std::u16string raw;
  // Properties without child elements are complete at this point.
  if (!EnterChildren(raw)) return p;
  while (!FDataStream.AtEndElement(raw)) {
    IFillStylePtr fill;
    // The fill element has been consumed when this returns true, so the name tests below must not
    // run for it.
    if (ReadEG_Fill(fill)) {
      p.Fill = fill;
      continue;
    }
    const std::u16string name = FDataStream.RecordName();
    // Every branch of this chain consumes its element. The underline's line and fill are kept as
    // XML, so the two element names that share a field can still be told apart.
    if (name == u"ln") p.Line = ReadLineStyle();
    else if (name == u"effectLst" || name == u"effectDag") p.Effects = TEffectProperties::Create(GetXml());
    else if (name == u"highlight") p.Highlight = GetDrawingColor();
    else if (name == u"uLn" || name == u"uLnTx") p.UnderlineFormat.LineXml = GetXml();
    else if (name == u"uFill" || name == u"uFillTx") p.UnderlineFormat.FillXml = GetXml();
    else if (name == u"latin") p.Latin = ReadThemeTextFont();
    else if (name == u"ea") p.EastAsian = ReadThemeTextFont();
    else if (name == u"cs") p.ComplexScript = ReadThemeTextFont();
    else if (name == u"sym") p.Symbol = ReadThemeTextFont();
    else if (name == u"hlinkClick") p.HyperlinkClick = ReadHlink();
    else if (name == u"hlinkMouseOver") p.HyperlinkMouseOver = ReadHlink();
    else if (name == u"rtl") {
      // Read before FinishTag moves on; a missing value counts as false.
      p.Rtl = FDataStream.GetAttributeAsBool(u"val", false);
      FDataStream.FinishTag();
    } else {
      FDataStream.FinishTag();
    }
  }
  return p;
}

} // namespace sarvex
