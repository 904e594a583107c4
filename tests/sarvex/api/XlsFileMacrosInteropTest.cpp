// Macro projects and macro names converted between XLS and macro-enabled packages, as independent
// readers see them: python3-olefile reads the project's streams (from the macro storage of an
// XLS file, from the vbaProject part of a package), python3-xlrd and python3-openpyxl the macro
// names, and LibreOffice lists the project's modules.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsFileMacrosInteropTest {

using namespace sarvex;
using morvaine::test::Shell;
namespace fs = std::filesystem;

namespace {

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The output of macros_of.py for each file, without its header line.
std::map<std::string, std::string> MacrosOf(const std::vector<fs::path>& files) {
  std::string command = "/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/api/scripts/macros_of.py";
  for (const fs::path& f : files) command += " " + Quote(f);
  const morvaine::test::TRun run = Shell(command);
  EXPECT_EQ(run.Status, 0) << run.Out;
  std::map<std::string, std::string> out;
  std::string current, line;
  for (char c : run.Out) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.rfind("== ", 0) == 0) current = line.substr(3);
    else out[current] += line + "\n";
    line.clear();
  }
  return out;
}

// The Basic modules of LibreOffice's conversion to ODS of a workbook, one per line.
std::string LibreOfficeModules(const fs::path& ods) {
  const std::string prefix = "Basic/VBAProject/";
  std::string modules, line;
  for (char c : Shell("unzip -Z1 " + Quote(ods)).Out) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.rfind(prefix, 0) == 0 && line.find("script-") == std::string::npos) modules += line.substr(prefix.size()) + "\n";
    line.clear();
  }
  return modules;
}

void Convert(const fs::path& from, const fs::path& to, TFileFormats format) {
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.Open(from.u16string());
  xls.Save(to.u16string(), format, u',');
}

} // namespace

// Each sample's project streams, modules and macro names read the same from its save in the other
// format, and a save in the original format again; LibreOffice lists the same modules.
TEST(XlsFileMacrosInterop, ProjectsAndMacroNamesReadTheSameInTheOtherFormat) {
  if (Shell("/usr/bin/python3 -c 'import olefile, xlrd, openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-olefile, -xlrd or -openpyxl is not installed";
  const fs::path corpus = morvaine::test::CorpusDir();
  const struct {
    fs::path Source;
    const char* Save;
    TFileFormats Format;
  } cases[] = {
      {corpus / "xls" / "poi-SimpleMacro.xls", "SimpleMacro.xlsm", TFileFormats::Xlsm},
      {corpus / "xls" / "poi-testNames.xls", "testNames.xlsm", TFileFormats::Xlsm},
      {corpus / "xlsx" / "openpyxl-vba+comments.xlsm", "vba+comments.xls", TFileFormats::Xls},
      {corpus / "xlsx" / "sheetjs-BlankSheetTypes.xlsm", "BlankSheetTypes.xls", TFileFormats::Xls},
  };
  morvaine::test::TTempDir temp;
  std::vector<fs::path> files;
  for (const auto& c : cases) {
    if (!fs::exists(c.Source)) MORVAINE_SKIP_MISSING() << "no sample files";
    const fs::path save = temp.Path / c.Save;
    // Saved back into the source's format from the save.
    const fs::path back = temp.Path / ("back-" + c.Source.filename().string());
    Convert(c.Source, save, c.Format);
    Convert(save, back, c.Format == TFileFormats::Xls ? TFileFormats::Xlsm : TFileFormats::Xls);
    files.insert(files.end(), {c.Source, save, back});
  }
  std::map<std::string, std::string> macros = MacrosOf(files);
  for (size_t i = 0; i < files.size(); i += 3) {
    SCOPED_TRACE(files[i].filename().string());
    const std::string& original = macros[files[i].string()];
    EXPECT_NE(original.find("module "), std::string::npos) << original;
    EXPECT_EQ(macros[files[i + 1].string()], original);
    EXPECT_EQ(macros[files[i + 2].string()], original);
  }

  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  const fs::path out = temp.Path / "ods";
  const std::vector<fs::path> converted = {files[0], files[1], files[6], files[7]};
  morvaine::test::ConvertWithLibreOffice(converted, "ods", out, temp.Path / "profile");
  for (size_t i = 0; i < converted.size(); i += 2) {
    SCOPED_TRACE(converted[i].filename().string());
    const std::string original = LibreOfficeModules(out / converted[i].filename().replace_extension(".ods"));
    EXPECT_NE(original.find("Module1.xml"), std::string::npos) << original;
    EXPECT_EQ(LibreOfficeModules(out / converted[i + 1].filename().replace_extension(".ods")), original);
  }
}

} // namespace file_XlsFileMacrosInteropTest
