/*
 * Turns the attributes and child elements of the print settings into the fields and records of a
 * TPageSetup. The four side margins go straight to the page setup. The header and footer margins
 * and most of the pageSetup element go to its setup record, which is created when a reader first
 * needs it. Each reader takes the attributes while the cursor still stands on the element and only
 * then moves on.
 */
#include "sarvex/workbook/ReadLimits.h"
#include "sarvex/xlsx/XlsxPageSetupReader.h"

#include <string>
#include <vector>

#include "sarvex/core/HeaderAndFooter.h"
#include "sarvex/records/PageSetupRecords.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex::XlsxPageSetupReader {

namespace {
// The printer-driver settings of a part keep two reserved bytes in front of the part's bytes.
constexpr int32_t PrinterSettingsReserved = 2;

// An existing record is kept, so values stored from an earlier element survive. The dereference
// relies on EnsureRequiredRecords having filled p.Setup.
TSetupRecord& Setup(TPageSetup& p) {
  if (!p.Setup) p.EnsureRequiredRecords(false);
  return *p.Setup;
}
} // namespace

void ReadPageMargins(TOpenXmlReader& r, TPageSetup& p, bool chartNames) {
  // A margin missing from the element is stored as 0; it does not keep what the page setup held
  // before.
  p.LeftMargin = r.GetAttributeAsDouble(chartNames ? u"l" : u"left", 0);
  p.RightMargin = r.GetAttributeAsDouble(chartNames ? u"r" : u"right", 0);
  p.TopMargin = r.GetAttributeAsDouble(chartNames ? u"t" : u"top", 0);
  p.BottomMargin = r.GetAttributeAsDouble(chartNames ? u"b" : u"bottom", 0);
  Setup(p).Set_HeaderMargin(r.GetAttributeAsDouble(u"header", 0));
  Setup(p).Set_FooterMargin(r.GetAttributeAsDouble(u"footer", 0));
  r.FinishTag();
}

void ReadPageSetup(TOpenXmlReader& r, TPageSetup& p) {
  TSetupRecord& s = Setup(p);
  // The record keeps 16-bit values: others (printers report resolutions such as 4294967292)
  // leave the setting at its default.
  const auto word = [&](std::u16string_view name, int64_t defaultValue, void (TSetupRecord::*set)(int32_t)) {
    // Read as 64 bits because a value such as 4294967292 does not fit in int32_t. It is above
    // 0xFFFF, so the setter is not called; an absent attribute does call it, with the default.
    const int64_t v = r.GetAttributeAsLong(name, defaultValue);
    if (v >= 0 && v <= 0xFFFF) (s.*set)(static_cast<int32_t>(v));
  };
  word(u"paperSize", 1, &TSetupRecord::Set_PaperSize);
  s.Set_Scale(ClampRead(r.GetAttributeAsLong(u"scale", 100), PrintScaleLimit, u"pageSetup scale"));
  word(u"fitToWidth", 1, &TSetupRecord::Set_FitWidth);
  word(u"fitToHeight", 1, &TSetupRecord::Set_FitHeight);
  word(u"copies", 1, &TSetupRecord::Set_Copies);
  word(u"horizontalDpi", 600, &TSetupRecord::Set_HPrintRes);
  word(u"verticalDpi", 600, &TSetupRecord::Set_VPrintRes);
  const int64_t first = r.GetAttributeAsLong(u"firstPageNumber", 1);
  const std::u16string orientation = r.GetAttribute(u"orientation");
  const std::u16string comments = r.GetAttribute(u"cellComments");
  const std::u16string errors = r.GetAttribute(u"errors");
  // Options packed into one word. For example portrait, comments "atEnd" and errors "dash" give
  // 0x02 | 0x20 | 0x200 | 0x800 = 0xA22.
  int32_t bits = 0;
  if (r.GetAttribute(u"pageOrder") == u"overThenDown") bits |= 0x01;
  if (orientation == u"portrait") bits |= 0x02;
  // Inverted: the bit is set only when the file explicitly turns the printer defaults off.
  if (!r.GetAttributeAsBool(u"usePrinterDefaults", true)) bits |= 0x04;
  if (r.GetAttributeAsBool(u"blackAndWhite", false)) bits |= 0x08;
  if (r.GetAttributeAsBool(u"draft", false)) bits |= 0x10;
  if (!comments.empty() && comments != u"none") bits |= 0x20;
  if (orientation == u"default") bits |= 0x40;
  const bool useFirst = r.GetAttributeAsBool(u"useFirstPageNumber", false);
  if (useFirst) bits |= 0x80;
  if (comments == u"atEnd") bits |= 0x200;
  // A two-bit number in bits 10 and 11; other texts, or none, leave it 0.
  if (errors == u"blank") bits |= 1 << 10;
  else if (errors == u"dash") bits |= 2 << 10;
  else if (errors == u"NA") bits |= 3 << 10;
  s.SetPrintOptions(bits);
  if (useFirst) s.Set_PageStart(static_cast<int16_t>(first & 0xFFFF));
  std::u16string target, contentType;
  const std::vector<uint8_t> data =
      r.GetRelationshipData(u"id", PrinterSettingsReserved, PrinterSettingsReserved, target, contentType);
  // The buffer starts with the two reserved bytes, so only a longer one holds any settings.
  if (data.size() > static_cast<size_t>(PrinterSettingsReserved)) p.Pls = TPlsRecord::FromLongData(data);
  r.FinishTag();
}

void ReadHeaderFooter(TOpenXmlReader& r, TPageSetup& p) {
  THeaderAndFooter& hf = p.HeaderAndFooter;
  hf.DiffEvenPages = r.GetAttributeAsBool(u"differentOddEven", false);
  hf.DiffFirstPage = r.GetAttributeAsBool(u"differentFirst", false);
  hf.ScaleWithDoc = r.GetAttributeAsBool(u"scaleWithDoc", true);
  hf.AlignMargins = r.GetAttributeAsBool(u"alignWithMargins", true);
  std::u16string raw;
  // The flags above are attributes and must be read before this moves the cursor.
  if (!TXlsxRecordLoader::EnterChildren(r, raw)) return;
  while (!r.AtEndElement(raw)) {
    const std::u16string name = r.RecordName();
    if (name == u"oddHeader") hf.Set_DefaultHeader(r.ReadValueAsString());
    else if (name == u"oddFooter") hf.Set_DefaultFooter(r.ReadValueAsString());
    else if (name == u"evenHeader") hf.Set_EvenHeader(r.ReadValueAsString());
    else if (name == u"evenFooter") hf.Set_EvenFooter(r.ReadValueAsString());
    else if (name == u"firstHeader") hf.Set_FirstHeader(r.ReadValueAsString());
    else if (name == u"firstFooter") hf.Set_FirstFooter(r.ReadValueAsString());
    else r.FinishTagAndIgnoreChildren();
  }
}

} // namespace sarvex::XlsxPageSetupReader
