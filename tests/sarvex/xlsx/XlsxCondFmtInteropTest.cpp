// Conditional formats of sample workbooks, rows inserted through them and saved as XLSX, read by
// independent readers: python3-openpyxl gives the same 2006 rules as the original's, moved with
// the rows, ElementTree the same x14 rules (the 3-stars and custom icon sets that exist there
// alone among them), and LibreOffice opens every save and keeps the 3-stars set.
#include "MissingRequirement.h"
#include "ShellRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/TextFile.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

struct TSample {
  const char* File;
  int32_t Rules2006; // rules openpyxl reads
  int32_t RulesX14;  // rules of the extension
};

constexpr TSample Samples[] = {
    {"openpyxl-conditional-formatting.xlsx", 30, 3},
    {"poi-NewStyleConditionalFormattings.xlsx", 19, 3},
};

// Two rows inserted before row 3 (1-based): inside every format of both samples.
constexpr int32_t InsertAt = 3, Inserted = 2;

} // namespace

TEST(XlsxCondFmtInteropTest, RowsInsertedThroughFormatsReadTheSameInOtherReaders) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  morvaine::test::TTempDir dir;
  const std::string script = morvaine::test::SourceDir() + "/tests/sarvex/api/scripts/xlsx_condfmts.py";
  std::string saves;
  for (const TSample& sample : Samples) {
    SCOPED_TRACE(sample.File);
    const std::filesystem::path original = std::filesystem::path(morvaine::test::CorpusDir()) / "xlsx" / sample.File;
    if (!std::filesystem::exists(original)) MORVAINE_SKIP_MISSING() << "corpus sample missing";
    const std::filesystem::path saved = dir.Path / sample.File;
    {
      TXlsFile xls;
      xls.XlsxReader = &BuiltInXlsxReader();
      xls.XlsxWriter = &BuiltInXlsxWriter();
      xls.Open(morvaine::runtime::Utf8ToUtf16(original.string()));
      xls.InsertAndCopyRange(TXlsCellRange(InsertAt, 1, InsertAt + Inserted - 1, 1), InsertAt, 1, 1,
                             TVevInsertMode::InsertWholeRows, 2);
      xls.Save(morvaine::runtime::Utf8ToUtf16(saved.string()));
    }
    const TRun compare = Shell("/usr/bin/python3 '" + script + "' '" + original.string() + "' '" + saved.string() +
                                   "' " + std::to_string(InsertAt) + " " + std::to_string(Inserted),
                               TStderr::Merge);
    EXPECT_EQ(compare.Status, 0) << compare.Out;
    EXPECT_NE(compare.Out.find("rules 2006 " + std::to_string(sample.Rules2006) + ", x14 " +
                               std::to_string(sample.RulesX14)),
              std::string::npos)
        << compare.Out;
    saves += " '" + saved.string() + "'";
  }

  if (Shell("soffice --version").Status != 0) MORVAINE_SKIP_MISSING() << "LibreOffice missing";
  const std::filesystem::path out = dir.Path / "lo";
  const TRun lo = Shell("cd '" + dir.Path.string() + "' && soffice -env:UserInstallation=file://" +
                            (dir.Path / "profile").string() + " --headless --convert-to xlsx --outdir '" +
                            out.string() + "'" + saves,
                        TStderr::Merge);
  ASSERT_EQ(lo.Status, 0) << lo.Out;
  for (const TSample& sample : Samples)
    EXPECT_TRUE(std::filesystem::exists(out / sample.File)) << sample.File << "\n" << lo.Out;
  const TRun stars = Shell("cd '" + out.string() +
                           "' && /usr/bin/python3 -c \"import zipfile; "
                           "print(zipfile.ZipFile('poi-NewStyleConditionalFormattings.xlsx')"
                           ".read('xl/worksheets/sheet1.xml').count(b'3Stars'))\"");
  EXPECT_EQ(stars.Out, "1\n") << stars.Out;
}
