// Document properties in XLS saves: the property-set streams written from the properties a
// workbook holds (set through the API or read from XLSX), the stored streams kept where nothing
// changed, and read back by this library, python3-olefile and LibreOffice. Also the properties
// an XLSX save keeps, and property sets of an XLS source that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "SavedBytes.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "WorkbookFixtures.h"
#include "../core/ErrorOf.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/xls/FileProps.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/Ole2PropertyWriter.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::test::Shell;
using morvaine::test::TStderr;
using morvaine::test::TTempDir;
namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view Summary = u"\u0005SummaryInformation";
constexpr std::u16string_view DocSummary = u"\u0005DocumentSummaryInformation";

TPropertyId P(int32_t id) { return static_cast<TPropertyId>(id); }

// The bytes of a stream of a compound file; empty when it has none.
std::vector<uint8_t> StreamOf(const std::vector<uint8_t>& file, std::u16string_view name) {
  TReadOnlyMemoryStream in(file);
  TOle2File ole(in);
  std::vector<uint8_t> bytes;
  if (ole.SelectStream(name, true)) {
    bytes.resize(static_cast<size_t>(ole.Length()));
    ole.Read(bytes);
  }
  return bytes;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  const std::string text = morvaine::test::ReadAll(path);
  return {text.begin(), text.end()};
}

// The compound file with one stream holding other bytes.
std::vector<uint8_t> ReplaceStream(const std::vector<uint8_t>& file, std::u16string_view name,
                                   const std::vector<uint8_t>& bytes) {
  TReadOnlyMemoryStream in(file);
  TMemoryStream out;
  {
    TOle2File ole(in);
    ole.PrepareForWrite(out, name, {});
    ole.WriteRaw(bytes, static_cast<int32_t>(bytes.size()));
    ole.FinishStream();
  }
  return {out.Memory().begin(), out.Memory().end()};
}

TXlsFile& WithXlsx(TXlsFile& xls) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  return xls;
}

struct TLeftOut : ISarvexTraceListener {
  std::vector<std::u16string> Members;
  void OnError(const TSarvexErrorInfo& info) override {
    if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&info)) Members.push_back(left->Member);
  }
};

// Standard properties by id and the texts set for them (UTF-16 beyond Latin-1 included).
const std::map<int32_t, std::u16string> Standard = {
    {2, u"Prévision € 2030"}, {3, u"Budget"},  {4, u"Ana"},   {5, u"cash; plan"},     {6, u"Checked twice"},
    {8, u"Bo"},               {65537, u"Ops"}, {65549, u"Cy"}, {65550, u"ACME Ltd"}, {65564, u"1.2"},
};

void SetProperties(TXlsFile& xls) {
  for (const auto& [id, text] : Standard) xls.SetStandardProperty(P(id), text);
  xls.SetCustomProperty(u"Client", TDocumentCustomProperty::Create(u"Client", u"", 2, u"Zoë", 0, u""));
  xls.SetCustomProperty(u"Ratio", TDocumentCustomProperty::Create(u"Ratio", u"", 3, u"2.5", 1, u""));
  xls.SetCustomProperty(u"Count", TDocumentCustomProperty::Create(u"Count", u"", 4, u"42", 2, u""));
  xls.SetCustomProperty(u"Done", TDocumentCustomProperty::Create(u"Done", u"", 5, u"true", 3, u""));
}

} // namespace

// A vector of two UTF-16 texts, as stored (VT_VECTOR | VT_LPWSTR).
std::vector<uint8_t> TextVector() {
  std::vector<uint8_t> v = {0x1F, 0x10, 0, 0, 2, 0, 0, 0};
  for (const std::u16string_view text : {u"a", u"b"}) {
    const std::vector<uint8_t> one = TOle2PropertyWriter::Text(text);
    v.insert(v.end(), one.begin() + 4, one.end());
  }
  return v;
}

// The text of a blob of UTF-16 with its terminator, as the hyperlink base is stored.
std::vector<uint8_t> WideBlob(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  for (const char16_t c : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  bytes.insert(bytes.end(), {0, 0});
  return TOle2PropertyWriter::Blob(bytes);
}

// An XLS file whose document summary holds a user-defined section with the hyperlink base, the
// hyperlink list (a blob), a text, a 64-bit number, a linked text and a vector.
std::vector<uint8_t> XlsWithUserDefinedSection(TOleSection& userDefined) {
  using W = TOle2PropertyWriter;
  TXlsFile base;
  base.NewFile(1);
  TOleSection first{W::DocumentSummaryFmtId, {}};
  first.Values[1] = W::Int16(W::UnicodeCodePage);
  first.Values[15] = W::Text(u"ACME Ltd");
  userDefined = TOleSection{W::UserDefinedFmtId, {}};
  userDefined.Values[0] = W::Dictionary(
      {{2, u"_PID_LINKBASE"}, {3, u"_PID_HLINKS"}, {4, u"Client"}, {5, u"Big"}, {6, u"Tags"}, {7, u"Total"}});
  userDefined.Values[1] = W::Int16(W::UnicodeCodePage);
  userDefined.Values[2] = WideBlob(u"http://base.example/docs/");
  userDefined.Values[3] = W::Blob(std::vector<uint8_t>{1, 2, 3, 4, 5, 6});
  userDefined.Values[4] = W::Text(u"Zoë");
  userDefined.Values[5] = W::Int64(int64_t{1} << 40);
  userDefined.Values[6] = TextVector();
  userDefined.Values[7] = W::Double(12.5);
  userDefined.Values[7 | 0x01000000] = W::Text(u"Sheet1!A1");
  return ReplaceStream(sarvex::test::SaveXls(base), DocSummary, W::Write({first, userDefined}));
}

std::vector<std::u16string> CustomTexts(TXlsFile& xls) {
  std::vector<std::u16string> r;
  for (const TDocumentCustomProperty& p : xls.GetAllCustomProperties())
    r.push_back(p.Name + u"=" + p.Value + (p.LinkText.empty() ? u"" : u" -> " + p.LinkText));
  return r;
}

// Properties set through the API are written to both property sets, the custom ones in the
// user-defined section with their names; an XLS save refused them before.
TEST(XlsFilePropertySets, PropertiesSetThroughTheApiAreWrittenAndReadBack) {
  TXlsFile xls;
  xls.NewFile(1);
  SetProperties(xls);
  const std::vector<uint8_t> saved = sarvex::test::SaveXls(xls);

  TReadOnlyMemoryStream in(saved);
  TXlsFile back;
  back.Open(in);
  for (const auto& [id, text] : Standard) EXPECT_EQ(back.GetStandardProperty(P(id)), text) << id;
  std::vector<TOleSection> sections;
  ASSERT_TRUE(TOle2PropertyWriter::ReadSections(StreamOf(saved, DocSummary), sections));
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[1].FmtId, TOle2PropertyWriter::UserDefinedFmtId);
  // The dictionary, the code page and the four properties.
  EXPECT_EQ(sections[1].Values.size(), 6u);
  EXPECT_EQ(sections[1].Values.at(4), TOle2PropertyWriter::Int32(42));
  EXPECT_EQ(sections[1].Values.at(5), TOle2PropertyWriter::Boolean(true));
}

// Streams nothing changed are copied byte for byte; a changed title rewrites the summary set
// with every other property it held, and the document summary with its custom section stays.
TEST(XlsFilePropertySets, StoredSetsAreKeptAroundWhatChanged) {
  TXlsFile xls;
  if (!sarvex::test::OpenSample(xls, "sheetjs-custom_properties.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
  const std::vector<uint8_t> source =
      FileBytes(fs::path(morvaine::test::CorpusDir()) / "xls" / "sheetjs-custom_properties.xls");
  xls.Set_PreserveCreationDate(true);
  xls.Set_PreserveModifiedDate(true);
  std::vector<uint8_t> saved = sarvex::test::SaveXls(xls);
  EXPECT_EQ(StreamOf(saved, Summary), StreamOf(source, Summary));
  EXPECT_EQ(StreamOf(saved, DocSummary), StreamOf(source, DocSummary));

  xls.SetStandardProperty(P(2), u"Renamed");
  saved = sarvex::test::SaveXls(xls);
  EXPECT_EQ(StreamOf(saved, DocSummary), StreamOf(source, DocSummary));
  std::vector<TOleSection> before, after;
  ASSERT_TRUE(TOle2PropertyWriter::ReadSections(StreamOf(source, Summary), before));
  ASSERT_TRUE(TOle2PropertyWriter::ReadSections(StreamOf(saved, Summary), after));
  EXPECT_EQ(after[0].Values.at(2), TOle2PropertyWriter::Text(u"Renamed"));
  before[0].Values.erase(2);
  after[0].Values.erase(2);
  EXPECT_EQ(after[0].Values, before[0].Values);
  TReadOnlyMemoryStream in(saved);
  TXlsFile back;
  back.Open(in);
  EXPECT_EQ(back.GetStandardProperty(P(2)), u"Renamed");
  EXPECT_EQ(back.GetStandardProperty(P(4)), u"Pony Foo");
  // A custom property set beside the source's: the user-defined section is written anew with
  // all of them.
  xls.SetCustomProperty(u"Client", TDocumentCustomProperty::Create(u"Client", u"", 2, u"ACME", 0, u""));
  saved = sarvex::test::SaveXls(xls);
  TReadOnlyMemoryStream again(saved);
  TXlsFile reread;
  reread.Open(again);
  std::vector<std::u16string> names;
  for (const TDocumentCustomProperty& p : reread.GetAllCustomProperties()) names.push_back(p.Name + u"=" + p.Value);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Client=ACME", u"Text Prop=aha!", u"Status=2", u"Counter=-3.14",
                                                u"I am a boolean=true", u"Date completed=1967-03-09T16:30:00Z"}));
}

// A source without property sets is saved without them until a property is set; then both
// streams are added to the compound file.
TEST(XlsFilePropertySets, ASourceWithoutPropertySetsGetsThemWhenAPropertyIsSet) {
  TXlsFile xls;
  if (!sarvex::test::OpenSample(xls, "xlwt-mini.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
  EXPECT_TRUE(StreamOf(sarvex::test::SaveXls(xls), Summary).empty());
  xls.SetStandardProperty(P(4), u"Ana");
  xls.SetStandardProperty(P(65550), u"ACME");
  const std::vector<uint8_t> saved = sarvex::test::SaveXls(xls);
  TReadOnlyMemoryStream in(saved);
  TXlsFile back;
  back.Open(in);
  EXPECT_EQ(back.GetStandardProperty(P(4)), u"Ana");
  EXPECT_EQ(back.GetStandardProperty(P(65550)), u"ACME");
  int32_t xf = -1;
  EXPECT_EQ(back.GetCellValue(1, 1, xf), xls.GetCellValue(1, 1, xf));
}

// A summary set Sarvex cannot read does not stop an XLSX save: its properties are left out with
// one entry, and the document summary's are written.
TEST(XlsFilePropertySets, AnUnreadableSetIsLeftOutOfAnXlsxSave) {
  TXlsFile xls;
  WithXlsx(xls).NewFile(1);
  TOleSection section{TOle2PropertyWriter::DocumentSummaryFmtId, {}};
  section.Values[15] = TOle2PropertyWriter::Text(u"ACME");
  xls.OtherStreams = ReplaceStream(xls.OtherStreams, DocSummary, TOle2PropertyWriter::Write({section}));
  xls.OtherStreams = ReplaceStream(xls.OtherStreams, Summary, {'n', 'o', 't', ' ', 'a', ' ', 's', 'e', 't'});
  TMemoryStream out;
  TLeftOut leftOut;
  {
    TSarvexTrace::TListenerScope scope(leftOut);
    xls.Save(out, TFileFormats::Xlsx);
  }
  EXPECT_EQ(leftOut.Members, std::vector<std::u16string>{u"document properties (summary information)"});
  out.SetPosition(0);
  TXlsFile back;
  WithXlsx(back).Open(out);
  EXPECT_EQ(back.GetStandardProperty(P(65550)), u"ACME");
}

// An XLSX save writes the last author and the revision as read, not the creator in their place.
TEST(XlsFilePropertySets, AnXlsxSaveKeepsTheLastAuthorAndTheRevision) {
  TXlsFile xls;
  WithXlsx(xls).NewFile(1);
  xls.SetStandardProperty(P(4), u"Ana");
  // As the XLSX reader leaves them: stored, without a flag to keep them.
  xls.FileProps().Core->LastModifiedBy = u"Bo";
  xls.FileProps().Core->Revision = u"7";
  TMemoryStream out;
  xls.Save(out, TFileFormats::Xlsx);
  out.SetPosition(0);
  TXlsFile back;
  WithXlsx(back).Open(out);
  EXPECT_EQ(back.GetStandardProperty(P(8)), u"Bo");
  EXPECT_EQ(back.GetStandardProperty(P(9)), u"7");
}

// A workbook openpyxl made (with its default creator), custom properties set through the API:
// the XLS save is read by olefile and LibreOffice, which finds every property (and writes its
// numbers as doubles).
TEST(XlsFilePropertySetsInterop, OlefileAndLibreOfficeReadThePropertySets) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl, olefile'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl or python3-olefile is not installed";
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  TTempDir dir;
  dir.Write("make.py", R"PY(
import sys, openpyxl
wb = openpyxl.Workbook()
wb.active['A1'] = 'x'
wb.properties.title = 'Prévision € 2030'
wb.properties.keywords = 'cash'
wb.properties.lastModifiedBy = 'Bo'
wb.save(sys.argv[1])
)PY");
  const fs::path source = dir.Path / "source.xlsx";
  const auto made = Shell("/usr/bin/python3 " + (dir.Path / "make.py").string() + " " + source.string(), TStderr::Merge);
  ASSERT_EQ(made.Status, 0) << made.Out;
  TXlsFile xls;
  WithXlsx(xls).Open(source.u16string());
  xls.SetCustomProperty(u"Client", TDocumentCustomProperty::Create(u"Client", u"", 2, u"Zoë", 0, u""));
  xls.SetCustomProperty(u"Count", TDocumentCustomProperty::Create(u"Count", u"", 3, u"42", 2, u""));
  const fs::path saved = dir.Path / "saved.xls";
  xls.Save(saved.u16string());

  const fs::path lo = dir.Path / "lo";
  fs::create_directories(lo);
  const auto converted = morvaine::test::ConvertWithLibreOffice({saved}, "xlsx", lo, dir.Path / "profile");
  ASSERT_TRUE(fs::exists(lo / "saved.xlsx")) << converted.Out;
  dir.Write("check.py", R"PY(
import sys, zipfile, re, olefile, openpyxl
meta = olefile.OleFileIO(sys.argv[1]).get_metadata()
# Texts are UTF-16 strings, which this olefile gives with their terminator.
print(*(v.rstrip('\0') for v in (meta.title, meta.author, meta.last_saved_by, meta.keywords)))
props = openpyxl.load_workbook(sys.argv[2]).properties
print(props.title, props.creator, props.keywords)
custom = zipfile.ZipFile(sys.argv[2]).read('docProps/custom.xml').decode()
print(re.findall(r'name="([^"]*)"[^>]*><vt:(\w+)>([^<]*)<', custom))
)PY");
  const auto run = Shell("/usr/bin/python3 " + (dir.Path / "check.py").string() + " " + saved.string() + " " +
                             (lo / "saved.xlsx").string(),
                         TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(run.Out, "Prévision € 2030 openpyxl Bo cash\n"
                     "Prévision € 2030 openpyxl cash\n"
                     "[('Client', 'lpwstr', 'Zoë'), ('Count', 'r8', '42')]\n");
}

// The user-defined section of an XLS file: its plain values become custom properties and its
// hyperlink base the workbook's, written to custom.xml and app.xml and read back; the entries
// kept neither way (the hyperlink list, a vector) are left out of the package, each named, and
// written back as stored by an XLS save that renews the section. Back from the package, an XLS
// save writes the custom properties and the hyperlink base again.
TEST(XlsFilePropertySets, CustomPropertiesAndHyperlinkBaseGoBothWays) {
  TOleSection stored;
  const std::vector<uint8_t> source = XlsWithUserDefinedSection(stored);
  TReadOnlyMemoryStream in(source);
  TXlsFile xls;
  WithXlsx(xls).Open(in);
  const std::vector<std::u16string> expected = {u"Client=Zoë", u"Big=1099511627776", u"Total=12.5 -> Sheet1!A1"};
  EXPECT_EQ(CustomTexts(xls), expected);
  EXPECT_EQ(xls.OleHyperlinkBase(), u"http://base.example/docs/");
  // Nothing changed: the stream is kept as it was.
  EXPECT_EQ(StreamOf(sarvex::test::SaveXls(xls), DocSummary), StreamOf(source, DocSummary));

  TMemoryStream package;
  TLeftOut leftOut;
  {
    TSarvexTrace::TListenerScope scope(leftOut);
    xls.Save(package, TFileFormats::Xlsx);
  }
  EXPECT_EQ(leftOut.Members, (std::vector<std::u16string>{u"custom document property \"_PID_HLINKS\" of the XLS source",
                                                          u"custom document property \"Tags\" of the XLS source"}));
  package.SetPosition(0);
  TXlsFile fromPackage;
  WithXlsx(fromPackage).Open(package);
  EXPECT_EQ(CustomTexts(fromPackage), expected);
  ASSERT_TRUE(fromPackage.FileProps().Extended);
  EXPECT_EQ(fromPackage.FileProps().Extended->HyperlinkBase, u"http://base.example/docs/");
  EXPECT_EQ(fromPackage.GetStandardProperty(P(65550)), u"ACME Ltd");

  // A changed property renews the section around the entries kept as stored.
  xls.SetCustomProperty(u"Client", TDocumentCustomProperty::Create(u"Client", u"", 4, u"Bo", 0, u""));
  const std::vector<uint8_t> renewed = sarvex::test::SaveXls(xls);
  std::vector<TOleSection> sections;
  ASSERT_TRUE(TOle2PropertyWriter::ReadSections(StreamOf(renewed, DocSummary), sections));
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[1].Values.at(3), stored.Values.at(3));
  EXPECT_EQ(sections[1].Values.at(6), stored.Values.at(6));
  TReadOnlyMemoryStream renewedIn(renewed);
  TXlsFile back;
  back.Open(renewedIn);
  EXPECT_EQ(CustomTexts(back), (std::vector<std::u16string>{u"Client=Bo", u"Big=1099511627776", u"Total=12.5 -> Sheet1!A1"}));
  EXPECT_EQ(back.OleHyperlinkBase(), u"http://base.example/docs/");
  EXPECT_EQ(back.GetStandardProperty(P(65550)), u"ACME Ltd");

  // From the package to XLS.
  const std::vector<uint8_t> xlsFromPackage = sarvex::test::SaveXls(fromPackage);
  TReadOnlyMemoryStream fromXlsx(xlsFromPackage);
  TXlsFile again;
  again.Open(fromXlsx);
  EXPECT_EQ(CustomTexts(again), expected);
  EXPECT_EQ(again.OleHyperlinkBase(), u"http://base.example/docs/");
}

// The custom properties of an XLS file from the corpus, with a hyperlink base set, in both saves:
// read by olefile (the XLS property set) and from the package's parts, and by LibreOffice, which
// opens both saves and keeps the properties in its ODS conversion.
TEST(XlsFilePropertySetsInterop, CustomPropertiesOfBothSavesAreReadByOthers) {
  if (Shell("/usr/bin/python3 -c 'import olefile'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-olefile is not installed";
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  TXlsFile xls;
  if (!sarvex::test::OpenSample(WithXlsx(xls), "sheetjs-custom_properties.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
  // Setting the company (as stored) makes the extended properties to hold the hyperlink base.
  xls.SetStandardProperty(P(65550), u"Vector Inc");
  xls.FileProps().Extended->HyperlinkBase = u"http://base.example/docs/";
  TTempDir dir;
  const fs::path ours[] = {dir.Path / "a.xls", dir.Path / "b.xlsx"};
  for (const fs::path& file : ours) xls.Save(file.u16string());
  const fs::path lo = dir.Path / "lo";
  fs::create_directories(lo);
  const auto converted = morvaine::test::ConvertWithLibreOffice({ours[0], ours[1]}, "ods", lo, dir.Path / "profile");
  ASSERT_TRUE(fs::exists(lo / "a.ods") && fs::exists(lo / "b.ods")) << converted.Out;
  dir.Write("check.py", R"PY(
import sys, json, re, zipfile
sys.path.insert(0, sys.argv[1])
import custom_props_roundtrip as c
for path in sys.argv[2:4]:
    print(json.dumps(c.custom_properties(open(path, 'rb').read(), 'xls' if path.endswith('.xls') else 'xlsx'), sort_keys=True))
for path in sys.argv[4:]:
    meta = zipfile.ZipFile(path).read('meta.xml').decode()
    print(sorted(re.findall(r'<meta:user-defined meta:name="([^"]*)"[^>]*>([^<]*)<', meta)))
)PY");
  const auto run = Shell("/usr/bin/python3 " + (dir.Path / "check.py").string() + " " + morvaine::test::SourceDir() +
                             "/tests/sarvex/api/scripts " + ours[0].string() + " " + ours[1].string() + " " +
                             (lo / "a.ods").string() + " " + (lo / "b.ods").string(),
                         TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  const std::string properties = R"J({"(hyperlink base)": "http://base.example/docs/", "Counter": -3.14, )J"
                                 R"J("Date completed": "1967-03-09T16:30:00Z", "I am a boolean": true, "Status": 2, )J"
                                 R"J("Text Prop": "aha!"})J";
  // LibreOffice lists the extended properties of a package, the hyperlink base among them, with
  // the custom ones.
  const std::string custom = "('Counter', '-3.14'), ('Date completed', '1967-03-09T16:30:00'), ";
  EXPECT_EQ(run.Out, properties + "\n" + properties + "\n[" + custom +
                         "('I am a boolean', 'true'), ('Status', '2'), ('Text Prop', 'aha!')]\n"
                         "[('AppVersion', '06.0017'), ('Company', 'Vector Inc'), " +
                         custom +
                         "('HyperlinkBase', 'http://base.example/docs/'), ('I am a boolean', 'true'), "
                         "('Manager', 'Despicable Drew'), ('OOXMLCorePropertyCategory', 'Quirky'), ('Status', '2'), "
                         "('Text Prop', 'aha!')]\n");
}
