// The page setup and sheet protection records of the public sample workbooks against what
// LibreOffice keeps of them when it converts the files to XLSX, read with python3-openpyxl.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/PageSetupRecords.h"
#include "sarvex/records/ProtectionRecords.h"
#include "sarvex/xls/Ole2File.h"
#include "ShellRun.h"
#include "WorkbookRecords.h"
#include "MissingRequirement.h"

namespace fs = std::filesystem;
using namespace sarvex;

using morvaine::test::Shell;
using morvaine::test::TRun;
using sarvex::test::TWorkbookRecords;

namespace {

// What one worksheet's records gave. Setup stays null when no 0x00A1 record was read, and Margins
// holds only the margins that have a record, keyed by record id 0x0026 to 0x0029.
struct TSheetSetup {
  std::unique_ptr<TSetupRecord> Setup;
  std::map<int32_t, double> Margins;
  bool Protected = false;
};

// The worksheets of a BIFF8 workbook stream, in stream order.
std::vector<TSheetSetup> ReadSheets(const fs::path& path) {
  std::vector<TSheetSetup> sheets;
  TWorkbookRecords records(path, false);
  if (!records.Found()) return sheets;
  // Points into the vector, which may reallocate when it grows; that is harmless because each BOF
  // resets the pointer before a sheet is appended.
  TSheetSetup* current = nullptr;
  bool filePass = false;
  int32_t id = 0;
  std::vector<uint8_t> body;
  while (records.Next(id, body)) {
    std::unique_ptr<TContinueRecord> none;
    switch (id) {
    case 0x002F: filePass = true; break;
    case 0x0809:
      // The BOF body starts with two little-endian words, version and substream type: 00 06 10 00
      // gives 0x0600 (BIFF8) and 0x0010 (worksheet). Another version, or a body too short to hold
      // both, drops the whole file.
      if (body.size() < 4 || (body[0] | (body[1] << 8)) != 0x0600) return {};
      // Stays null outside worksheets, so a protect record among the workbook globals is not taken
      // for a sheet's.
      current = nullptr;
      if ((body[2] | (body[3] << 8)) == 0x0010) current = &sheets.emplace_back();
      break;
    case 0x00A1:
      if (current) current->Setup = std::make_unique<TSetupRecord>(id, body, none);
      break;
    case 0x0012:
      if (current) current->Protected = TProtectRecord(id, body, none).Get_Protected();
      break;
    case 0x0026: case 0x0027: case 0x0028: case 0x0029:
      if (current) current->Margins[id] = TDoubleRecord::Value(body);
      break;
    default: break;
    }
  }
  // Record bodies after FILEPASS are encrypted, so whatever was gathered from them is dropped. The
  // move is required: TSheetSetup holds a unique_ptr and cannot be copied.
  return filePass ? std::vector<TSheetSetup>{} : std::move(sheets);
}

} // namespace

TEST(PageSetupInteropTest, PageSetupAndProtectionAgreeWithLibreOffice) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0 || Shell("command -v soffice").Status != 0)
    MORVAINE_SKIP_MISSING() << "LibreOffice or python3-openpyxl is not installed";
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  if (!fs::exists(dir)) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  std::map<std::string, std::vector<TSheetSetup>> ours;
  std::string files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".xls") continue;
    // A workbook the record classes refuse is left out of both the map and the command line.
    try {
      std::vector<TSheetSetup> sheets = ReadSheets(entry.path());
      if (sheets.empty()) continue;
      ours[entry.path().filename().string()] = std::move(sheets);
      files += " '" + entry.path().string() + "'";
    } catch (const ESarvexException&) {
    }
  }
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path outDir = fs::temp_directory_path() / ("sarvex-pagesetup-" + std::to_string(::getpid()));
  fs::create_directories(outDir);
  const TRun theirs = Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/page_setup.py '" +
                            outDir.string() + "'" + files);
  // Removed before the assertion, which leaves the test on failure; the output is already held in
  // theirs.Out.
  fs::remove_all(outDir);
  ASSERT_EQ(theirs.Status, 0);

  // Their worksheets by file; a file whose worksheet count differs (dialog and macro sheets
  // are counted differently) is not compared.
  std::map<std::string, std::vector<std::vector<std::string>>> lines;
  std::istringstream in(theirs.Out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string f; std::getline(cells, f, '\t');) fields.push_back(f);
    // Fields used below: 1 file name, 3 paper size, 4 orientation, 5 to 8 margins, 9 protection.
    if (fields.size() == 10) lines[fields[1]].push_back(fields);
  }
  int compared = 0;
  for (const auto& [file, sheets] : ours) {
    const auto found = lines.find(file);
    if (found == lines.end() || found->second.size() != sheets.size()) continue;
    SCOPED_TRACE(file);
    for (size_t i = 0; i < sheets.size(); ++i) {
      const TSheetSetup& sheet = sheets[i];
      const std::vector<std::string>& f = found->second[i];
      ++compared;
      EXPECT_EQ(sheet.Protected, f[9] == "1") << i;
      if (sheet.Setup && !sheet.Setup->Get_PrintOptionsNotInit()) {
        if (sheet.Setup->Get_PaperSize() != 0) EXPECT_EQ(std::to_string(sheet.Setup->Get_PaperSize()), f[3]) << i;
        EXPECT_EQ(sheet.Setup->GetPageLandscape(false) ? "landscape" : "portrait", f[4]) << i;
      }
      // LibreOffice keeps margins in its own units: they agree to a few thousandths of an inch.
      for (const auto& [id, margin] : sheet.Margins) EXPECT_NEAR(margin, std::stod(f[5 + (id - 0x0026)]), 0.005) << i;
    }
  }
  // Skipped files and differing counts pass silently, so this keeps the test from succeeding with
  // 40 or fewer worksheets compared.
  EXPECT_GT(compared, 40);
}
