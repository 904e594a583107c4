// The document property parts: core (Dublin Core metadata), extended (application) and custom
// properties, all related from the package root.
#include "sarvex/xlsx/XlsxRecordWriter.h"

#include <cmath>

#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/XmlWriter.h"
#include "sarvex/workbook/FileEncryption.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/FileProps.h"

namespace sarvex {

namespace {
// Both the element writer and the root declarations take their namespaces from these constants.
// They have to match exactly, because an XML reader recognises dc, dcterms and xsi by the URI
// bound to them and not by the prefix.
constexpr std::u16string_view DublinCoreNs = u"http://purl.org/dc/elements/1.1/";
constexpr std::u16string_view DcmiTypeNs = u"http://purl.org/dc/dcmitype/";
constexpr std::u16string_view DcTermsNs = u"http://purl.org/dc/terms/";
constexpr std::u16string_view XsiNs = u"http://www.w3.org/2001/XMLSchema-instance";
// GetAppVersion turns this into the two-part form that goes into AppVersion; the third number is
// not written.
constexpr std::u16string_view LibraryVersion = u"6.17.3";
constexpr std::u16string_view ApplicationName = u"Sarvex Studio";

// Pads with zeros on the left and never cuts, so a value with more digits than asked for is
// appended whole: 7 with two digits gives "07", 12345 with four gives "12345".
void AppendPadded(std::u16string& text, int64_t value, int32_t digits) {
  std::u16string s = Convert::ToString(value);
  while (static_cast<int32_t>(s.size()) < digits) s.insert(s.begin(), u'0');
  text += s;
}
} // namespace

// Rounds to whole seconds first and splits into day and time afterwards, so that a time just
// before midnight carries into the next day instead of showing 60 seconds. Serial 25569.5 gives
// day 25569 and 43200 seconds, which becomes "1970-01-01T12:00:00Z". The Z is appended without any
// shift, so the caller has to pass a UTC time.
std::u16string TXlsxRecordWriter::W3CDate(double serial) {
  // Serial 0 is 1899-12-30; whole seconds, rounded.
  const int64_t seconds = std::llround(serial * 86400.0);
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Integer division truncates toward zero, so a serial before 0 leaves a negative remainder.
  // Serial -0.25 is -21600 seconds: day 0 and rest -21600 become day -1 and rest 64800, which is
  // 18:00 on 1899-12-29.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days from 1970-01-01, then the civil date (proleptic Gregorian).
  const int64_t z = days - 25569 + 719468;
  // An era is 400 years or 146097 days, counted from 0000-03-01. The adjustment for negative z
  // makes the division round down, which keeps doe within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The year of the era, 0 to 399. The three corrections take out the leap days of the 4, 100 and
  // 400 year cycles before dividing by 365.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, which puts the leap day at the end of the year. For 1970-01-01,
  // doy is 306, so mp is 10, d is 1 and m is 1.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they need one added: for
  // 1970-01-01, yoe 369 in era 4 gives 1969, then 1970.
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  std::u16string s;
  AppendPadded(s, y, 4);
  s += u'-';
  AppendPadded(s, m, 2);
  s += u'-';
  AppendPadded(s, d, 2);
  s += u'T';
  AppendPadded(s, rest / 3600, 2);
  s += u':';
  AppendPadded(s, rest / 60 % 60, 2);
  s += u':';
  AppendPadded(s, rest % 60, 2);
  s += u'Z';
  return s;
}

// An empty text leaves the element out altogether, so a property that is not set does not appear
// as an empty tag.
void TXlsxRecordWriter::WriteElementNotNull(std::u16string_view prefix, std::u16string_view ns,
                                            std::u16string_view name, std::u16string_view text) {
  if (text.empty()) return;
  FDataStream.WriteElement(name, text, true, prefix, ns);
}

void TXlsxRecordWriter::WriteElementNotNull(std::u16string_view name, std::u16string_view text) {
  if (text.empty()) return;
  FDataStream.WriteElement(name, text);
}

void TXlsxRecordWriter::WriteCoreFileProperties() {
  FDataStream.CreatePart(OpenXmlUri::CoreProps, u"application/vnd.openxmlformats-package.core-properties+xml");
  // The empty source URI makes this a relationship of the package root. The three property parts
  // use the fixed numbers 2, 3 and 4 there; a new root relationship must not reuse them.
  FDataStream.CreateRelationshipFromUri(u"", OpenXmlNs::CorePropertiesRelType, 2);
  FDataStream.WriteStartDocument(u"coreProperties", u"cp", OpenXmlNs::CorePropertiesNs);
  // The prefixes are declared once on the root, before any child is written, since attributes
  // cannot follow content. The dcterms:W3CDTF type value further down also depends on the dcterms
  // prefix being in scope.
  FDataStream.WriteAtt(u"xmlns", u"dc", u"", DublinCoreNs);
  FDataStream.WriteAtt(u"xmlns", u"dcmitype", u"", DcmiTypeNs);
  FDataStream.WriteAtt(u"xmlns", u"dcterms", u"", DcTermsNs);
  FDataStream.WriteAtt(u"xmlns", u"xsi", u"", XsiNs);
  WriteActualCoreFileProperties();
  FDataStream.WriteEndDocument();
}

void TXlsxRecordWriter::WriteActualCoreFileProperties() {
  // Stands in when the workbook has no core properties, so the code below needs no null checks. It
  // has to outlive the reference that may be bound to it.
  const TCoreFileProps empty;
  const TCoreFileProps& core = FFileProps.Core ? *FFileProps.Core : empty;
  const std::u16string_view cp = OpenXmlNs::CorePropertiesNs;
  WriteElementNotNull(u"dc", DublinCoreNs, u"title", core.Title);
  WriteElementNotNull(u"dc", DublinCoreNs, u"subject", core.Subject);
  WriteElementNotNull(u"dc", DublinCoreNs, u"creator", core.Creator);
  WriteElementNotNull(u"cp", cp, u"keywords", core.Keywords);
  WriteElementNotNull(u"cp", cp, u"lastModifiedBy", core.LastModifiedByToWrite());
  WriteElementNotNull(u"cp", cp, u"revision", core.Revision);
  // Taken once, so that created and modified are identical when both fall back to it. Without a
  // clock function the serial is 0 and the text is "1899-12-30T00:00:00Z".
  const std::u16string now = W3CDate(UtcNow ? UtcNow() : 0);
  // Writes the stored text unchanged if it is to be kept and is not empty, otherwise the current
  // time. Unlike the text properties, the two dates are therefore written even when nothing is
  // stored. Their xsi:type attribute is demanded by the core properties schema.
  const auto date = [&](std::u16string_view name, bool keep, const std::u16string& stored) {
    FDataStream.WriteStartElement(name, u"dcterms", false, DcTermsNs);
    FDataStream.WriteAtt(u"xsi", u"type", XsiNs, u"dcterms:W3CDTF");
    FDataStream.WriteString(keep && !stored.empty() ? std::u16string_view(stored) : std::u16string_view(now));
    FDataStream.WriteEndElement();
  };
  date(u"created", core.KeepCreationTime, core.Created);
  date(u"modified", core.KeepModificationTime, core.Modified);
  WriteElementNotNull(u"cp", cp, u"version", core.Version);
  WriteElementNotNull(u"dc", DublinCoreNs, u"description", core.Description);
  WriteElementNotNull(u"cp", cp, u"category", core.Category);
  WriteElementNotNull(u"cp", cp, u"contentStatus", core.ContentStatus);
}

void TXlsxRecordWriter::WriteExtendedFileProperties() {
  FDataStream.CreatePart(OpenXmlUri::AppProps,
                         u"application/vnd.openxmlformats-officedocument.extended-properties+xml");
  FDataStream.CreateRelationshipFromUri(u"", FDataStream.Namespaces().ExtendedPropertiesRelType, 3);
  FDataStream.WriteStartDocument(u"Properties", u"", FDataStream.Namespaces().ExtendedPropertiesNamespace);
  FDataStream.WriteAtt(u"xmlns", u"vt", u"", FDataStream.Namespaces().DocPropsVTypesNamespace);
  WriteActualExtendedFileProperties();
  FDataStream.WriteEndDocument();
}

void TXlsxRecordWriter::WriteActualExtendedFileProperties() {
  const TCoreFileProps* core = FFileProps.Core.get();
  // The stored name is used only if it is both marked to be kept and not empty; in the other cases
  // the library's own name is written.
  const bool keepName = core && core->KeepApplicationName && !core->ApplicationName.empty();
  FDataStream.WriteElement(u"Application", keepName ? std::u16string_view(core->ApplicationName) : ApplicationName);
  FDataStream.WriteElement(u"DocSecurity", GetDocSecurity());
  WriteHeadingPairs();
  WriteTitlesOfParts();
  if (const TExtendedFileProps* extended = FFileProps.Extended.get()) {
    WriteElementNotNull(u"Manager", extended->Manager);
    WriteElementNotNull(u"Company", extended->Company);
    WriteElementNotNull(u"Template", extended->Template);
    WriteElementNotNull(u"HyperlinkBase", extended->HyperlinkBase);
  }
  FDataStream.WriteElement(u"AppVersion", GetAppVersion(LibraryVersion));
}

// Adds up the bits of DocSecurity: 1 for a workbook password, 2 for read-only recommended, 8 for a
// shared workbook password. A workbook with both passwords gives 9. Missing protection or file
// sharing data adds nothing, so the result is then 0.
int32_t TXlsxRecordWriter::GetDocSecurity() const {
  const TWorkbookGlobals& globals = Get_Globals();
  const TWorkbookProtection* protection = globals.WorkbookProtection.get();
  const TFileSharingRecord* sharing = globals.FileEncryption ? globals.FileEncryption->FileSharing() : nullptr;
  int32_t result = 0;
  if (protection && protection->HasWorkbookPassword()) result |= 1;
  if (sharing && sharing->Get_RecommendReadOnly()) result |= 2;
  if (protection && protection->HasSharedWorkbookPassword()) result |= 8;
  return result;
}

// Writes one pair, a heading and a count, which is why the vector size is 2: the variants are the
// two halves of the pair. The count must equal the number of names WriteTitlesOfParts lists, so
// both methods use the same visibility test. Of three sheets with one hidden, this writes 2.
void TXlsxRecordWriter::WriteHeadingPairs() {
  const std::u16string_view vt = FDataStream.Namespaces().DocPropsVTypesNamespace;
  int32_t visible = 0;
  for (int32_t i = 0; i < SheetCount(); ++i)
    if (Get_Globals().GetSheetVisible(i) == TXlsSheetVisible::Visible) ++visible;
  FDataStream.WriteStartElement(u"HeadingPairs", false);
  FDataStream.WriteStartElement(u"vector", u"vt", false, vt);
  FDataStream.WriteAtt(u"size", 2);
  FDataStream.WriteAtt(u"baseType", u"variant");
  FDataStream.WriteStartElement(u"variant", u"vt", false, vt);
  FDataStream.WriteElement(u"lpstr", u"Worksheets", true, u"vt", vt);
  FDataStream.WriteEndElement();
  FDataStream.WriteStartElement(u"variant", u"vt", false, vt);
  FDataStream.WriteElement(u"i4", Convert::ToString(visible), true, u"vt", vt);
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

void TXlsxRecordWriter::WriteTitlesOfParts() {
  const std::u16string_view vt = FDataStream.Namespaces().DocPropsVTypesNamespace;
  TWorkbookGlobals& globals = Get_Globals();
  int32_t visible = 0;
  // The size attribute comes before the names, so the visible sheets are counted in a pass of
  // their own. A change to the test here must be made in the loop that writes the names too.
  for (int32_t i = 0; i < SheetCount(); ++i)
    if (globals.GetSheetVisible(i) == TXlsSheetVisible::Visible) ++visible;
  FDataStream.WriteStartElement(u"TitlesOfParts", false);
  FDataStream.WriteStartElement(u"vector", u"vt", false, vt);
  FDataStream.WriteAtt(u"size", visible);
  FDataStream.WriteAtt(u"baseType", u"lpstr");
  for (int32_t i = 0; i < SheetCount(); ++i)
    if (globals.GetSheetVisible(i) == TXlsSheetVisible::Visible)
      FDataStream.WriteElement(u"lpstr", globals.GetSheetName(i), true, u"vt", vt);
  FDataStream.WriteEndElement();
  FDataStream.WriteEndElement();
}

// Brings a version into the XX.YYYY form that AppVersion requires: "6.17.3" becomes "06.0017".
// Text without a dot gives "00.0000".
std::u16string TXlsxRecordWriter::GetAppVersion(std::u16string_view version) {
  const size_t dot = version.find(u'.');
  if (dot == std::u16string_view::npos) return u"00.0000";
  std::u16string_view major = version.substr(0, dot);
  std::u16string_view minor = version.substr(dot + 1);
  // Drops whatever follows a second dot. Without one, find returns npos and substr keeps the whole
  // piece.
  minor = minor.substr(0, minor.find(u'.'));
  const auto pad = [](std::u16string_view piece, size_t width) {
    std::u16string s(piece);
    while (s.size() < width) s.insert(s.begin(), u'0');
    // A piece longer than its width loses its tail, so the form holds for large numbers too: major
    // "123" becomes "12".
    return s.substr(0, width);
  };
  return pad(major, 2) + u"." + pad(minor, 4);
}

void TXlsxRecordWriter::WriteCustomFileProperties() {
  const TCustomFileProps* custom = FFileProps.Custom.get();
  // Leaves before the part and its relationship are created, so a workbook without custom
  // properties gets neither.
  if (!custom || !custom->HasProps()) return;
  const TOpenXmlNamespaces& ns = FDataStream.Namespaces();
  TStream& part =
      FDataStream.CreateBinPart(OpenXmlUri::CustomProps, u"application/vnd.openxmlformats-officedocument.custom-properties+xml");
  FDataStream.CreateRelationshipFromUri(u"", ns.CustomPropertiesRelType, 4);
  // This part goes through an XML writer of its own, because the properties save themselves to a
  // TXmlWriter. The vt prefix is bound on the root before Save is called, and the writer is
  // flushed at the end so that nothing stays in it when it goes out of scope.
  TXmlWriter xml(part, true);
  xml.WriteStartDocument(true, u"utf-8");
  xml.WriteStartElement(u"", u"Properties", ns.CustomPropertiesNamespace);
  xml.WriteAttributeString(u"xmlns", u"vt", u"", ns.DocPropsVTypesNamespace);
  custom->Save(xml, ns.DocPropsVTypesNamespace);
  xml.WriteEndElement();
  xml.WriteEndDocument();
  xml.Flush();
}

} // namespace sarvex
