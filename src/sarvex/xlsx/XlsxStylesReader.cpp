// The shared-strings and styles parts of an XLSX package.
#include <algorithm>
#include <iterator>
#include <memory>
#include <span>
#include <string>

#include "runtime/AsciiText.h"
#include "sarvex/core/UIColor.h"
#include "sarvex/records/FontRecord.h"
#include "sarvex/records/FormatRecord.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/records/StyleRecord.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/XFRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/styles/BorderList.h"
#include "sarvex/styles/PatternList.h"
#include "sarvex/xlsx/XlsxFillReaderWriter.h"
#include "sarvex/xlsx/XlsxFontReaderWriter.h"
#include "sarvex/xlsx/PlainMarkup.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"
#include "sarvex/xlsx/xSSTRecord.h"

namespace sarvex {

namespace {

std::unique_ptr<TFutureStorageRecord> KeptXml(TOpenXmlReader& reader) {
  return std::make_unique<TFutureStorageRecord>(TXlsxRecordLoader::CurrentXml(reader));
}

// An item of text alone, as nearly every shared string is written: "<si><t>text</t></si>", the
// "t" perhaps keeping its spaces (xml:space="preserve"), whitespace between tags. Returns its
// length with the text as written, and whether that holds anything to decode (references,
// escapes, carriage returns), or 0 when the item is not that or not whole in text.
size_t ScanPlainString(std::u16string_view text, std::u16string_view& raw, bool& encoded) {
  using namespace PlainMarkup;
  const char16_t* const begin = text.data();
  const char16_t* const end = begin + text.size();
  const char16_t* p = SkipSpace(begin, end);
  if (!At(p, end, u"<si>")) return 0;
  p = SkipSpace(p + 4, end);
  static constexpr char16_t Preserved[] = u"<t xml:space=\"preserve\">";
  if (At(p, end, u"<t>")) p += 3;
  else if (At(p, end, Preserved)) p += std::size(Preserved) - 1;
  else return 0;
  const char16_t* lt = p;
  encoded = false;
  for (; lt != end && *lt != u'<'; ++lt) encoded |= *lt == u'&' || *lt == u'_' || *lt == u'\r';
  if (!At(lt, end, u"</t>")) return 0;
  raw = std::u16string_view(p, static_cast<size_t>(lt - p));
  p = SkipSpace(lt + 4, end);
  if (!At(p, end, u"</si>")) return 0;
  return static_cast<size_t>(p + 5 - begin);
}

// Adds the plain items after the current tag to the table, up to the first one that is not plain
// or whose text is longer than a cell holds (the general path refuses it); the cursor keeps
// standing on its tag. text is room for the decoded text.
void ReadPlainStrings(TOpenXmlReader& reader, TExcelFile* workbook, TSST& sst, std::u16string& text) {
  // An "si" of another namespace is no item.
  if (!reader.BareNamesAhead()) return;
  constexpr size_t Batch = 64;
  std::u16string_view batch[Batch];
  std::u16string_view raw;
  bool encoded = false;
  for (;;) {
    const std::u16string_view ahead = reader.Ahead(PlainMarkup::Window);
    // Most texts hold nothing to decode: those of the items the buffer holds now are added where
    // they lie, together, before the reader passes over them.
    size_t count = 0, used = 0;
    for (; count < Batch; ++count) {
      const size_t length = ScanPlainString(ahead.substr(used), raw, encoded);
      if (length == 0 || encoded || raw.size() > MaxCellTextLength) break;
      batch[count] = raw;
      used += length;
    }
    if (count > 0) {
      sst.LoadXmlTexts(std::span<const std::u16string_view>(batch, count));
      reader.PassOver(used);
      continue;
    }
    const size_t length = ScanPlainString(ahead, raw, encoded);
    if (length == 0) return;
    if (encoded) {
      text.clear();
      TXmlReader::DecodeText(raw, text, true);
      raw = text;
    }
    if (raw.size() > MaxCellTextLength) return;
    sst.LoadXml(workbook, raw, {});
    reader.PassOver(length);
  }
}

// Makes the table's room for the items the part declares (uniqueCount) before they are read.
// The count is only a hint, so it is capped by the items the part's bytes can hold; their
// characters take about the bytes the items' markup leaves.
void ReserveSSTRoom(TOpenXmlReader& reader, TSST& sst) {
  const TPackagePartReader* part = reader.CurrentPart();
  if (!part) return;
  const int64_t partBytes = part->GetStream().Size();
  const int64_t declared = morvaine::runtime::DigitsValue(reader.GetAttribute(u"uniqueCount"), 18);
  if (partBytes <= 0 || declared <= 0) return;
  constexpr int64_t ItemMarkup = std::size(u"<si><t></t></si>") - 1;
  const int64_t items = std::min(declared, partBytes / ItemMarkup);
  sst.ReserveForFile(static_cast<size_t>(items), static_cast<size_t>(partBytes - items * ItemMarkup));
}

} // namespace

// ---- shared strings

void TXlsxRecordLoader::ReadSST() {
  TOpenXmlReader& r = FDataStream;
  r.SelectSST();
  if (!r.NextTag()) return;
  while (!r.Eof()) {
    if (r.RecordName() == u"sst") ReadActualSST();
    else r.FinishTagAndIgnoreChildren();
  }
}

void TXlsxRecordLoader::ReadActualSST() {
  TOpenXmlReader& r = FDataStream;
  // count and uniqueCount are not trusted: the table grows with the items really there.
  const std::u16string raw = r.RecordRawName();
  if (r.IsSimpleTag()) {
    r.NextTag();
    return;
  }
  if (FSST) ReserveSSTRoom(r, *FSST);
  std::u16string text;
  // The cursor stands on the table's start tag or on the last tag of an item read: the plain
  // items after it are read in place, the rest one tag at a time.
  bool onNextTag = false;
  for (;;) {
    if (!onNextTag) {
      if (FSST) ReadPlainStrings(r, FWorkbook, *FSST, text);
      r.NextTag();
    }
    onNextTag = false;
    if (r.AtEndElement(raw)) break;
    if (r.RecordName() == u"si") {
      std::unique_ptr<TxSSTRecord> item = TxSSTRecord::ReadItem(r, MaxCellTextLength);
      if (FSST) FSST->LoadXml(FWorkbook, item->Text, item->Runs);
    } else {
      if (FSST) FSST->AddFutureStorage(KeptXml(r));
      else r.FinishTagAndIgnoreChildren();
      onNextTag = true;
    }
  }
  if (FSST) FSST->FinishLoading();
}

// ---- styles

void TXlsxRecordLoader::ReadStyles(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  r.SelectStyles();
  TLenientValuesScope lenient(r);
  if (!r.NextTag()) return;
  while (!r.Eof()) {
    if (r.RecordName() == u"styleSheet") ReadActualStyles(globals);
    else r.FinishTagAndIgnoreChildren();
  }
}

void TXlsxRecordLoader::ReadActualStyles(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  std::u16string raw;
  if (!EnterChildren(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    if (name == u"numFmts") ReadNumFmts(globals);
    else if (name == u"fonts") ReadFonts(globals);
    else if (name == u"fills") ReadFills(globals);
    else if (name == u"borders") ReadBorders(globals);
    else if (name == u"cellStyleXfs") ReadXFs(globals, true);
    else if (name == u"cellXfs") ReadXFs(globals, false);
    else if (name == u"cellStyles") ReadCellStyles(globals);
    else if (name == u"dxfs") ReadDxfs(*globals.DXFList);
    else if (name == u"tableStyles") ReadTableStyles(*globals.XlsxTableStyles, 0);
    else if (name == u"colors") ReadColors(globals);
    else globals.AddStylesFutureStorage(KeptXml(r));
  }
}

void TXlsxRecordLoader::ReadNumFmts(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  const bool recovery = FWorkbook && FWorkbook->IgnoreErrorActions;
  const std::u16string location = FWorkbook ? FWorkbook->Get_ActiveFileName() : std::u16string();
  ForEachChild(u"numFmt", [&] {
    globals.Formats->SetBucket(std::make_unique<TFormatRecord>(r.GetAttribute(u"formatCode"),
                                                               r.GetAttributeAsInt(u"numFmtId", -1), recovery, location));
    r.FinishTagAndIgnoreChildren();
  });
}

void TXlsxRecordLoader::ReadFonts(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  ForEachChild(u"font", [&] {
    TVevFont font;
    TVevApplyFont apply;
    TXlsxFontReaderWriter::ReadFont(r, font, apply);
    globals.Fonts->Add(std::make_unique<TFontRecord>(font));
  });
}

void TXlsxRecordLoader::ReadFills(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  ForEachChild(u"fill", [&] {
    TCondFmtApplyFill flags;
    TVevFillPattern fill = TVevFillPattern::Create();
    TXlsxFillReaderWriter::LoadFromXml(r, false, flags, fill);
    // Duplicates too: fillId counts positions in the file.
    globals.Patterns->AddForced(fill);
  });
}

void TXlsxRecordLoader::ReadBorders(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  ForEachChild(u"border", [&] {
    TVevApplyBorders flags;
    TVevBorders borders = TVevBorders::Create();
    TXlsxBorderReaderWriter::LoadFromXml(r, flags, nullptr, borders);
    globals.Borders->AddForced(borders);
  });
}

void TXlsxRecordLoader::ReadXFs(TWorkbookGlobals& globals, bool isStyle) {
  TXFRecordList& list = isStyle ? *globals.StyleXF : *globals.CellXF;
  ForEachChild(u"xf", [&] { list.Add(ReadXF(isStyle)); });
}

bool TXlsxRecordLoader::GetLinkedStyle(std::u16string_view attribute, bool isStyle) {
  // A style includes a property unless it says "0"; a cell takes it from its style unless it
  // applies its own.
  return isStyle ? FDataStream.GetAttributeAsBool(attribute, true) : !FDataStream.GetAttributeAsBool(attribute, false);
}

std::unique_ptr<TXFRecord> TXlsxRecordLoader::ReadXF(bool isStyle) {
  TOpenXmlReader& r = FDataStream;
  TLinkedStyle linked;
  linked.AutoLinks = false;
  linked.NumberFormatFromStyle = GetLinkedStyle(u"applyNumberFormat", isStyle);
  linked.FontFromStyle = GetLinkedStyle(u"applyFont", isStyle);
  linked.FillFromStyle = GetLinkedStyle(u"applyFill", isStyle);
  linked.BorderFromStyle = GetLinkedStyle(u"applyBorder", isStyle);
  linked.AlignmentFromStyle = GetLinkedStyle(u"applyAlignment", isStyle);
  linked.ProtectionFromStyle = GetLinkedStyle(u"applyProtection", isStyle);
  const int32_t format = r.GetAttributeAsInt(u"numFmtId", 0);
  const int32_t fill = r.GetAttributeAsInt(u"fillId", 0);
  const int32_t border = r.GetAttributeAsInt(u"borderId", 0);
  const int32_t parent = isStyle ? 4095 : r.GetAttributeAsInt(u"xfId", 0);
  const int32_t font = FixFont4(r.GetAttributeAsInt(u"fontId", 0));
  const bool quotePrefix = !isStyle && r.GetAttributeAsBool(u"quotePrefix", false);
  const bool pivotButton = r.GetAttributeAsBool(u"pivotButton", false);
  auto xf = std::make_unique<TXFRecord>(font, format, fill, border, isStyle, parent, THVevAlignment::General,
                                        TVVevAlignment::Bottom, true, false, false, false, quotePrefix, 0,
                                        TVevReadingOrder{}, 0, pivotButton, linked);
  std::u16string raw;
  if (!EnterChildren(r, raw)) return xf;
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    if (name == u"alignment") {
      ReadAlignment(xf->Alignment);
      r.FinishTagAndIgnoreChildren();
    } else if (name == u"protection") {
      ReadProtection(xf->Protection);
      r.FinishTagAndIgnoreChildren();
    } else {
      xf->AddFutureStorage(KeptXml(r));
    }
  }
  xf->InvalidateCachedHashCode();
  return xf;
}

void TXlsxRecordLoader::ReadProtection(TVevProtection& protection) {
  protection.Locked = FDataStream.GetAttributeAsBool(u"locked", true);
  protection.Hidden = FDataStream.GetAttributeAsBool(u"hidden", false);
}

void TXlsxRecordLoader::ReadApplyProtection(bool& locked, bool& hidden) {
  locked = FDataStream.HasAttribute(u"locked");
  hidden = FDataStream.HasAttribute(u"hidden");
}

void TXlsxRecordLoader::ReadCellStyles(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  ForEachChild(u"cellStyle", [&] {
    auto style = TStyleRecord::CreateFromXlsx(r.GetAttribute(u"name"), r.GetAttributeAsInt(u"xfId", 0),
                                              r.GetAttributeAsInt(u"builtinId", -1), r.GetAttributeAsInt(u"iLevel", -1),
                                              r.GetAttributeAsBool(u"hidden", false),
                                              r.GetAttributeAsBool(u"customBuiltin", false));
    std::u16string raw;
    if (EnterChildren(r, raw))
      while (!r.AtEndElement(raw)) style->AddFutureStorage(KeptXml(r));
    globals.Styles->Add(std::move(style));
  });
}

void TXlsxRecordLoader::ReadColors(TWorkbookGlobals& globals) {
  TOpenXmlReader& r = FDataStream;
  std::u16string raw;
  if (!EnterChildren(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    if (name == u"indexedColors") {
      int32_t i = 0;
      ForEachChild(u"rgbColor", [&] {
        // Entries 0 to 7 are the fixed colours; the palette holds 8 to 63.
        if (i >= 8 && i < 64) {
          const uint32_t rgb = static_cast<uint32_t>(r.GetAttributeAsHex(u"rgb", 0)) | 0xFF000000u;
          globals.SetColorPalette(i - 8, TUIColor::FromArgb(rgb));
        }
        ++i;
        r.FinishTagAndIgnoreChildren();
      });
    } else if (name == u"mruColors") {
      TFutureStorage::Add(globals.RecentColors, KeptXml(r));
    } else {
      r.FinishTagAndIgnoreChildren();
    }
  }
}

} // namespace sarvex
