// The text body of a drawing shape: the DrawingML text kept with the shape, or the text of its
// XLS text object, with body properties from the shape's text options.
#include "sarvex/core/Guid.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/Txo.h"
#include "sarvex/drawingml/XlsxDrawingWriter.h"

namespace sarvex {

namespace {
// WriteRpr casts the underline style to an integer and indexes this table, so the entries must
// stay in the numeric order of TDrawingUnderlineStyle. A style inserted in the enum without a
// matching entry here would shift the names after it.
constexpr std::u16string_view UnderlineNames[] = {
    u"none",      u"words",    u"sng",          u"dbl",           u"heavy",   u"dotted",       u"dottedHeavy",
    u"dash",      u"dashHeavy", u"dashLong",    u"dashLongHeavy", u"dotDash", u"dotDashHeavy", u"dotDotDash",
    u"dotDotDashHeavy", u"wavy", u"wavyHeavy",  u"wavyDbl"};
// Indexed by the integer value of a paragraph's Algn in WritePpr, so the order is tied to
// TDrawingAlignment in the same way.
constexpr std::u16string_view AlignNames[] = {u"l", u"ctr", u"r", u"just", u"justLow", u"dist", u"thaiDist"};
constexpr std::u16string_view FontAlignNames[] = {u"auto", u"t", u"ctr", u"base", u"b"};

// Looks a name up with both bounds checked, the size N being deduced from the table so that the
// check follows it when entries are added. AlignNames has 7 entries: 6 gives "thaiDist", while 7
// or -1 gives an empty view instead of reading outside the array.
template <size_t N>
std::u16string_view NameOf(const std::u16string_view (&names)[N], int32_t value) {
  return value >= 0 && value < static_cast<int32_t>(N) ? names[value] : std::u16string_view();
}
} // namespace

// Maps the text object's own alignment codes to the model's enum. A code with no case of its own,
// 1 included, ends as Left, so an unexpected value in the record cannot make the save fail.
TDrawingAlignment TXlsxDrawingWriter::TxoHAlign(const TTXO& txo) {
  switch (txo.GetHAlignCode()) {
  case 2: return TDrawingAlignment::Center;
  case 3: return TDrawingAlignment::Right;
  case 4: return TDrawingAlignment::Justified;
  case 7: return TDrawingAlignment::Distributed;
  default: return TDrawingAlignment::Left;
  }
}

// The result is an index into the vAligns table of WriteBodyPr, not an alignment enum, so the two
// must change together. Codes 4 and 7 give 3 and 4, which both end as "ctr" there; unknown codes
// give 0, which is "t".
int32_t TXlsxDrawingWriter::TxoVAlign(const TTXO& txo) {
  switch (txo.GetVAlignCode()) {
  case 2: return 1;
  case 3: return 2;
  case 4: return 3;
  case 7: return 4;
  default: return 0;
  }
}

// Returns the text with its first paragraph set to hAlign. Later paragraphs keep their own
// alignment. The text comes back unchanged when it has no paragraphs or the first is already
// aligned, so the paragraph list is rebuilt only when something differs.
TDrawingRichString TXlsxDrawingWriter::GetTextWithHAlign(const TDrawingRichString& text, TDrawingAlignment hAlign) {
  if (text.Get_ParagraphCount() == 0) return text;
  const TDrawingTextParagraph first = text.Paragraph(0);
  if (first.Get_ParagraphProperties().Algn == hAlign) return text;
  std::vector<TDrawingTextParagraph> paragraphs;
  for (int32_t i = 0; i < text.Get_ParagraphCount(); ++i) paragraphs.push_back(text.Paragraph(i));
  TDrawingParagraphProperties aligned = first.Get_ParagraphProperties();
  aligned.Algn = hAlign;
  // The paragraph is created anew from its parts, so its runs, end properties and unknown XML have
  // to be handed over here; one left out would be lost from the saved text.
  paragraphs[0] = TDrawingTextParagraph::Create(first.Get_Runs(), aligned, first.Get_EndParagraphProperties(),
                                                first.Get_UnknownXml());
  return TDrawingRichString(std::move(paragraphs));
}

// Chooses the text, then writes txBody. Text kept with the shape wins over the text object, except
// for a linked field, which takes its text from the text object even when kept text exists.
void TXlsxDrawingWriter::WriteTxBody(const TTXO* txo, const TEscherOPTRecord& opt, bool useLinkedField,
                                     bool controlOrComment) {
  const TDrawingAlignment hAlign = txo ? TxoHAlign(*txo) : TDrawingAlignment::Left;
  const int32_t vAlign = txo ? TxoVAlign(*txo) : 0;
  TDrawingRichString text;
  if (const auto& kept = opt.GetRawTextExt()) text = *kept;
  if (text.IsNull() || useLinkedField) {
    // Leaving here happens before any element is opened, so the output stays balanced. A null txo
    // therefore gets through only with kept text and no linked field, which is also why *txo can
    // be dereferenced below.
    if (!txo) return;
    // Without a workbook the text object's characters stand alone, without their fonts.
    text = Xls ? TDrawingRichString::FromRichString(TDrawing::GetTxoText(*txo, *Xls), Xls, hAlign)
               : TDrawingRichString(txo->Text, hAlign);
  }
  text = GetTextWithHAlign(text, hAlign);
  FDataStream.WriteStartElement(u"txBody", false);
  {
    // txBody is opened before this scope and takes the prefix in force for the caller, while its
    // children get "a". Moving the start element inside the scope would put txBody in the wrong
    // namespace.
    TDefaultPrefixScope prefix(FDataStream, u"a");
    WriteBodyPr(opt, vAlign);
    // The schema fixes the order as bodyPr, lstStyle, then paragraphs. The kept list style is raw
    // XML, so it must be a complete element.
    if (!opt.GetRawLstStyle().empty()) FDataStream.WriteRaw(opt.GetRawLstStyle());
    if (useLinkedField) WriteLinkedText(text);
    else WritePs(text, controlOrComment);
  }
  FDataStream.WriteEndElement();
}

// Writes bodyPr either from kept XML or from the shape's options, never from a mix: when kept XML
// is present, it goes out as it is and neither the options nor vAlign are looked at.
void TXlsxDrawingWriter::WriteBodyPr(const TEscherOPTRecord& opt, int32_t vAlign) {
  if (const auto& kept = opt.GetRawBodyPr(); kept && !kept->Xml.empty()) {
    FDataStream.WriteRaw(kept->Xml);
    return;
  }
  FDataStream.WriteStartElement(u"bodyPr", false);
  // The fallback of -1 keeps an absent anchor apart from the stored values, so that the test below
  // can turn to the text object's alignment.
  const int32_t anchor = opt.GetInt(0x87, -1);
  static constexpr std::u16string_view anchors[] = {u"t", u"ctr", u"b", u"t", u"ctr", u"b", u"t", u"b", u"t", u"b"};
  static constexpr std::u16string_view vAligns[] = {u"t", u"ctr", u"b", u"ctr", u"ctr"};
  // A positive anchor decides; 0 or an absent one leaves the choice to vAlign. An anchor of 4
  // gives "ctr", an absent one with vAlign 2 gives "b", and an anchor above 9 falls back to "t".
  if (anchor > 0) FDataStream.WriteAtt(u"anchor", anchor <= 9 ? anchors[anchor] : u"t");
  else FDataStream.WriteAtt(u"anchor", vAlign >= 0 && vAlign <= 4 ? vAligns[vAlign] : u"t");
  // Anchors 3 to 5 repeat "t", "ctr" and "b" of 0 to 2 in the table above, and differ from them
  // just in being centred horizontally as well.
  FDataStream.WriteAtt(u"anchorCtr", anchor >= 3 && anchor <= 5);
  if (opt.UseTextMargins()) {
    // Each number appears twice, as the fallback for an absent option and as the attribute's
    // default. 91440 and 45720 EMU are the schema's own defaults, a tenth and a twentieth of an
    // inch, so the two uses must stay equal.
    FDataStream.WriteAtt(u"lIns", opt.GetInt(0x81, 91440), 91440);
    FDataStream.WriteAtt(u"tIns", opt.GetInt(0x82, 45720), 45720);
    FDataStream.WriteAtt(u"rIns", opt.GetInt(0x83, 91440), 91440);
    FDataStream.WriteAtt(u"bIns", opt.GetInt(0x84, 45720), 45720);
  } else {
    // Without the shape's margins, fixed insets are written: 18288 EMU is 1.44 points and 22860 is
    // 1.8, at 12700 EMU a point. The zeros have to be explicit, because a missing rIns or bIns
    // would be read as 91440 or 45720.
    FDataStream.WriteAtt(u"lIns", 18288);
    FDataStream.WriteAtt(u"tIns", 22860);
    FDataStream.WriteAtt(u"rIns", 0);
    FDataStream.WriteAtt(u"bIns", 0);
  }
  FDataStream.WriteAtt(u"wrap", opt.GetInt(0x85, 0) == 2 ? u"none" : u"square");
  const uint32_t textBooleans = opt.GetUInt(0xBF, 0);
  // Bit 0x2 counts only together with 0x20000, the same bit sixteen places higher, which tells
  // that it was set. 0x2 alone gives no spAutoFit; 0x20002 does.
  if ((textBooleans & 0x20000) != 0 && (textBooleans & 0x2) != 0) {
    FDataStream.WriteStartElement(u"spAutoFit", false);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WritePs(const TDrawingRichString& text, bool controlOrComment) {
  // A text body must hold at least one paragraph, so text without any still gets an empty one.
  if (text.Get_ParagraphCount() == 0) {
    FDataStream.WriteStartElement(u"p", false);
    FDataStream.WriteEndElement();
    return;
  }
  for (int32_t i = 0; i < text.Get_ParagraphCount(); ++i) {
    const TDrawingTextParagraph paragraph = text.Paragraph(i);
    FDataStream.WriteStartElement(u"p", false);
    WritePpr(paragraph.Get_ParagraphProperties());
    // The unknown XML stands in for the paragraph's whole content, runs and endParaRPr alike, so
    // writing those too would double the text. The pPr above still comes from the model.
    if (controlOrComment && !paragraph.Get_UnknownXml().empty()) {
      FDataStream.WriteRaw(paragraph.Get_UnknownXml());
    } else {
      for (const TDrawingTextRun& run : paragraph.Get_Runs()) WriteR(run);
      WriteRpr(u"endParaRPr", paragraph.Get_EndParagraphProperties());
    }
    FDataStream.WriteEndElement();
  }
}

// Writes the text as a single field of type TxLink. Its content is filled in only for exactly one
// paragraph with at least one run; otherwise the field carries just its id and type. The first
// run's properties stand for the whole text, so differences between runs are not kept.
void TXlsxDrawingWriter::WriteLinkedText(const TDrawingRichString& text) {
  FDataStream.WriteStartElement(u"p", false);
  FDataStream.WriteStartElement(u"fld", false);
  // The id is generated at each call, so saving the same shape twice does not give identical
  // bytes.
  FDataStream.WriteAtt(u"id", GuidToStringB(NewGuid()));
  FDataStream.WriteAtt(u"type", u"TxLink");
  const bool one = text.Get_ParagraphCount() == 1 && text.Paragraph(0).Get_TextRunCount() > 0;
  if (one) {
    const TDrawingTextParagraph paragraph = text.Paragraph(0);
    // Inside a field the schema wants rPr, then pPr, then t, the reverse of a paragraph, where pPr
    // comes first.
    WriteRpr(u"rPr", paragraph.TextRun(0).TextProperties);
    WritePpr(paragraph.Get_ParagraphProperties());
    FDataStream.WriteElement(u"t", paragraph.Get_Text());
  }
  FDataStream.WriteEndElement();
  // endParaRPr belongs to the paragraph, so it waits until the field has been closed.
  if (one) WriteRpr(u"endParaRPr", text.Paragraph(0).Get_EndParagraphProperties());
  FDataStream.WriteEndElement();
}

// Each property is compared with an empty paragraph's, so only the differences are written. The
// element is held back as in WriteRpr, and a paragraph with nothing set leaves no pPr.
void TXlsxDrawingWriter::WritePpr(const TDrawingParagraphProperties& p) {
  const TDrawingParagraphProperties e = TDrawingParagraphProperties::GetEmpty();
  FDataStream.WriteStartElement(u"pPr", true);
  FDataStream.WriteAtt(u"marL", p.MarL, e.MarL);
  FDataStream.WriteAtt(u"marR", p.MarR, e.MarR);
  FDataStream.WriteAtt(u"lvl", p.Lvl, e.Lvl);
  FDataStream.WriteAtt(u"indent", p.Indent.Emu, e.Indent.Emu);
  // The enums are compared before the name lookup, because the default is known as an enum value
  // and not as a name.
  if (p.Algn != e.Algn) FDataStream.WriteAtt(u"algn", NameOf(AlignNames, static_cast<int32_t>(p.Algn)), true);
  FDataStream.WriteAtt(u"defTabSz", p.DefTabSz.Emu, e.DefTabSz.Emu);
  FDataStream.WriteAtt(u"rtl", p.Rtl, e.Rtl);
  FDataStream.WriteAtt(u"eaLnBrk", p.EaLnBrk, e.EaLnBrk);
  if (p.FontAlgn != e.FontAlgn)
    FDataStream.WriteAtt(u"fontAlgn", NameOf(FontAlignNames, static_cast<int32_t>(p.FontAlgn)), true);
  FDataStream.WriteAtt(u"latinLnBrk", p.LatinLnBrk, e.LatinLnBrk);
  FDataStream.WriteAtt(u"hangingPunct", p.HangingPunct, e.HangingPunct);
  FDataStream.WriteEndElement();
}

void TXlsxDrawingWriter::WriteR(const TDrawingTextRun& run) {
  // A line break carries only its formatting; any Text in such a run is not written.
  if (run.Get_IsBreak()) {
    FDataStream.WriteStartElement(u"br", false);
    WriteRpr(u"rPr", run.TextProperties);
    FDataStream.WriteEndElement();
    return;
  }
  FDataStream.WriteStartElement(u"r", false);
  WriteRpr(u"rPr", run.TextProperties);
  FDataStream.WriteElement(u"t", run.Text);
  FDataStream.WriteEndElement();
}

// Serves both rPr and endParaRPr, which share one content model; the caller picks the name. All
// attributes have to be written before WriteTextRunProps adds the first child, since XML allows
// none after that.
void TXlsxDrawingWriter::WriteRpr(std::u16string_view elementName, const TDrawingTextProperties& properties) {
  // Held back: a properties element with no attribute and no child is left out.
  FDataStream.WriteStartElement(elementName, true);
  const TDrawingTextAttributes& a = properties.Attributes;
  FDataStream.WriteAtt(u"kumimoji", a.Kumimoji, false);
  FDataStream.WriteAtt(u"lang", a.Lang, true);
  FDataStream.WriteAtt(u"altLang", a.AltLang, true);
  FDataStream.WriteAtt(u"sz", a.Size, 0);
  FDataStream.WriteAtt(u"b", a.Bold, false);
  FDataStream.WriteAtt(u"i", a.Italic, false);
  if (a.Underline != TDrawingUnderlineStyle::None)
    FDataStream.WriteAtt(u"u", NameOf(UnderlineNames, static_cast<int32_t>(a.Underline)), true);
  if (a.Strike == TDrawingTextStrike::SingleStrike) FDataStream.WriteAtt(u"strike", u"sngStrike");
  else if (a.Strike == TDrawingTextStrike::DoubleStrike) FDataStream.WriteAtt(u"strike", u"dblStrike");
  FDataStream.WriteAtt(u"kern", a.Kern, 0);
  if (a.Capitalization == TDrawingTextCapitalization::Small) FDataStream.WriteAtt(u"cap", u"small");
  else if (a.Capitalization == TDrawingTextCapitalization::All) FDataStream.WriteAtt(u"cap", u"all");
  FDataStream.WriteAtt(u"spc", a.Spacing.Emu, int64_t{0});
  FDataStream.WriteAtt(u"normalizeH", a.NormalizeH, false);
  // WriteAttPercent takes no default, so zero is filtered out here. A baseline of 0.3 is written
  // as 30000.
  if (a.Baseline != 0) WriteAttPercent(u"baseline", a.Baseline);
  FDataStream.WriteAtt(u"noProof", a.NoProof, false);
  FDataStream.WriteAtt(u"dirty", a.Dirty, false);
  FDataStream.WriteAtt(u"err", a.Err, false);
  FDataStream.WriteAtt(u"smtClean", a.SmtClean, false);
  FDataStream.WriteAtt(u"smtId", a.SmtId, 0);
  FDataStream.WriteAtt(u"bmk", a.Bookmark, true);
  WriteTextRunProps(properties);
  FDataStream.WriteEndElement();
}

// Writes the children of a run properties element in the sequence the schema lays down: line,
// fill, effects, highlight, underline line and fill, fonts, links, rtl. Changing the order makes
// the part invalid even though each element is right by itself.
void TXlsxDrawingWriter::WriteTextRunProps(const TDrawingTextProperties& properties) {
  WriteLn(properties.Line);
  WriteFill(properties.Fill, true);
  if (!properties.Effects.Xml.empty()) FDataStream.WriteRaw(properties.Effects.Xml);
  if (properties.Highlight.GetHasValue()) {
    FDataStream.WriteStartElement(u"highlight", false);
    WriteColorDef(properties.Highlight.GetValue());
    FDataStream.WriteEndElement();
  }
  if (!properties.UnderlineFormat.LineXml.empty()) FDataStream.WriteRaw(properties.UnderlineFormat.LineXml);
  if (!properties.UnderlineFormat.FillXml.empty()) FDataStream.WriteRaw(properties.UnderlineFormat.FillXml);
  // An unset font writes no element, which leaves it to be inherited. WriteFontDef, by contrast,
  // writes its three main fonts in every case.
  const auto font = [this](std::u16string_view name, const Nullable<TThemeTextFont>& value) {
    if (value.GetHasValue()) WriteThemeTextFont(name, value.GetValue());
  };
  font(u"latin", properties.Latin);
  font(u"ea", properties.EastAsian);
  font(u"cs", properties.ComplexScript);
  font(u"sym", properties.Symbol);
  WriteDrawingHLink(u"hlinkClick", properties.HyperlinkClick);
  WriteDrawingHLink(u"hlinkMouseOver", properties.HyperlinkMouseOver);
  if (properties.Rtl) {
    FDataStream.WriteStartElement(u"rtl", false);
    FDataStream.WriteAtt(u"val", true);
    FDataStream.WriteEndElement();
  }
}

} // namespace sarvex
