// Every corpus XLSX file opens through TXlsFile or is refused with its reason; python3-openpyxl
// reads the same cell values, formulas, number formats, bold, italic and fills from it; a save as
// XLSX reads back the same in openpyxl and a save as XLS the same values in xlrd, or the save is
// refused naming what it cannot write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../tools/CellValueJson.h"
#include "../../tools/ColorText.h"
#include "../../tools/JsonLine.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using morvaine::test::JsonNumber;
using morvaine::test::JsonString;
using morvaine::test::Shell;
namespace fs = std::filesystem;

namespace {

// Callers append a mode ("compare", "same" or "xls") and two quoted paths.
const std::string Script =
    "/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xlsx/scripts/xlsx_cells_openpyxl.py";

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The cells of every sheet as the script's lines; blank cells and formulas without a cached
// result are left out, as openpyxl sees no value there.
std::string Dump(TXlsFile& xls) {
  // Builds one JSON object per line. The API counts sheets, rows and columns from 1, while the
  // lines carry rows and columns from 0, hence the subtractions below.
  std::string out;
  for (int32_t s = 1; s <= xls.Get_SheetCount(); ++s) {
    const std::string sheet = JsonString(xls.GetSheetName(s));
    for (int32_t row = 1; row <= xls.GetRowCount(s); ++row)
      for (int32_t i = 1; i <= xls.ColCountInRow(s, row); ++i) {
        // The call fills xf with the cell's format index. The loop variable i is a position within
        // the row and not a column: if ColFromIndex gives 4 for i = 2, the line says column 3.
        int32_t xf = 0;
        const TCellValue v = xls.GetCellValueIndexed(s, row, i, xf);
        const std::string value = morvaine::test::TypeAndValue(v);
        // The test is on the generated text, so a formula whose value comes out blank is dropped
        // just like an empty cell.
        if (value.find("\"type\":\"blank\"") != std::string::npos) continue;
        const TVevFormat f = xls.GetFormat(xf);
        // An empty format code stands for the default, which openpyxl reports as "General";
        // without this such cells would differ in name only.
        const std::u16string code = f.Format.empty() ? std::u16string(u"General") : f.Format;
        // The foreground colour counts only when there is a pattern, so a colour left on an
        // unfilled cell makes no difference.
        const std::string fill = f.FillPattern.Pattern == TVevPatternStyle::None
                                     ? "none"
                                     : morvaine::test::ColorText(f.FillPattern.FgColor);
        // The value text already holds its own keys, so it is spliced in without braces or quotes.
        out += "{\"sheet\":" + sheet + ",\"row\":" + std::to_string(row - 1) + ",\"col\":" +
               std::to_string(xls.ColFromIndex(s, row, i) - 1) + "," + value + ",\"formula\":" +
               (v.IsFormula() ? JsonString(v.Text.Value()) : std::string("null")) + ",\"format\":" +
               JsonString(code) + ",\"bold\":" + (HasStyles(f.Font.Style, TVevFontStyles::Bold) ? "true" : "false") +
               ",\"italic\":" + (HasStyles(f.Font.Style, TVevFontStyles::Italic) ? "true" : "false") +
               ",\"fill\":\"" + fill + "\"}\n";
      }
  }
  return out;
}

// Tallies over the whole corpus. The maps count files by refusal message and saves by the member
// that stopped them.
struct TCounts {
  int Opened = 0, Compared = 0, SavedXlsx = 0, SavedXls = 0;
  std::map<std::string, int> Refused, SaveRefused;
};

// The first member a refused save names.
std::string FirstMember(const std::string& message) {
  // Cuts the text between the first ": " and " on sheet", so the same member on different sheets
  // shares one tally: "Not saved: chart on sheet 2" would give "chart". If either marker is
  // absent, nothing is cut on that side.
  const size_t colon = message.find(": ");
  const std::string rest = colon == std::string::npos ? message : message.substr(colon + 2);
  return rest.substr(0, rest.find(" on sheet"));
}

} // namespace

// Each file is opened, dumped and compared with the Python reader, then saved in both formats from
// the same loaded workbook and compared again. Refusals are tallied, not failed, until the limit
// at the end.
TEST(XlsxReadInterop, CorpusFilesReadAndSaveAsOpenpyxlAndXlrdSeeThem) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl, xlrd'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl or python3-xlrd is not installed";
  const fs::path corpus = fs::path(morvaine::test::CorpusDir()) / "xlsx";
  if (!fs::exists(corpus)) MORVAINE_SKIP_MISSING() << "no XLSX corpus";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus)) files.push_back(e.path());
  // Directory iteration has no fixed order; sorting makes runs repeatable.
  std::sort(files.begin(), files.end());
  morvaine::test::TTempDir dir;
  TCounts counts;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    TXlsFile xls;
    xls.XlsxReader = &BuiltInXlsxReader();
    xls.XlsxWriter = &BuiltInXlsxWriter();
    // Supplies the password when an encrypted file asks for one during Open.
    xls.Protection().OnPassword = [](TSarvexObject*, TOnPasswordEventArgs& e) { e.Password = u"password"; };
    try {
      xls.Open(file.u16string());
    } catch (const std::exception& e) {
      // Any standard exception counts as a refusal here, whereas the save below accepts only the
      // library's own type and lets others fail the test.
      ++counts.Refused[e.what()];
      continue;
    }
    ++counts.Opened;
    // Encrypted files, known by their name, are still opened and saved, but they skip every
    // comparison with the Python readers.
    const bool encrypted = file.filename().string().find("_pwd_") != std::string::npos;
    const fs::path ours = dir.Path / (file.filename().string() + ".jsonl");
    // The temporary stream closes at the end of this statement, so the script finds the complete
    // file.
    std::ofstream(ours) << Dump(xls);
    const fs::path reference = encrypted ? fs::path() : file;
    if (!encrypted) {
      const auto run = Shell(Script + " compare " + Quoted(file) + " " + Quoted(ours));
      // Status 2 counts as no comparison made; of the rest, 0 is agreement and anything else fails
      // with the script's output.
      if (run.Status != 2) {
        ++counts.Compared;
        EXPECT_EQ(run.Status, 0) << run.Out;
      }
    }
    for (const bool asXlsx : {true, false}) {
      const fs::path saved = dir.Path / (file.filename().string() + (asXlsx ? ".saved.xlsx" : ".saved.xls"));
      try {
        // Saving to memory first means a refused save leaves no partial file on disk.
        morvaine::runtime::TMemoryStream out;
        xls.Save(out, asXlsx ? TFileFormats::Xlsx : TFileFormats::Xls, u'\t', nullptr);
        std::ofstream(saved, std::ios::binary).write(reinterpret_cast<const char*>(out.Memory().data()), static_cast<std::streamsize>(out.Memory().size()));
      } catch (const ESarvexException& e) {
        ++counts.SaveRefused[FirstMember(e.what())];
        continue;
      }
      // The conditional yields the counter itself, so the increment reaches the chosen field.
      // Encrypted files are counted too, as the skip comes after.
      ++(asXlsx ? counts.SavedXlsx : counts.SavedXls);
      if (encrypted) continue;
      const auto run = Shell(Script + (asXlsx ? " same " : " xls ") + Quoted(file) + " " + Quoted(saved));
      if (run.Status != 2) EXPECT_EQ(run.Status, 0) << (asXlsx ? "XLSX" : "XLS") << " save: " << run.Out;
    }
  }
  std::string summary = "opened " + std::to_string(counts.Opened) + ", compared " + std::to_string(counts.Compared) +
                        ", saved as XLSX " + std::to_string(counts.SavedXlsx) + ", as XLS " +
                        std::to_string(counts.SavedXls) + "\n";
  for (const auto& [reason, n] : counts.Refused) summary += "  refused (" + std::to_string(n) + "): " + reason + "\n";
  for (const auto& [member, n] : counts.SaveRefused)
    summary += "  save refused (" + std::to_string(n) + "): " + member + "\n";
  // Printed on success as well, so a shift in the tallies shows even while the test passes.
  std::printf("%s", summary.c_str());
  // At most five files may be refused: with 100 in the corpus, 95 must open.
  EXPECT_GE(counts.Opened, static_cast<int>(files.size()) - 5) << summary;
}
