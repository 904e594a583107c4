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

#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/model/PageSetupRecords.h"
#include "sarvex/model/ProtectionRecords.h"
#include "sarvex/xls/Ole2File.h"

namespace fs = std::filesystem;
using namespace sarvex;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

struct TRun {
  int Status = -1;
  std::string Out;
};

TRun Shell(const std::string& command) {
  TRun run;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.Out.append(buf, n);
  const int status = ::pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct TSheetSetup {
  std::unique_ptr<TSetupRecord> Setup;
  std::map<int32_t, double> Margins;
  bool Protected = false;
};

// The worksheets of a BIFF8 workbook stream, in stream order.
std::vector<TSheetSetup> ReadSheets(const fs::path& path) {
  std::vector<TSheetSetup> sheets;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TReadOnlyMemoryStream stream(bytes);
  TOle2File file(stream);
  if (!file.SelectStream(u"Workbook", true)) return sheets;
  int64_t pos = 0;
  const int64_t length = file.Length();
  TSheetSetup* current = nullptr;
  bool filePass = false;
  while (pos + 4 <= length) {
    uint8_t header[4];
    file.Read(header);
    const int32_t id = header[0] | (header[1] << 8);
    const int32_t size = header[2] | (header[3] << 8);
    pos += 4;
    if (pos + size > length) break;
    std::vector<uint8_t> body(static_cast<size_t>(size));
    file.Read(body);
    pos += size;
    std::unique_ptr<TContinueRecord> none;
    switch (id) {
    case 0x002F: filePass = true; break;
    case 0x0809:
      if (size < 4 || (body[0] | (body[1] << 8)) != 0x0600) return {};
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
  return filePass ? std::vector<TSheetSetup>{} : std::move(sheets);
}

} // namespace

TEST(PageSetupInteropTest, PageSetupAndProtectionAgreeWithLibreOffice) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0 || Shell("command -v soffice").Status != 0)
    GTEST_SKIP() << "LibreOffice or python3-openpyxl is not installed";
  const fs::path dir = fs::path(MORVAINE_CORPUS_DIR) / "xls";
  if (!fs::exists(dir)) GTEST_SKIP() << "no sample workbooks";
  std::map<std::string, std::vector<TSheetSetup>> ours;
  std::string files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".xls") continue;
    try {
      std::vector<TSheetSetup> sheets = ReadSheets(entry.path());
      if (sheets.empty()) continue;
      ours[entry.path().filename().string()] = std::move(sheets);
      files += " '" + entry.path().string() + "'";
    } catch (const ESarvexException&) {
    }
  }
  const fs::path outDir = fs::temp_directory_path() / ("sarvex-pagesetup-" + std::to_string(::getpid()));
  fs::create_directories(outDir);
  const TRun theirs = Shell("/usr/bin/python3 " MORVAINE_SOURCE_DIR "/tests/sarvex/xls/scripts/page_setup.py '" +
                            outDir.string() + "'" + files);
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
  EXPECT_GT(compared, 40);
}
