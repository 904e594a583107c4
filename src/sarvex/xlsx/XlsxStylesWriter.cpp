// The styles part: number formats, fonts, fills, borders, cell and style formats, named styles,
// differential formats, table styles and the custom palette, each list in its stored order so
// that every index a cell or a rule holds stays valid. Of the named styles only those in use are
// listed, with their style formats (TXlsxStylesInUse); every xfId follows that shorter list.
#include "sarvex/xlsx/XlsxRecordWriter.h"

#include <vector>

#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/PaletteRecord.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/workbook/TableStyle.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/XFRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/styles/BorderList.h"
#include "sarvex/styles/PatternList.h"
#include "sarvex/xlsx/XlsxFillReaderWriter.h"
#include "sarvex/xlsx/XlsxFontReaderWriter.h"
#include "sarvex/xlsx/XlsxStylesInUse.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

// The part has to exist before the workbook's relationship can point at it and before any markup
// goes into it, so CreatePart comes first. WriteStartDocument and WriteEndDocument bracket
// everything WriteActualStyles emits, which makes styleSheet the root element.
void TXlsxRecordWriter::WriteStyles() {
  FDataStream.CreatePart(OpenXmlUri::Styles, u"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
  FDataStream.CreateRelationshipFromUri(OpenXmlUri::Workbook, FDataStream.Namespaces().StylesRelType,
                                        StylesRelNumber());
  FDataStream.WriteStartDocument(u"styleSheet", false);
  WriteActualStyles();
  FDataStream.WriteEndDocument();
}

// The calls follow the child sequence the schema fixes for styleSheet, from numFmts to extLst, so
// a new list has to be slotted in at its schema position rather than appended.
void TXlsxRecordWriter::WriteActualStyles() {
  const TWorkbookGlobals& globals = Get_Globals();
  // Built once and handed to the three writers that need it, so the cellStyleXfs entries, the xfId
  // of each cell format and the xfId of each named style come from one numbering. It is a snapshot
  // taken here: changing the style, format or sheet lists before WriteCellStyles is done would
  // make the numbers disagree.
  const TXlsxStylesInUse inUse(globals.Styles.get(), globals.StyleXF.get(), globals.CellXF.get(),
                               FWorkbook.Sheets.get());
  WriteNumFmts();
  WriteFonts();
  WriteFills();
  WriteBorders();
  WriteCellStyleXfs(inUse);
  WriteCellXfs(inUse);
  WriteCellStyles(inUse);
  WriteDxfs();
  WriteTableStyles();
  WriteColors();
  WriteStyles_ExtLst();
}

// The list is indexed by format id and may have gaps, where Get_Item gives null. The count
// attribute must be written before the children, so a first pass counts the filled slots and a
// second writes them. With formats only at ids 164 and 166, count is 2, not 167. When no slot is
// filled, no element is opened at all.
void TXlsxRecordWriter::WriteNumFmts() {
  const TFormatRecordList* formats = Get_Globals().Formats.get();
  if (!formats) return;
  int32_t count = 0;
  for (int32_t id = 0; id < formats->Get_Count(); ++id)
    if (formats->Get_Item(id)) ++count;
  if (count == 0) return;
  FDataStream.WriteStartElement(u"numFmts");
  FDataStream.WriteAtt(u"count", count);
  for (int32_t id = 0; id < formats->Get_Count(); ++id)
    if (const TFormatRecord* format = formats->Get_Item(id)) WriteNumFmt(*format);
  FDataStream.WriteEndElement();
}

// The id is written explicitly because cell formats refer to a number format by numFmtId, not by
// its position in numFmts as they do with fonts, fills and borders.
void TXlsxRecordWriter::WriteNumFmt(const TFormatRecord& format) {
  FDataStream.WriteStartElement(u"numFmt", false);
  FDataStream.WriteAtt(u"numFmtId", format.FormatId);
  FDataStream.WriteAtt(u"formatCode", std::u16string_view(format.Format), false);
  FDataStream.WriteEndElement();
}

// A font is known to the rest of the part only by its position here, so none may be skipped,
// merged or reordered. FixFont4 turns the model's font index into this position.
void TXlsxRecordWriter::WriteFonts() {
  const TFontRecordList* fonts = Get_Globals().Fonts.get();
  if (!fonts || fonts->Get_Count() == 0) return;
  FDataStream.WriteStartElement(u"fonts");
  FDataStream.WriteAtt(u"count", fonts->Get_Count());
  for (int32_t i = 0; i < fonts->Get_Count(); ++i) {
    FDataStream.WriteStartElement(u"font", false);
    TXlsxFontReaderWriter::WriteFont(FDataStream, fonts->Get_Item(i)->VevFont(), true, TVevApplyFont::Null());
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

// Equal fills are written again rather than merged: WriteXF emits PatternIndex unchanged as
// fillId, so dropping one entry would shift each later fill onto the wrong cells.
void TXlsxRecordWriter::WriteFills() {
  const TPatternList* patterns = Get_Globals().Patterns.get();
  if (!patterns || patterns->Get_Count() == 0) return;
  FDataStream.WriteStartElement(u"fills");
  FDataStream.WriteAtt(u"count", patterns->Get_Count());
  for (int32_t i = 0; i < patterns->Get_Count(); ++i) {
    FDataStream.WriteStartElement(u"fill", false);
    TXlsxFillReaderWriter::SaveToXml(FDataStream, patterns->Get_Item(i), false, TCondFmtApplyFill(true));
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

// As with fills, BorderIndex goes out unchanged as borderId, so the n-th border element has to be
// the n-th entry of the list.
void TXlsxRecordWriter::WriteBorders() {
  const TBorderList* borders = Get_Globals().Borders.get();
  if (!borders || borders->Get_Count() == 0) return;
  FDataStream.WriteStartElement(u"borders");
  FDataStream.WriteAtt(u"count", borders->Get_Count());
  for (int32_t i = 0; i < borders->Get_Count(); ++i) {
    FDataStream.WriteStartElement(u"border", false);
    TXlsxBorderReaderWriter::SaveToXml(FDataStream, borders->Get_Item(i), TVevApplyBorders::Null(), nullptr, false);
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteCellStyleXfs(const TXlsxStylesInUse& inUse) {
  if (const TXFRecordList* list = Get_Globals().StyleXF.get()) WriteXFS(*list, true, inUse);
}

void TXlsxRecordWriter::WriteCellXfs(const TXlsxStylesInUse& inUse) {
  if (const TXFRecordList* list = Get_Globals().CellXF.get()) WriteXFS(*list, false, inUse);
}

// Serves both format lists. Cell formats are all written, since cells refer to them by position,
// while style formats pass through the filter. The count for styles therefore comes from
// StyleXFCount, which equals the number of entries IsStyleXFWritten accepts in the loop; the two
// must stay based on the same object.
void TXlsxRecordWriter::WriteXFS(const TXFRecordList& list, bool isStyle, const TXlsxStylesInUse& inUse) {
  const int32_t count = isStyle ? inUse.StyleXFCount() : list.Get_Count();
  if (count == 0) return;
  FDataStream.WriteStartElement(isStyle ? u"cellStyleXfs" : u"cellXfs");
  FDataStream.WriteAtt(u"count", count);
  for (int32_t i = 0; i < list.Get_Count(); ++i)
    if (!isStyle || inUse.IsStyleXFWritten(i)) WriteXF(*list.Get_Item(i), isStyle, inUse);
  FDataStream.WriteEndElement();
}

// Attributes have to precede child elements, so the alignment, protection and kept XML come after
// the last WriteAtt. A failure to keep that order would put attributes on an element whose content
// has already begun.
void TXlsxRecordWriter::WriteXF(const TXFRecord& xf, bool isStyle, const TXlsxStylesInUse& inUse) {
  FDataStream.WriteStartElement(u"xf", false);
  // A cell format says "1" for what it sets itself; a style format says "0" for what it leaves out.
  const auto apply = [&](std::u16string_view name, bool fromStyle) {
    // A missing attribute reads back as linked for both kinds (see GetLinkedStyle in the loader),
    // so nothing is written for a linked property. An unlinked one gets the value that breaks the
    // link: true on a cell format, false on a style format.
    if (fromStyle) return;
    FDataStream.WriteAtt(name, !isStyle);
  };
  const TLinkedStyle& linked = xf.LinkedStyle;
  apply(u"applyNumberFormat", linked.NumberFormatFromStyle);
  apply(u"applyFont", linked.FontFromStyle);
  apply(u"applyFill", linked.FillFromStyle);
  apply(u"applyBorder", linked.BorderFromStyle);
  apply(u"applyAlignment", linked.AlignmentFromStyle);
  apply(u"applyProtection", linked.ProtectionFromStyle);
  FDataStream.WriteAtt(u"fontId", FixFont4(xf.FontIndex));
  FDataStream.WriteAtt(u"numFmtId", xf.FormatIndex);
  FDataStream.WriteAtt(u"fillId", xf.PatternIndex);
  FDataStream.WriteAtt(u"borderId", xf.BorderIndex);
  // Only cell formats have a parent to name. The parent is translated to the shortened list: if
  // style format 1 of 0 to 3 is left out, parent 3 is written as 2. A parent within the list never
  // turns into -1, because TXlsxStylesInUse keeps each style format a cell format stands on.
  if (!isStyle) FDataStream.WriteAtt(u"xfId", inUse.StyleXF(xf.Parent));
  FDataStream.WriteAtt(u"quotePrefix", xf.QuotePrefix, false);
  FDataStream.WriteAtt(u"pivotButton", xf.PivotButton, false);
  WriteAlignment(xf.Alignment, nullptr);
  WriteProtection(xf.Protection, false, false, false);
  FDataStream.WriteFutureStorage(xf.FutureStorage.get());
  FDataStream.WriteEndElement();
}

// Font indexes in the model skip the number 4, so those from 4 up move down by one to become
// positions: 3 stays 3, 5 becomes 4, and 4 itself becomes 3. An index that is negative or past the
// end, or a missing font list, gives 0, so fontId falls back to the first font. With six fonts,
// index 6 gives 5 and index 7 gives 0.
int32_t TXlsxRecordWriter::FixFont4(int32_t fontIndex) const {
  const int32_t position = fontIndex >= 4 ? fontIndex - 1 : fontIndex;
  const TFontRecordList* fonts = Get_Globals().Fonts.get();
  return fonts && position < fonts->Get_Count() && position >= 0 ? position : 0;
}

namespace {
// The enum's numeric value is the index into the table, so the order of the names must match the
// order of THVevAlignment. A value outside 0 to 7 is written as general.
std::u16string_view HorizontalName(THVevAlignment value) {
  static constexpr std::u16string_view Names[] = {u"general", u"left",    u"center",     u"right",
                                                  u"fill",    u"justify", u"centerContinuous", u"distributed"};
  const auto i = static_cast<int32_t>(value);
  return i >= 0 && i < 8 ? Names[i] : Names[0];
}

// Bottom and any value without a case of its own share the default branch. WriteAlignment relies
// on this by comparing the name instead of the enum value.
std::u16string_view VerticalName(TVVevAlignment value) {
  switch (value) {
  case TVVevAlignment::Top: return u"top";
  case TVVevAlignment::Center: return u"center";
  case TVVevAlignment::Justify: return u"justify";
  case TVVevAlignment::Distributed: return u"distributed";
  default: return u"bottom";
  }
}
} // namespace

// Writes only what differs from the defaults or is flagged in applied. Cell and style formats pass
// null, so only differences count. A differential format passes its flags, because there a default
// value can be a real override: WrapText false with its flag set is written, to switch off
// wrapping the cell has.
void TXlsxRecordWriter::WriteAlignment(const TVevCellAlignment& a, const TVevApplyCellAlignment* applied) {
  const TVevApplyCellAlignment none{};
  const TVevApplyCellAlignment& f = applied ? *applied : none;
  // Compared by name so that an unexpected enum value, which would be written as bottom, also
  // counts as the default and does not produce an attribute.
  const bool isBottom = VerticalName(a.VAlignment) == u"bottom";
  const bool differs = a.HAlignment != THVevAlignment::General || !isBottom || a.Rotation != 0 || a.WrapText ||
                       a.Indent != 0 || a.JustLast || a.ShrinkToFit || static_cast<int32_t>(a.ReadingOrder) != 0;
  const bool anyApplied = f.HAlignment || f.VAlignment || f.Rotation || f.WrapText || f.Indent || f.JustLast ||
                          f.ShrinkToFit || f.ReadingOrder || f.RelativeIndent;
  // Leaving before the start tag avoids an empty alignment element on each plain format.
  if (!differs && !anyApplied) return;
  FDataStream.WriteStartElement(u"alignment", false);
  if (a.HAlignment != THVevAlignment::General || f.HAlignment)
    FDataStream.WriteAtt(u"horizontal", HorizontalName(a.HAlignment));
  if (!isBottom || f.VAlignment) FDataStream.WriteAtt(u"vertical", VerticalName(a.VAlignment));
  if (a.Rotation != 0 || f.Rotation) FDataStream.WriteAtt(u"textRotation", static_cast<int32_t>(a.Rotation));
  if (a.WrapText || f.WrapText) FDataStream.WriteAtt(u"wrapText", a.WrapText);
  if (a.Indent != 0 || f.Indent) FDataStream.WriteAtt(u"indent", static_cast<int32_t>(a.Indent));
  if (a.RelativeIndent != 0 || f.RelativeIndent) FDataStream.WriteAtt(u"relativeIndent", a.RelativeIndent);
  if (a.JustLast || f.JustLast) FDataStream.WriteAtt(u"justifyLastLine", a.JustLast);
  if (a.ShrinkToFit || f.ShrinkToFit) FDataStream.WriteAtt(u"shrinkToFit", a.ShrinkToFit);
  if (static_cast<int32_t>(a.ReadingOrder) != 0 || f.ReadingOrder)
    FDataStream.WriteAtt(u"readingOrder", static_cast<int32_t>(a.ReadingOrder));
  FDataStream.WriteEndElement();
}

// The test for writing nothing depends on dxf. A cell or style format is skipped when it has the
// default state, locked and not hidden; the reader assumes the same values when the attributes are
// missing. A differential format is skipped only when neither flag is set, so one that applies
// Locked as true still gets its element even though that is the default.
void TXlsxRecordWriter::WriteProtection(const TVevProtection& p, bool applyLocked, bool applyHidden, bool dxf) {
  if (dxf ? !(applyLocked || applyHidden) : (p.Locked && !p.Hidden)) return;
  FDataStream.WriteStartElement(u"protection", false);
  if (p.Hidden || applyHidden) FDataStream.WriteAtt(u"hidden", p.Hidden);
  if (!p.Locked || applyLocked) FDataStream.WriteAtt(u"locked", p.Locked);
  FDataStream.WriteEndElement();
}

// The styles are gathered first because the count attribute precedes them and must give the
// filtered number, not the size of the model's list. The vector borrows pointers owned by the
// style list and lives only for this call.
void TXlsxRecordWriter::WriteCellStyles(const TXlsxStylesInUse& inUse) {
  const TStyleRecordList* styles = Get_Globals().Styles.get();
  // The styles in use (with the Normal and user-defined ones), each on a listed style format.
  std::vector<const TStyleRecord*> written;
  for (int32_t i = 0; styles && i < styles->Count(); ++i)
    if (inUse.IsStyleWritten(i)) written.push_back(styles->GetItem(i));
  FDataStream.WriteStartElement(u"cellStyles", false);
  FDataStream.WriteAtt(u"count", static_cast<int32_t>(written.size()));
  for (const TStyleRecord* style : written) WriteStyle(*style, inUse);
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteStyle(const TStyleRecord& style, const TXlsxStylesInUse& inUse) {
  FDataStream.WriteStartElement(u"cellStyle", false);
  FDataStream.WriteAtt(u"name", std::u16string_view(style.Name), false);
  // A style reaches this point only if its format index was in range and its format was kept, so
  // the translated position is always a real entry of cellStyleXfs.
  FDataStream.WriteAtt(u"xfId", inUse.StyleXF(style.XF));
  if (style.IsBuiltInStyle()) FDataStream.WriteAtt(u"builtinId", style.BuiltInId);
  // Level 0 is a real level and is written. A negative level or 255 means there is none, and the
  // reader turns the missing attribute back into -1.
  if (style.Level >= 0 && style.Level != 255) FDataStream.WriteAtt(u"iLevel", style.Level);
  FDataStream.WriteAtt(u"hidden", style.Hidden, false);
  FDataStream.WriteAtt(u"customBuiltin", style.CustomBuiltIn, false);
  FDataStream.WriteFutureStorage(style.FutureStorage.get());
  FDataStream.WriteEndElement();
}

// Unlike fonts or fills, the element is written even with no entries, with a count of 0. Entries
// keep their stored order because a dxfId, such as the one in WriteTableStyle, is a position in
// this list.
void TXlsxRecordWriter::WriteDxfs() {
  const TDXFRecordList* dxfs = Get_Globals().DXFList.get();
  const int32_t count = dxfs ? dxfs->Get_Count() : 0;
  FDataStream.WriteStartElement(u"dxfs", false);
  FDataStream.WriteAtt(u"count", count);
  for (int32_t i = 0; i < count; ++i) WriteDXF(*dxfs->Get_Item(i));
  FDataStream.WriteEndElement();
}

// The children follow the schema's order for a differential format: font, numFmt, fill, alignment,
// border, protection, then extensions. Each is written only if the format applies something of
// that kind, since an element that is present overrides the cell.
void TXlsxRecordWriter::WriteDXF(const TDXFRecord& dxf, std::u16string_view elementPrefix) {
  // The scope object lives until the method returns, so it covers all the children, while the dxf
  // tag itself takes the prefix the caller passes.
  TDefaultPrefixScope prefix(FDataStream, u"");
  FDataStream.WriteStartElement(u"dxf", elementPrefix, false);
  if (dxf.ApplyFont.HasValue() && !dxf.ApplyFont.Get_IsEmpty()) {
    FDataStream.WriteStartElement(u"font");
    TXlsxFontReaderWriter::WriteFont(FDataStream, dxf.Font, true, dxf.ApplyFont);
    FDataStream.WriteEndElement();
  }
  if (dxf.NumFormat) {
    FDataStream.WriteStartElement(u"numFmt", false);
    FDataStream.WriteAtt(u"numFmtId", dxf.NumFormat->FormatId);
    FDataStream.WriteAtt(u"formatCode", std::u16string_view(dxf.NumFormat->Format), false);
    FDataStream.WriteEndElement();
  }
  if (dxf.HasAnyFill()) {
    FDataStream.WriteStartElement(u"fill", false);
    TXlsxFillReaderWriter::SaveToXml(FDataStream, dxf.Fill, true, dxf.ApplyFill);
    FDataStream.WriteEndElement();
  }
  WriteAlignment(dxf.CellAlignment, &dxf.ApplyCellAlignment);
  const TVevApplyBorders& b = dxf.ApplyBorders;
  // HasValue alone is not enough: at least one edge or diagonal flag must be set, otherwise an
  // empty border element would be written.
  if (b.HasValue() && (b.ApplyLeft || b.ApplyRight || b.ApplyTop || b.ApplyBottom || b.ApplyDiagonal ||
                       b.ApplyDiagonalStyle)) {
    FDataStream.WriteStartElement(u"border", false);
    TXlsxBorderReaderWriter::SaveToXml(FDataStream, dxf.Borders, b, dxf.OutsideBorders.get(), true);
    FDataStream.WriteEndElement();
  }
  WriteProtection(dxf.Protection, dxf.ApplyLocked, dxf.ApplyHidden, true);
  FDataStream.WriteFutureStorage(dxf.FutureStorage.get());
  FDataStream.WriteEndElement();
}

// A default style name is reason enough to write the element, even with no custom styles, because
// the defaults are stored as its attributes. It is left out only when there is no list, or the
// list is empty and both names are too.
void TXlsxRecordWriter::WriteTableStyles() {
  const TXlsxTableStyleRecordList* styles = Get_Globals().XlsxTableStyles.get();
  if (!styles || (styles->Get_Count() == 0 && styles->DefaultTableStyle.empty() && styles->DefaultPivotStyle.empty()))
    return;
  FDataStream.WriteStartElement(u"tableStyles", false);
  FDataStream.WriteAtt(u"count", styles->Get_Count());
  FDataStream.WriteAtt(u"defaultTableStyle", std::u16string_view(styles->DefaultTableStyle));
  FDataStream.WriteAtt(u"defaultPivotStyle", std::u16string_view(styles->DefaultPivotStyle));
  for (int32_t i = 0; i < styles->Get_Count(); ++i) WriteTableStyle(*styles->Get_Item(i));
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteTableStyle(const TXlsxTableStyleRecord& style) {
  FDataStream.WriteStartElement(u"tableStyle", false);
  FDataStream.WriteAtt(u"name", std::u16string_view(style.Name), false);
  FDataStream.WriteAtt(u"pivot", style.Pivot, true);
  FDataStream.WriteAtt(u"table", style.Table, true);
  // The count comes from the record and is not recomputed, while the loop passes over null
  // entries, so Count has to match the number of non-null elements for the attribute to be right.
  FDataStream.WriteAtt(u"count", style.Count);
  if (style.Count > 0)
    for (const auto& element : style.Elements) {
      if (!element) continue;
      FDataStream.WriteStartElement(u"tableStyleElement", false);
      FDataStream.WriteAtt(u"type", GetStyleElementType(element->ElementType));
      FDataStream.WriteAtt(u"size", element->Size, 1);
      FDataStream.WriteAtt(u"dxfId", element->DxfId);
      FDataStream.WriteEndElement();
    }
  FDataStream.WriteEndElement();
}

// The type is an index into the table, so the order of the names is part of the contract: 0 is
// wholeTable and 27 is pageFieldValues. Any other value throws, which ends the writing of the part
// midway, since the caller already has its element open.
std::u16string_view TXlsxRecordWriter::GetStyleElementType(int32_t type) {
  static constexpr std::u16string_view Names[] = {
      u"wholeTable",           u"headerRow",           u"totalRow",             u"firstColumn",
      u"lastColumn",           u"firstRowStripe",      u"secondRowStripe",      u"firstColumnStripe",
      u"secondColumnStripe",   u"firstHeaderCell",     u"lastHeaderCell",       u"firstTotalCell",
      u"lastTotalCell",        u"firstSubtotalColumn", u"secondSubtotalColumn", u"thirdSubtotalColumn",
      u"firstSubtotalRow",     u"secondSubtotalRow",   u"thirdSubtotalRow",     u"blankRow",
      u"firstColumnSubheading", u"secondColumnSubheading", u"thirdColumnSubheading", u"firstRowSubheading",
      u"secondRowSubheading",  u"thirdRowSubheading",  u"pageFieldLabels",      u"pageFieldValues"};
  if (type < 0 || type >= static_cast<int32_t>(std::size(Names))) TVevMessages::ThrowException(VevErr::InternalError);
  return Names[type];
}

void TXlsxRecordWriter::WriteColors() {
  FDataStream.WriteStartElement(u"colors");
  WriteIndexedColors();
  WriteMRUColors();
  FDataStream.WriteEndElement();
}

// A standard palette is left out, as readers then use their built-in colours. A custom one is
// written whole, because entries are identified only by position.
void TXlsxRecordWriter::WriteIndexedColors() {
  const TPaletteRecord* palette = Get_Globals().Palette.get();
  if (!palette || palette->IsStandard()) return;
  FDataStream.WriteStartElement(u"indexedColors", false);
  const auto write = [&](int32_t i) {
    FDataStream.WriteStartElement(u"rgbColor", false);
    // The alpha byte is forced to opaque, as ReadColors does when it loads the palette, so a
    // stored colour of 00112233 goes out as FF112233.
    FDataStream.WriteAttHexColor(u"rgb", true, static_cast<int64_t>(palette->GetRgbColor(i).ToArgb() | 0xFF000000u));
    FDataStream.WriteEndElement();
  };
  // File positions 0 to 7 are the fixed colours and the palette proper starts at 8, so eight
  // entries have to come first. The palette's own first eight are repeated to fill them;
  // ReadColors skips those positions and takes entry 8 as palette colour 0. Without this padding
  // each custom colour would land eight places too early.
  for (int32_t i = 0; i < 8; ++i) write(i);
  for (int32_t i = 0; i < palette->Get_Count(); ++i) write(i);
  FDataStream.WriteEndElement();
}

// The recent colours are kept as the XML that ReadColors stored, and are written after
// indexedColors, as the schema orders the children of colors.
void TXlsxRecordWriter::WriteMRUColors() { FDataStream.WriteFutureStorage(Get_Globals().RecentColors.get()); }

void TXlsxRecordWriter::WriteStyles_ExtLst() { FDataStream.WriteFutureStorage(Get_Globals().StylesExtensions.get()); }

} // namespace sarvex
