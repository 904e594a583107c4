// The built-in empty workbooks: the committed files are what the generator makes, our loader
// reads them record for record, and an independent reader finds their fonts, formats and styles.
#include <gtest/gtest.h>

#include "MissingRequirement.h"

#include <cstdio>
#include <fstream>

#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "sarvex/model/BOFRecord.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/XlsRecordLoader.h"
#include "tools/templates/EmptyWorkbooks.h"

using namespace sarvex;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

const char* const Committed = MORVAINE_SOURCE_DIR "/src/sarvex/model/EmptyFiles/EmptyWorkbook.xls";

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

} // namespace

TEST(EmptyWorkbooks, CommittedFileIsWhatTheGeneratorMakes) {
  EXPECT_EQ(ReadFile(Committed), templates::EmptyWorkbook2003());
}

TEST(EmptyWorkbooks, LoaderReadsTheRecordListsAndStopsAtTheZeroBytes) {
  const std::vector<uint8_t> bytes = templates::EmptyWorkbook2003();
  TReadOnlyMemoryStream input(bytes);
  TOle2File file(input, false);
  ASSERT_TRUE(file.SelectStream(u"Workbook"));
  EXPECT_EQ(file.Length(), 4096);
  TXlsRecordLoader loader(file, nullptr, nullptr, nullptr);
  loader.ReadHeader();
  std::vector<std::vector<int32_t>> substreams;
  int64_t boundSheetPos = -1, sheetBofPos = -1;
  while (!loader.Get_Eof() && loader.RecordHeader.Id != 0) {
    const int64_t at = file.Position() - 4;
    std::unique_ptr<TBOFRecord> bof = loader.LoadBOFRecord();
    ASSERT_TRUE(bof);
    EXPECT_EQ(bof->Data[13], 1);
    if (bof->Get_BOFType() == TBOFRecord::Worksheet) sheetBofPos = at;
    std::vector<int32_t> ids;
    for (std::unique_ptr<TxBaseRecord> r; (r = loader.LoadxBaseRecord())->Id != 0x000A;) {
      EXPECT_EQ(r->Continue, nullptr);
      if (r->Id == 0x0085) boundSheetPos = r->GetCardinal(0);
      ids.push_back(r->Id);
    }
    substreams.push_back(ids);
  }
  EXPECT_EQ(loader.RecordHeader.Id, 0);
  EXPECT_EQ(boundSheetPos, sheetBofPos);
  const std::vector<int32_t> globals = {0x00E1, 0x00C1, 0x00E2, 0x005C, 0x0042, 0x0161, 0x01C0, 0x013D, 0x009C,
                                        0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC, 0x003D, 0x0040, 0x008D, 0x0022,
                                        0x000E, 0x01B7, 0x00DA, 0x0031, 0x0031, 0x0031, 0x0031};
  ASSERT_EQ(substreams.size(), 2u);
  ASSERT_GE(substreams[0].size(), globals.size());
  EXPECT_EQ(std::vector<int32_t>(substreams[0].begin(), substreams[0].begin() + 25), globals);
  // 8 FORMAT, 21 XF, 6 STYLE, then USESELFS to EXTSST.
  EXPECT_EQ(substreams[0].size(), 25u + 8 + 21 + 6 + 6);
  EXPECT_EQ(substreams[1], (std::vector<int32_t>{0x020B, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x002A, 0x002B,
                                                 0x0082, 0x0080, 0x0225, 0x0081, 0x0014, 0x0015, 0x0083, 0x0084, 0x00A1,
                                                 0x0055, 0x0200, 0x023E, 0x001D, 0x00EF}));
}

TEST(EmptyWorkbooks, IndependentReaderFindsFontsFormatsAndStyles) {
  if (std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  const std::string out =
      Shell(std::string("/usr/bin/python3 " MORVAINE_SOURCE_DIR "/tests/sarvex/xls/scripts/template_formats.py '") +
          Committed + "'");
  std::string want;
  for (int i = 0; i < 4; ++i) want += "font\tArial\t200\n";
  want += "xf\t0\t0\t1\n";
  for (int font : {1, 1, 2, 2}) want += "xf\t" + std::to_string(font) + "\t0\t1\n";
  for (int i = 5; i <= 14; ++i) want += "xf\t0\t0\t1\n";
  want += "xf\t0\t0\t0\n";
  for (int format : {43, 41, 44, 42, 9}) want += "xf\t1\t" + std::to_string(format) + "\t1\n";
  want += "format\t5\t#,##0\\ \"€\";\\-#,##0\\ \"€\"\n"
          "format\t6\t#,##0\\ \"€\";[Red]\\-#,##0\\ \"€\"\n"
          "format\t7\t#,##0.00\\ \"€\";\\-#,##0.00\\ \"€\"\n"
          "format\t8\t#,##0.00\\ \"€\";[Red]\\-#,##0.00\\ \"€\"\n"
          "format\t41\t_-* #,##0\\ _€_-;\\-* #,##0\\ _€_-;_-* \"-\"\\ _€_-;_-@_-\n"
          "format\t42\t_-* #,##0\\ \"€\"_-;\\-* #,##0\\ \"€\"_-;_-* \"-\"\\ \"€\"_-;_-@_-\n"
          "format\t43\t_-* #,##0.00\\ _€_-;\\-* #,##0.00\\ _€_-;_-* \"-\"??\\ _€_-;_-@_-\n"
          "format\t44\t_-* #,##0.00\\ \"€\"_-;\\-* #,##0.00\\ \"€\"_-;_-* \"-\"??\\ \"€\"_-;_-@_-\n";
  want += "style\tComma\t16\nstyle\tComma [0]\t17\nstyle\tCurrency\t18\nstyle\tCurrency [0]\t19\n"
          "style\tNormal\t0\nstyle\tPercent\t20\n";
  want += "sheet\tSheet1\t10\t255\n";
  EXPECT_EQ(out, want);
}

TEST(EmptyWorkbooks, LibreOfficeOpensThem) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  morvaine::test::TTempDir temp;
  const std::string profile = "-env:UserInstallation=file://" + (temp.Path / "profile").string();
  Shell("soffice " + profile + " --headless --convert-to xlsx --outdir '" + temp.Path.string() + "' '" + Committed + "'");
  const auto converted = temp.Path / "EmptyWorkbook.xlsx";
  ASSERT_TRUE(std::filesystem::exists(converted));
  // The converted workbook names the one sheet of the template.
  EXPECT_NE(Shell("unzip -p '" + converted.string() + "' xl/workbook.xml").find("name=\"Sheet1\""), std::string::npos);
}
