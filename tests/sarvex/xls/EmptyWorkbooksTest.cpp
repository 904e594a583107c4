// The built-in empty workbooks: the committed files are what the generator makes and what the
// library embeds, and independent readers (olefile, xlrd, LibreOffice) read them.
#include <gtest/gtest.h>

#include "MissingRequirement.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "sarvex/workbook/EmptyWorkbooks.h"
#include "tools/templates/EmptyWorkbooks.h"

using namespace sarvex;

namespace {

// Checks the committed template files from three sides: against the generator, against the bytes
// embedded in the library, and through independent readers. The parameterised tests run once for
// each template format, while the others fix a format or loop over several. Readers are reached
// through shell commands whose printed output is searched or compared as text. Missing Python
// modules or a missing LibreOffice lead to the skip macro before any of that output is used.
std::string Committed(TExcelFileFormat format) {
  return morvaine::test::SourceDir() + "/src/sarvex/workbook/EmptyFiles/" + templates::TemplateFileName(format);
}

// A file that cannot be opened gives an empty vector, which the caller has to check for. The
// braces choose the iterator-range constructor, since the iterators do not convert to bytes.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Error output is discarded and the exit status is not reported. A command that fails, or a pipe
// that cannot be opened, shows up only as short or empty output, which the callers' text checks
// then catch.
std::string EmptyWorkbooksShell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  // Reads blocks of up to 4096 bytes until fread returns 0, so output of any length is collected.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

std::string Python(const std::string& script, const std::string& file) {
  return EmptyWorkbooksShell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/" + script + " '" + file + "'");
}

class EmptyWorkbookFiles : public ::testing::TestWithParam<TExcelFileFormat> {};

// The lambda gives each case a readable suffix, "v" and the format's number, in place of a running
// index. Test names may hold only letters, digits and underscores, so a file name with its dot
// would not do.
INSTANTIATE_TEST_SUITE_P(AllFormats, EmptyWorkbookFiles, ::testing::ValuesIn(templates::AllTemplateFormats),
                         [](const auto& info) { return "v" + std::to_string(static_cast<int>(info.param)); });

} // namespace

TEST_P(EmptyWorkbookFiles, CommittedFileIsWhatTheGeneratorMakesAndWhatTheLibraryEmbeds) {
  const std::vector<uint8_t> committed = ReadFile(Committed(GetParam()));
  ASSERT_FALSE(committed.empty());
  EXPECT_EQ(committed, templates::EmptyWorkbook(GetParam())) << "regenerate with build/tools/xls-templates";
  const std::span<const uint8_t> embedded = GetEmptyWorkbookBytes(GetParam());
  // The form of std::equal with both end iterators also fails on different lengths, not just on
  // different bytes.
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), committed.begin(), committed.end()));
  const std::u16string_view name = GetEmptyWorkbookName(GetParam());
  // Copies one char for each UTF-16 unit, which is enough for plain ASCII names.
  EXPECT_EQ(std::string(name.begin(), name.end()), templates::TemplateFileName(GetParam()));
}

TEST(EmptyWorkbooks, FormatsOutsideTheLaterVersionsTakeThe2003Workbook) {
  const std::span<const uint8_t> v2003 = GetEmptyWorkbookBytes(TExcelFileFormat::v2003);
  for (int value : {-1, 5, 99}) {
    const std::span<const uint8_t> other = GetEmptyWorkbookBytes(static_cast<TExcelFileFormat>(value));
    // Compares addresses, not contents: an unknown format must return the very same embedded array
    // as 2003.
    EXPECT_EQ(other.data(), v2003.data()) << value;
    EXPECT_EQ(GetEmptyWorkbookName(static_cast<TExcelFileFormat>(value)), u"EmptyWorkbook.xls");
  }
  EXPECT_NE(GetEmptyWorkbookBytes(TExcelFileFormat::v2013).data(), v2003.data());
}

TEST_P(EmptyWorkbookFiles, IndependentReaderListsTheStreams) {
  if (std::system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0)
    MORVAINE_SKIP_MISSING() << "python3-olefile is not installed";
  const std::string out = Python("template_listing.py", Committed(GetParam()));
  // The mini-stream cut-off, and every stream below it but the Workbook stream of a later version.
  ASSERT_EQ(out.rfind("cutoff\t4096\n", 0), 0u) << out;
  const size_t workbook = templates::WorkbookStream(GetParam()).size();
  // The newline before the name ties the match to the start of a line, and the tab after the
  // number ends it, so 4096 cannot match 40960.
  EXPECT_NE(out.find("\nWorkbook\t" + std::to_string(workbook) + "\t"), std::string::npos) << out;
  // The doubled backslash is deliberate: the script prints the control character as the visible
  // text \x05.
  EXPECT_NE(out.find("\\x05SummaryInformation\t" + std::to_string(templates::SummaryStream().size())),
            std::string::npos);
  // An equality of two conditions: the stream must be there for 2007 and must be absent for each
  // other format.
  EXPECT_EQ(out.find("\\x01CompObj\t") != std::string::npos, GetParam() == TExcelFileFormat::v2007) << out;
  EXPECT_NE(out.find("summary\t1252\t\tMicrosoft Excel\n"), std::string::npos) << out;
  if (GetParam() == TExcelFileFormat::v2003) EXPECT_EQ(workbook, 4096u);
  else EXPECT_GT(workbook, 4096u);
}

TEST(EmptyWorkbooks, IndependentReaderFindsThe2003FontsFormatsAndStyles) {
  if (std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  const std::string out = Python("template_formats.py", Committed(TExcelFileFormat::v2003));
  std::string want;
  for (int i = 0; i < 4; ++i) want += "font\tArial\t200\n";
  // Each xf line holds font index, format key and a flag that is 1 for a style format. The lines
  // stand in index order: 0, then 1 to 4, 5 to 14, the single cell format 15, and 16 to 20, which
  // makes 21.
  want += "xf\t0\t0\t1\n";
  for (int font : {1, 1, 2, 2}) want += "xf\t" + std::to_string(font) + "\t0\t1\n";
  for (int i = 5; i <= 14; ++i) want += "xf\t0\t0\t1\n";
  want += "xf\t0\t0\t0\n";
  // These are formats 16 to 20, and the style lines below point at them. Comma, for example, names
  // format 16, whose key is 43, and Percent names format 20, whose key is 9. Changing the order
  // here means changing the style indexes too.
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

TEST(EmptyWorkbooks, IndependentReaderFindsTheLaterFontsFormatsAndStyles) {
  if (std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  for (TExcelFileFormat format : {TExcelFileFormat::v2007, TExcelFileFormat::v2010, TExcelFileFormat::v2013,
                                  TExcelFileFormat::v2016}) {
    SCOPED_TRACE(templates::TemplateFileName(format));
    const std::string out = Python("template_formats.py", Committed(format));
    std::map<std::string, int> kinds;
    // Counts lines by their first field, so "font\tCalibri\t220" adds one to "font". A last line
    // without a newline is still counted, and the loop then ends because the position is set to
    // the size.
    for (size_t at = 0; at < out.size();) {
      const size_t end = out.find('\n', at);
      ++kinds[out.substr(at, out.find('\t', at) - at)];
      at = end == std::string::npos ? out.size() : end + 1;
    }
    // xlrd adds the missing font 4 itself.
    EXPECT_EQ(kinds["font"], 22);
    // Sixty-two formats have indexes 0 to 61, which agrees with the highest index looked for
    // below, 61 for "60% - Accent6".
    EXPECT_EQ(kinds["xf"], 62);
    EXPECT_EQ(kinds["format"], 8);
    EXPECT_EQ(kinds["style"], 47);
    // Searching backwards from position 0 can match only at the start, so this must be the first
    // font. Heights are in twentieths of a point: 220 is 11 points.
    EXPECT_EQ(out.rfind("font\tCalibri\t220\n", 0), 0u);
    // The 360-unit (18-point) font is the one that differs: Calibri Light in 2013 and 2016,
    // Cambria in 2007 and 2010.
    const bool light = format == TExcelFileFormat::v2013 || format == TExcelFileFormat::v2016;
    EXPECT_NE(out.find(light ? "font\tCalibri Light\t360\n" : "font\tCambria\t360\n"), std::string::npos);
    EXPECT_NE(out.find("format\t5\t\"$\"#,##0_);\\(\"$\"#,##0\\)\n"), std::string::npos);
    EXPECT_NE(out.find("format\t41\t_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)\n"), std::string::npos);
    // Each entry pairs a style name with its format index. The search adds the kind before it and
    // a newline after it, so "Title\t21" cannot match a longer number.
    for (const char* style : {"Normal\t0", "Comma\t16", "Title\t21", "Heading 1\t22", "Good\t26", "Note\t34",
                              "Explanatory Text\t36", "Total\t37", "Accent1\t38", "60% - Accent6\t61"})
      EXPECT_NE(out.find(std::string("style\t") + style + "\n"), std::string::npos) << style;
    EXPECT_NE(out.find("sheet\tSheet1\t8\t300\n"), std::string::npos);
  }
}

TEST(EmptyWorkbooks, LibreOfficeOpensThem) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  morvaine::test::TTempDir temp;
  // A profile inside the temporary directory keeps the run apart from the user's own LibreOffice
  // settings and from an instance already open.
  const std::string profile = "-env:UserInstallation=file://" + (temp.Path / "profile").string();
  std::string files;
  for (TExcelFileFormat format : templates::AllTemplateFormats) files += " '" + Committed(format) + "'";
  // One run converts all the templates. Its output is ignored, so a failure is noticed below, when
  // a converted file is missing.
  EmptyWorkbooksShell("soffice " + profile + " --headless --convert-to xlsx --outdir '" + temp.Path.string() + "'" + files);
  for (TExcelFileFormat format : templates::AllTemplateFormats) {
    std::string name = templates::TemplateFileName(format);
    // Replaces the four characters of ".xls", so EmptyWorkbook.xls is looked for as
    // EmptyWorkbook.xlsx.
    name.replace(name.size() - 4, 4, ".xlsx");
    const auto converted = temp.Path / name;
    ASSERT_TRUE(std::filesystem::exists(converted)) << name;
    // The converted workbook names the one sheet of the template.
    EXPECT_NE(EmptyWorkbooksShell("unzip -p '" + converted.string() + "' xl/workbook.xml").find("name=\"Sheet1\""), std::string::npos)
        << name;
  }
}
