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
#include "TestTempDir.h"
#include "WorkbookFixtures.h"
#include "../core/ErrorOf.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/XlsxReaderFactory.h"
#include "sarvex/chart/XlsxWriterFactory.h"
#include "sarvex/core/SarvexTrace.h"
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
  // Custom properties set for the workbook would replace the source's, which it does not read.
  xls.SetCustomProperty(u"Client", TDocumentCustomProperty::Create(u"Client", u"", 2, u"ACME", 0, u""));
  TMemoryStream refused;
  EXPECT_NE(sarvex::test::ErrorOf([&] { xls.Save(refused, TFileFormats::Xls); }).find(u"custom document properties of the XLS source"),
            std::u16string::npos);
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
