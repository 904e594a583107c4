/*
 * Supplies the loader's cursor helpers and reads chart print settings, differential formats and
 * table styles. All methods move one shared cursor in the reader: a method starts on its element,
 * EnterChildren steps inside and keeps the raw tag name, and a loop runs until AtEndElement meets
 * that name. Each pass of such a loop must consume one child, by reading or skipping it, or the
 * loop would not advance. ReadDxfs feeds ReadDxf, which hands fonts, fills and borders to their
 * own readers, and ReadTableStyles then refers to those formats by shifted index. Themes and
 * shapes are passed on to optional readers set from outside.
 */
#include "sarvex/xlsx/XlsxRecordLoader.h"

#include <iterator>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/workbook/TableStyle.h"
#include "sarvex/xlsx/XlsxFillReaderWriter.h"
#include "sarvex/xlsx/XlsxFontReaderWriter.h"
#include "sarvex/xlsx/XlsxPageSetupReader.h"

namespace sarvex {

namespace {

// Table-style element types by number, 0 to 27.
constexpr std::u16string_view TableStyleElementNames[] = {
    u"wholeTable",           u"headerRow",           u"totalRow",             u"firstColumn",
    u"lastColumn",           u"firstRowStripe",      u"secondRowStripe",      u"firstColumnStripe",
    u"secondColumnStripe",   u"firstHeaderCell",     u"lastHeaderCell",       u"firstTotalCell",
    u"lastTotalCell",        u"firstSubtotalColumn", u"secondSubtotalColumn", u"thirdSubtotalColumn",
    u"firstSubtotalRow",     u"secondSubtotalRow",   u"thirdSubtotalRow",     u"blankRow",
    u"firstColumnSubheading", u"secondColumnSubheading", u"thirdColumnSubheading", u"firstRowSubheading",
    u"secondRowSubheading",  u"thirdRowSubheading",  u"pageFieldLabels",      u"pageFieldValues"};

// The position in the array is the type number, so the entries must keep their order: "totalRow"
// gives 2 and "pageFieldValues" 27. The match is exact, and an unknown name gives -1.
int32_t TableStyleElementType(std::u16string_view name) {
  for (size_t i = 0; i < std::size(TableStyleElementNames); ++i)
    if (TableStyleElementNames[i] == name) return static_cast<int32_t>(i);
  return -1;
}

// Passes over the element the cursor stands on when it is a start tag.
void SkipCurrent(TOpenXmlReader& reader) { reader.FinishTagAndIgnoreChildren(); }

} // namespace

// Keeps a reference to the reader and a pointer to its namespace set, so the reader must outlive
// the loader.
TXlsxRecordLoader::TXlsxRecordLoader(TOpenXmlReader& reader, TExcelFile* workbook, TSST* sharedStrings)
    : FDataStream(reader), FWorkbook(workbook), FSST(sharedStrings), FNamespaces(&reader.Namespaces()),
      FPendingStructRefs(TPendingStructRefList::Create()) {}

TXlsxRecordLoader::~TXlsxRecordLoader() = default;

// Raw name and empty-tag state are taken before NextTag, which moves off the start tag. For an
// empty element there is no end tag to wait for, and false tells the caller not to start its loop.
bool TXlsxRecordLoader::EnterChildren(TOpenXmlReader& reader, std::u16string& raw) {
  raw = reader.RecordRawName();
  const bool empty = reader.IsSimpleTag();
  reader.NextTag();
  return !empty;
}

std::u16string TXlsxRecordLoader::ChildFormulaText(TOpenXmlReader& reader) {
  std::u16string raw, text;
  if (!EnterChildren(reader, raw)) return text;
  while (!reader.AtEndElement(raw)) {
    // Compares the local name only, so the prefix of the formula element does not matter. If there
    // are several, the last one wins.
    if (reader.RecordLocalName() == u"f") text = reader.ReadValueAsString();
    else reader.FinishTagAndIgnoreChildren();
  }
  return text;
}

std::u16string TXlsxRecordLoader::CurrentXml(TOpenXmlReader& reader) {
  std::u16string xml;
  reader.GetXml(xml);
  return xml;
}

// Without a shape reader this returns false and leaves props untouched.
bool TXlsxRecordLoader::ReadShapeXml(TObjectProperties& props) {
  return ShapeXmlReader && ShapeXmlReader->ReadDownRevDrawing(props);
}

void TXlsxRecordLoader::ReadTheme(TThemeRecord& theme) {
  if (ThemeReader) ThemeReader->ReadTheme(FDataStream, theme);
}

// The result is never null: an empty element gives a page setup with its initial values.
std::unique_ptr<TPageSetup> TXlsxRecordLoader::ReadChartPrintSettings() {
  TOpenXmlReader& r = FDataStream;
  auto pageSetup = std::make_unique<TPageSetup>();
  std::u16string raw;
  if (!EnterChildren(r, raw)) return pageSetup;
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    if (name == u"headerFooter") XlsxPageSetupReader::ReadHeaderFooter(r, *pageSetup);
    else if (name == u"pageMargins") XlsxPageSetupReader::ReadPageMargins(r, *pageSetup, true);
    else if (name == u"pageSetup") XlsxPageSetupReader::ReadPageSetup(r, *pageSetup);
    else r.FinishTagAndIgnoreChildren();
  }
  return pageSetup;
}

// Formats are appended in file order, and their position is what a dxfId refers to. Other elements
// are passed over and take no position.
void TXlsxRecordLoader::ReadDxfs(TDXFRecordList& list) {
  std::u16string raw;
  if (!EnterChildren(FDataStream, raw)) return;
  while (!FDataStream.AtEndElement(raw)) {
    if (FDataStream.RecordName() != u"dxf") {
      SkipCurrent(FDataStream);
      continue;
    }
    auto dxf = std::make_unique<TDXFRecord>();
    ReadDxf(*dxf);
    list.Add(std::move(dxf));
  }
}

void TXlsxRecordLoader::ReadDxf(TDXFRecord& dxf) {
  TOpenXmlReader& r = FDataStream;
  // An x14 conditional-format rule holds its dxf in the x14 namespace, the children in the main one.
  const std::u16string ns = r.RecordNamespace();
  // Child names are compared without a prefix below, so the default namespace has to be that of
  // the children. The early return for an empty dxf also restores the old one.
  TDefaultNamespaceScope scope(r, ns == OpenXmlNs::SpreadsheetML2009 ? FNamespaces->MainNamespace : ns);
  std::u16string raw;
  if (!EnterChildren(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    if (name == u"font") {
      dxf.EnsureFont();
      TXlsxFontReaderWriter::ReadFont(r, dxf.Font, dxf.ApplyFont);
    } else if (name == u"numFmt") {
      // The attributes are read before FinishTag moves on. A missing id becomes -1, and a loader
      // made without a workbook gives an empty location.
      const std::u16string code = r.GetAttribute(u"formatCode");
      const int32_t id = r.GetAttributeAsInt(u"numFmtId", -1);
      const std::u16string location = FWorkbook ? FWorkbook->Get_ActiveFileName() : std::u16string();
      dxf.NumFormat = std::make_unique<TFormatRecord>(code, id, false, location);
      r.FinishTag();
    } else if (name == u"fill") {
      TCondFmtApplyFill flags;
      TVevFillPattern fill = TVevFillPattern::Create();
      TXlsxFillReaderWriter::LoadFromXml(r, true, flags, fill);
      dxf.SetFill(fill, flags);
    } else if (name == u"alignment") {
      // Both calls read the same tag and leave the cursor on it, so the tag is finished only after
      // the second.
      ReadAlignment(dxf.CellAlignment);
      ReadApplyAlignment(dxf.ApplyCellAlignment);
      r.FinishTag();
    } else if (name == u"border") {
      dxf.EnsureBorders();
      TVevBorders borders = TVevBorders::Create();
      TXlsxBorderReaderWriter::LoadFromXml(r, dxf.ApplyBorders, dxf.OutsideBorders.get(), borders);
      dxf.Borders = borders;
    } else if (name == u"protection") {
      // Values and apply flags are separate: an absent attribute gives the format's default but is
      // not applied. With only hidden="1" present, Locked is true with ApplyLocked false, and
      // Hidden and ApplyHidden are both true.
      dxf.Protection.Locked = r.GetAttributeAsBool(u"locked", true);
      dxf.Protection.Hidden = r.GetAttributeAsBool(u"hidden", false);
      dxf.ApplyLocked = r.HasAttribute(u"locked");
      dxf.ApplyHidden = r.HasAttribute(u"hidden");
      r.FinishTag();
    } else {
      // An unknown child is kept whole as XML. GetXml also moves past it, which keeps the loop
      // going.
      std::u16string xml;
      r.GetXml(xml);
      dxf.AddFutureStorage(std::make_unique<TFutureStorageRecord>(xml));
    }
  }
}

void TXlsxRecordLoader::ReadAlignment(TVevCellAlignment& a) {
  TOpenXmlReader& r = FDataStream;
  // Positions are cast straight to the enum, so both arrays must follow the order of their enums:
  // "center" is 2 here but 1 in Vertical. Absent or unknown text leaves the alignment as it was,
  // unlike the fields below, which fall back to defaults.
  static constexpr std::u16string_view Horizontal[] = {u"general", u"left",    u"center",          u"right",
                                                       u"fill",    u"justify", u"centerContinuous", u"distributed"};
  static constexpr std::u16string_view Vertical[] = {u"top", u"center", u"bottom", u"justify", u"distributed"};
  const std::u16string h = r.GetAttribute(u"horizontal");
  for (size_t i = 0; i < std::size(Horizontal); ++i)
    if (Horizontal[i] == h) a.HAlignment = static_cast<THVevAlignment>(i);
  const std::u16string v = r.GetAttribute(u"vertical");
  for (size_t i = 0; i < std::size(Vertical); ++i)
    if (Vertical[i] == v) a.VAlignment = static_cast<TVVevAlignment>(i);
  // The format allows 0 to 180 and 255 for stacked text, which fits a byte.
  a.Rotation = static_cast<uint8_t>(r.GetAttributeAsInt(u"textRotation", 0));
  a.WrapText = r.GetAttributeAsBool(u"wrapText", false);
  a.Indent = static_cast<uint8_t>(r.GetAttributeAsInt(u"indent", 0));
  a.JustLast = r.GetAttributeAsBool(u"justifyLastLine", false);
  a.ShrinkToFit = r.GetAttributeAsBool(u"shrinkToFit", false);
  a.ReadingOrder = static_cast<TVevReadingOrder>(static_cast<uint8_t>(r.GetAttributeAsInt(u"readingOrder", 0)));
  // Can be negative, so it is not narrowed to an unsigned byte like the indent.
  a.RelativeIndent = r.GetAttributeAsInt(u"relativeIndent", 0);
}

// Flags follow the presence of an attribute, not its value. With wrapText="0" the flag is true and
// the value false, so a format can switch wrapping off.
void TXlsxRecordLoader::ReadApplyAlignment(TVevApplyCellAlignment& f) {
  TOpenXmlReader& r = FDataStream;
  f.HAlignment = r.HasAttribute(u"horizontal");
  f.VAlignment = r.HasAttribute(u"vertical");
  f.Rotation = r.HasAttribute(u"textRotation");
  f.WrapText = r.HasAttribute(u"wrapText");
  f.Indent = r.HasAttribute(u"indent");
  f.JustLast = r.HasAttribute(u"justifyLastLine");
  f.ShrinkToFit = r.HasAttribute(u"shrinkToFit");
  f.ReadingOrder = r.HasAttribute(u"readingOrder");
  f.RelativeIndent = r.HasAttribute(u"relativeIndent");
}

void TXlsxRecordLoader::ReadTableStyles(TXlsxTableStyleRecordList& list, int32_t dxfOffset) {
  TOpenXmlReader& r = FDataStream;
  // The defaults are attributes of the parent tag and must be read before EnterChildren leaves it.
  list.DefaultTableStyle = r.GetAttribute(u"defaultTableStyle");
  list.DefaultPivotStyle = r.GetAttribute(u"defaultPivotStyle");
  std::u16string raw;
  if (!EnterChildren(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    if (r.RecordName() != u"tableStyle") {
      SkipCurrent(r);
      continue;
    }
    auto owned = std::make_unique<TXlsxTableStyleRecord>(r.GetAttribute(u"name"), r.GetAttributeAsBool(u"pivot", true),
                                                         r.GetAttributeAsBool(u"table", true));
    // The reference is taken before ownership moves to the list; moving the unique_ptr does not
    // move the record. Adding it first means a style without elements is listed too.
    TXlsxTableStyleRecord& style = *owned;
    list.Add(std::move(owned));
    std::u16string styleRaw;
    if (!EnterChildren(r, styleRaw)) continue;
    while (!r.AtEndElement(styleRaw)) {
      if (r.RecordName() == u"tableStyleElement") {
        const int32_t type = TableStyleElementType(r.GetAttribute(u"type"));
        const int32_t size = r.GetAttributeAsInt(u"size", 1);
        // File ids count from 0 within this file's formats, and dxfOffset shifts them to their
        // place in the combined list: id 3 with offset 10 becomes 13. A missing id stays -1 and is
        // not shifted.
        const int32_t dxfId = r.HasAttribute(u"dxfId") ? r.GetAttributeAsInt(u"dxfId", 0) + dxfOffset : -1;
        style.AddElement(type, size, dxfId);
      }
      // Only attributes were read above, so known and unknown children alike still have to be
      // consumed here.
      SkipCurrent(r);
    }
  }
}

// With no workbook and no optional readers set, such a loader ignores ReadTheme, returns false
// from ReadShapeXml and gives number formats an empty location.
std::unique_ptr<TBaseXlsxRecordLoader> TXlsxRecordLoaderFactory::CreateClass(TOpenXmlReader& reader) {
  return std::make_unique<TXlsxRecordLoader>(reader, nullptr, nullptr);
}

} // namespace sarvex
