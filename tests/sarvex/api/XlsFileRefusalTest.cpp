// Why the workbook object refuses a corpus XLS file: one holding drawings is refused naming them
// when no drawing layer reads them, one holding charts in drawings when no chart layer reads them;
// only a corrupt file is called invalid.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>

#include "TestPaths.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"

namespace sarvex::test {
namespace {

namespace fs = std::filesystem;

const std::string NotImplemented = "This file has a not implemented kind of record: ";
const std::string FileInvalid = "Error reading Excel records. File invalid";

// The message that opening the file raises; empty when it opens.
std::string OpenError(const fs::path& path, bool drawings = true, bool charts = true) {
  try {
    TXlsFile xls;
    if (drawings) xls.Drawings = &BuiltInDrawings();
    if (charts) xls.Charts = &BuiltInCharts();
    xls.Open(path.u16string());
  } catch (const ESarvexException& e) {
    return morvaine::runtime::Utf16ToUtf8(e.Message());
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST(XlsFileRefusal, OnlyCorruptCorpusFilesAreRefused) {
  // The features each file is refused for, and the files whose compound file is broken, with what
  // is wrong there.
  const std::map<std::string, std::string> unsupported{};
  const std::map<std::string, std::string> corrupt{
      {"libxls-xls2csv_ole_ole2_fread_327.xls",
       ". The compound file: the header gives a mini stream cutoff of 0 bytes; the format has 4096."},
      {"phpss-oleloop.xls", ". The compound file, directory: the allocation table's entry for sector 0 leads to itself, "
                            "to a sector already in a chain or past the file."}};

  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  std::map<std::string, int> byReason;
  int listedSeen = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string error = OpenError(entry.path());
    listedSeen += unsupported.contains(name) || corrupt.contains(name);
    ++byReason[error.empty() ? "opened" : error];
    std::printf("%s: %s\n", name.c_str(), error.empty() ? "opened" : error.c_str());
    if (const auto it = unsupported.find(name); it != unsupported.end()) {
      EXPECT_EQ(error, NotImplemented + it->second) << name;
    } else if (const auto bad = corrupt.find(name); bad != corrupt.end()) {
      EXPECT_EQ(error, FileInvalid + bad->second) << name;
    } else {
      EXPECT_NE(error.rfind(FileInvalid, 0), 0u) << name << ": " << error;
      EXPECT_NE(error.rfind(NotImplemented, 0), 0u) << name << ": " << error;
    }
  }
  for (const auto& [reason, count] : byReason) std::printf("%3d  %s\n", count, reason.c_str());
  EXPECT_EQ(listedSeen, static_cast<int>(unsupported.size() + corrupt.size()));
}

TEST(XlsFileRefusal, ChartsInDrawingsWithoutTheChartLayerAreNamed) {
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  for (const char* name : {"edr-Test_git_issue_467_sst_empty_continue.xls", "gnumeric-chart-tests-excel.xls",
                           "poi-SimpleChart.xls", "xlrd-Formate.xls"}) {
    EXPECT_EQ(OpenError(dir / name, true, false), NotImplemented + "charts") << name;
    EXPECT_EQ(OpenError(dir / name), "") << name;
  }
}

TEST(XlsFileRefusal, DrawingsWithoutTheDrawingLayerAreNamed) {
  const fs::path dir = fs::path(morvaine::test::CorpusDir()) / "xls";
  for (const char* name : {"poi-SimpleWithImages.xls", "sheetjs-comments_stress_test.xls"}) {
    EXPECT_EQ(OpenError(dir / name, false), NotImplemented + "drawing objects") << name;
    EXPECT_EQ(OpenError(dir / name), "") << name;
  }
}

} // namespace
} // namespace sarvex::test
