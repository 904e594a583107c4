// Sheets written by the model read by an independent reader (python3-xlrd) exactly as it reads the
// workbook they were loaded from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "SheetRead.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "XlsInterop.h"
#include "sarvex/core/SarvexException.h"
#include "tools/templates/CompoundFileBuilder.h"

using namespace sarvex;
using namespace sarvex::test;
using morvaine::test::Shell;
using morvaine::test::TRun;

namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The path goes in single quotes so that the shell keeps a name with spaces as one argument.
// Callers look at Status before they use the output.
TRun XlrdCells(const std::filesystem::path& file) {
  return Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/xlrd_cells.py '" + file.string() + "'");
}

} // namespace

// Each sample goes through the model, is saved again as a new compound file, and both files are
// then listed by the same script, so a difference in the listings comes from the rewriting.
TEST(SheetInterop, RewrittenSheetsReadTheSameInXlrd) {
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  const auto files = morvaine::test::CorpusXls();
  if (files.empty()) MORVAINE_SKIP_MISSING() << "no sample workbooks";
  morvaine::test::TTempDir temp;
  int compared = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> cfb = ReadBytes(path);
    // Held by pointer because it is built inside the try block, where loading may throw, but is
    // still needed for the rewriting after it.
    std::unique_ptr<TSheetRead> read;
    try {
      read = std::make_unique<TSheetRead>(cfb);
      read->Run();
    } catch (const ESarvexException&) {
      // A file the model refuses has nothing to rewrite, so it is passed over; an exception of
      // another type still fails the test.
      continue;
    }
    const TRun original = XlrdCells(path);
    // Without a listing of the original there is nothing to compare with.
    if (original.Status != 0) continue;
    std::vector<uint8_t> stream(static_cast<size_t>(read->File.Length()));
    {
      // The raw stream is read through a second TOle2File over the same bytes, apart from the one
      // read holds. The memory stream is declared first so that it outlives the file object using
      // it.
      morvaine::runtime::TReadOnlyMemoryStream input(cfb);
      TOle2File file(input, false);
      file.SelectStream(u"Workbook");
      file.Read(stream);
    }
    const std::vector<uint8_t> again =
        templates::TCompoundFileBuilder::Build({{u"Workbook", RewrittenWorkbook(*read, stream)}});
    const std::filesystem::path out = temp.Path / path.filename();
    // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes the
    // file before the script opens it.
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(again.data()),
                                               static_cast<std::streamsize>(again.size()));
    const TRun rewritten = XlrdCells(out);
    ASSERT_EQ(rewritten.Status, 0) << rewritten.Out;
    EXPECT_EQ(morvaine::test::Lines(rewritten.Out), morvaine::test::Lines(original.Out));
    ++compared;
  }
  // Skipped files do not fail the loop, so this demands at least 11 real comparisons; otherwise a
  // run that skipped everything would pass.
  EXPECT_GT(compared, 10);
}

// LibreOffice shows the first sheet of a rewritten workbook as the original's (its CSV text).
TEST(SheetInterop, RewrittenSheetsReadTheSameInLibreOffice) {
  if (!morvaine::test::HaveLibreOffice()) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  morvaine::test::TTempDir temp;
  const std::vector<const char*> names = {"sheetjs-merge_cells.xls", "sheetjs-rich_text_stress.xls",
                                          "poi-1904DateWindowing.xls", "xlwt-unicode1.xls", "sheetjs-outline.xls"};
  std::vector<std::filesystem::path> originals, rewrittens;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = std::filesystem::path(morvaine::test::CorpusDir()) / "xls" / name;
    if (!std::filesystem::exists(file)) MORVAINE_SKIP_MISSING() << "no sample workbooks";
    const std::vector<uint8_t> cfb = ReadBytes(file);
    TSheetRead read(cfb);
    // Not wrapped in a try block as in the test above: these samples are named one by one, and
    // each has to load.
    read.Run();
    std::vector<uint8_t> stream(static_cast<size_t>(read.File.Length()));
    {
      morvaine::runtime::TReadOnlyMemoryStream input(cfb);
      TOle2File ole(input, false);
      ole.SelectStream(u"Workbook");
      ole.Read(stream);
    }
    const std::vector<uint8_t> again =
        templates::TCompoundFileBuilder::Build({{u"Workbook", RewrittenWorkbook(read, stream)}});
    // The rewritten file keeps the original's name in a directory of its own, so both sides yield
    // a CSV of the same name, told apart by the orig and again directories.
    const std::filesystem::path rewritten = temp.Path / "rewritten" / name;
    std::filesystem::create_directories(rewritten.parent_path());
    std::ofstream(rewritten, std::ios::binary).write(reinterpret_cast<const char*>(again.data()),
                                                     static_cast<std::streamsize>(again.size()));
    originals.push_back(file);
    rewrittens.push_back(rewritten);
  }
  // One LibreOffice run per side.
  for (const auto& [in, out] : {std::pair{originals, temp.Path / "orig"}, std::pair{rewrittens, temp.Path / "again"}})
    morvaine::test::ConvertWithLibreOffice(in, "csv", out, temp.Path / "profile");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // The CSV takes the workbook's name with its extension swapped: sheetjs-outline.xls gives
    // sheetjs-outline.csv.
    const std::string csv = std::filesystem::path(name).replace_extension(".csv").string();
    const std::string original = morvaine::test::ReadAll(temp.Path / "orig" / csv);
    // Two empty texts would compare as equal, so an original without content must fail here first.
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(morvaine::test::ReadAll(temp.Path / "again" / csv), original);
  }
}
