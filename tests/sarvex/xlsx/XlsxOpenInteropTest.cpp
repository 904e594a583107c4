// Every sample XLSX package through the workbook object: it opens or is refused with its reason,
// and what opens is saved as XLSX and as XLS, or the save is refused naming what it cannot write.
// What was saved reads back in python3-openpyxl (XLSX) and python3-xlrd (XLS) with the sheets,
// defined names, number formats, fonts and cell styles that openpyxl reads from the original (of
// its cell styles, those a save keeps: a built-in style nothing uses is not saved).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/xlsx/PackageWriter.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/TextFile.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsxOpenInteropTest {

namespace fs = std::filesystem;
using namespace sarvex;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

std::string Quote(const fs::path& p) {
  std::string r = "'";
  for (char c : p.string()) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// The lines of each file's block, by file.
std::map<std::string, std::vector<std::string>> Summaries(const std::vector<fs::path>& files) {
  std::string all;
  for (const fs::path& f : files) all += " " + Quote(f);
  const TRun run = morvaine::test::Shell(
      "/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xlsx/scripts/xlsx_book_summary.py" + all,
      TStderr::Merge);
  EXPECT_EQ(run.Status, 0) << run.Out;
  std::map<std::string, std::vector<std::string>> result;
  std::vector<std::string>* current = nullptr;
  size_t at = 0;
  while (at < run.Out.size()) {
    size_t end = run.Out.find('\n', at);
    if (end == std::string::npos) end = run.Out.size();
    const std::string line = run.Out.substr(at, end - at);
    at = end + 1;
    if (line.rfind("=== ", 0) == 0) {
      const bool failed = line.size() > 11 && line.compare(line.size() - 7, 7, " failed") == 0;
      current = failed ? nullptr : &result[line.substr(4)];
    } else if (current) {
      current->push_back(line);
    }
  }
  return result;
}

std::vector<std::string> Kind(const std::vector<std::string>& lines, const std::string& kind) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(kind + " ", 0) == 0) out.push_back(l);
  return out;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// What a save may leave out of the original's styles, with why:
// - a font without a name takes the default font's name;
// - a built-in cell style is written under its own name, whatever the file called it (the style
//   lines then differ by name only, so styles are compared by count);
// - a font that no format uses is not written.
struct TMayDiffer {
  const char* File;
  const char* Line;
};
constexpr TMayDiffer MayDiffer[] = {
    {"", "font '' "},
    {"gnumeric-countif-resaved", "font 'Calibri' False False"},
};

std::vector<std::string> Expected(const std::string& saved, const std::vector<std::string>& lines) {
  std::vector<std::string> r;
  for (const std::string& line : lines) {
    bool skip = false;
    for (const TMayDiffer& d : MayDiffer)
      if (saved.find(d.File) != std::string::npos && line.rfind(d.Line, 0) == 0) skip = true;
    if (!skip) r.push_back(line);
  }
  return r;
}

bool Includes(const std::vector<std::string>& all, const std::vector<std::string>& part) {
  const std::set<std::string> s(all.begin(), all.end());
  return std::all_of(part.begin(), part.end(), [&s](const std::string& l) { return s.count(l) > 0; });
}

// A package with no cells, so that both saves write it whole: sheets in each state, names of
// each scope, a custom number format, bold and italic fonts and a cell style of its own.
fs::path WriteFixture(const fs::path& dir) {
  const std::u16string rel = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  morvaine::runtime::TMemoryStream s;
  {
    TPackageWriter p(s);
    const auto write = [&p](std::u16string_view name, std::u16string_view type, const std::string& xml) {
      auto part = p.CreatePart(name, type);
      part->GetStream().Write(xml.data(), static_cast<int32_t>(xml.size()));
    };
    write(u"/xl/workbook.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
          "<workbook " + ns + "><bookViews><workbookView/></bookViews><sheets>"
          "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Hidden\" sheetId=\"2\" state=\"hidden\" "
          "r:id=\"rId2\"/><sheet name=\"Deep\" sheetId=\"3\" state=\"veryHidden\" r:id=\"rId3\"/></sheets>"
          "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Data!$A$1:$C$9</definedName>"
          "<definedName name=\"Rate\">Data!$B$2</definedName>"
          "<definedName name=\"Local\" localSheetId=\"1\">Hidden!$A$1:$A$4</definedName></definedNames>"
          "</workbook>");
    p.CreateRelationship(u"", u"xl/workbook.xml", 0, rel + u"officeDocument", u"rId1");
    for (int i = 1; i <= 3; ++i) {
      const std::u16string n = morvaine::runtime::Utf8ToUtf16(std::to_string(i));
      write(u"/xl/worksheets/sheet" + n + u".xml",
            u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
            "<worksheet " + ns + "><sheetData/></worksheet>");
      p.CreateRelationship(u"/xl/workbook.xml", u"worksheets/sheet" + n + u".xml", 0, rel + u"worksheet", u"rId" + n);
    }
    write(u"/xl/styles.xml", u"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml",
          "<styleSheet " + ns + "><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.000%\"/></numFmts>"
          "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/><name val=\"Arial\"/>"
          "</font><font><i/><sz val=\"12\"/><name val=\"Verdana\"/></font></fonts>"
          "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
          "</fills><borders><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
          "<cellStyleXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
          "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
          "<cellXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
          "<xf numFmtId=\"164\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"1\" applyFont=\"1\"/></cellXfs>"
          "<cellStyles><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/><cellStyle name=\"Mine\" xfId=\"1\"/>"
          "</cellStyles></styleSheet>");
    p.CreateRelationship(u"/xl/workbook.xml", u"styles.xml", 0, rel + u"styles", u"rId4");
    p.Close();
  }
  const fs::path path = dir / "fixture.xlsx";
  const auto bytes = s.Memory();
  morvaine::runtime::WriteFileAtomically(path.string(),
                                         std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return path;
}

} // namespace

TEST(XlsxOpenInterop, SamplesOpenOrAreRefusedAndWhatSavesReadsBack) {
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xlsx";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no sample files";
  if (morvaine::test::Shell("/usr/bin/python3 -c 'import openpyxl, xlrd'", TStderr::Merge).Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl or python3-xlrd missing";
  morvaine::test::TTempDir temp;
  std::vector<fs::path> originals{WriteFixture(temp.Path)};
  for (const auto& e : fs::directory_iterator(dir)) originals.push_back(e.path());
  std::sort(originals.begin() + 1, originals.end());

  std::map<std::string, int> refusedOpen, refusedSave;
  std::vector<fs::path> saved;
  std::map<std::string, fs::path> originalOf;
  int opened = 0;
  for (const fs::path& original : originals) {
    SCOPED_TRACE(original.filename().string());
    TXlsFile xls;
    xls.XlsxReader = &BuiltInXlsxReader();
    xls.XlsxWriter = &BuiltInXlsxWriter();
    xls.AllowOverwrite = true;
    xls.Protection().OnPassword = [](TSarvexObject*, TOnPasswordEventArgs& e) { e.Password = u"password"; };
    try {
      xls.Open(original.u16string());
    } catch (const ESarvexException& e) {
      const std::string reason = e.what();
      EXPECT_FALSE(reason.empty());
      ++refusedOpen[reason];
      continue;
    }
    ++opened;
    EXPECT_GE(xls.Get_SheetCount(), 1);
    for (const char* ext : {".xlsx", ".xls"}) {
      const fs::path out = temp.Path / (original.stem().string() + "-resaved" + ext);
      try {
        xls.Save(out.u16string());
        saved.push_back(out);
        originalOf[out.string()] = original;
      } catch (const ESarvexException& e) {
        // Refused before anything is written, naming what it cannot write.
        EXPECT_FALSE(fs::exists(out));
        const std::string reason = e.what();
        // An encrypted package is not written encrypted yet.
        const bool encryption = reason.find("encryption method is not currently supported") != std::string::npos;
        EXPECT_TRUE(reason.find("not implemented kind of record") != std::string::npos || encryption) << reason;
        ++refusedSave[reason.substr(0, reason.find(" on sheet"))];
      }
    }
  }
  std::string counts = "opened " + std::to_string(opened) + "\n";
  for (const auto& [reason, n] : refusedOpen) counts += "refused " + std::to_string(n) + ": " + reason + "\n";
  for (const auto& [reason, n] : refusedSave) counts += "save refused " + std::to_string(n) + ": " + reason + "\n";
  std::printf("%s", counts.c_str());
  EXPECT_GT(opened, 50) << counts;

  // Each save against its original.
  std::vector<fs::path> all(saved);
  std::set<fs::path> originalsSaved;
  for (const auto& [out, original] : originalOf) originalsSaved.insert(original);
  all.insert(all.end(), originalsSaved.begin(), originalsSaved.end());
  const auto summary = Summaries(all);
  int compared = 0;
  for (const fs::path& out : saved) {
    SCOPED_TRACE(out.filename().string());
    const auto o = summary.find(originalOf[out.string()].string());
    if (o == summary.end()) continue; // openpyxl cannot read the original either
    const auto s = summary.find(out.string());
    ASSERT_NE(s, summary.end()) << "the saved file is not readable";
    const std::vector<std::string>& was = o->second;
    const std::vector<std::string>& now = s->second;
    // openpyxl finds no sheet in a Strict package: there is nothing to compare with.
    if (Kind(was, "sheet").empty()) continue;
    EXPECT_EQ(Kind(now, "sheet"), Kind(was, "sheet"));
    EXPECT_EQ(Kind(now, "name"), Kind(was, "name"));
    const std::string name = out.filename().string();
    for (const char* kind : {"format", "font"})
      EXPECT_TRUE(Includes(now, Expected(name, Kind(was, kind))))
          << Lines(Kind(now, kind)) << "--- was:\n" << Lines(Kind(was, kind));
    EXPECT_GE(Kind(now, "style").size(), Kind(was, "style").size())
        << Lines(Kind(now, "style")) << "--- was:\n" << Lines(Kind(was, "style"));
    ++compared;
  }
  EXPECT_GE(compared, 2) << counts;
}

} // namespace file_XlsxOpenInteropTest
