// Saving as XLS: a new workbook written, read back by this library and by independent software
// (python3-xlrd and python3-olefile), its file dates refreshed on every save, and its repeatable
// image for hashing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/TextFile.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/model/SaveData.h"
#include "sarvex/styles/Theme.h"
#include "sarvex/styles/ThemeFont.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/Ole2Properties.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::test::Shell;
using morvaine::test::TStderr;
using morvaine::test::TTempDir;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> SaveXls(TXlsFile& xls) {
  TMemoryStream out;
  xls.Save(out, TFileFormats::Xls);
  return {out.Memory().begin(), out.Memory().end()};
}

std::vector<uint8_t> Hash(TXlsFile& xls) {
  TMemoryStream out;
  xls.SaveForHashing(out);
  return {out.Memory().begin(), out.Memory().end()};
}

// 2030-05-06 07:08:09 UTC as a date-time serial.
const double May2030 = 47609 + (7 * 3600 + 8 * 60 + 9) / 86400.0;

bool HavePython(const char* modules) {
  return Shell(std::string("/usr/bin/python3 -c 'import ") + modules + "'").Status == 0;
}

} // namespace

TEST(XlsFileSaveTest, ANewWorkbookSavedAndOpenedAgainKeepsItsCells) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(std::u16string(u"Payee")), -1);
  xls.SetCellValue(2, 1, TCellValue(1234.5), -1);
  xls.SetCellFromString(3, 1, u"12/31/2023");
  xls.SetCellValue(4, 2, TCellValue(true), -1);
  xls.SetCellValue(4, 5, TCellValue(std::u16string(u"last")), -1);
  const std::vector<uint8_t> bytes = SaveXls(xls);

  TReadOnlyMemoryStream in(bytes);
  TXlsFile back;
  back.Open(in);
  EXPECT_EQ(back.Get_SheetCount(), 1);
  EXPECT_EQ(back.GetSheetName(1), u"Sheet1");
  int32_t xf = -1;
  EXPECT_EQ(back.GetCellValue(1, 1, xf).Text.Value(), u"Payee");
  EXPECT_EQ(back.GetCellValue(2, 1, xf).Value, 1234.5);
  EXPECT_EQ(back.GetCellValue(3, 1, xf).Value, 45291);
  EXPECT_EQ(back.GetFormatString(xf), xls.GetFormatString(xls.GetCellFormat(3, 1)));
  EXPECT_EQ(back.GetCellValue(4, 2, xf).Kind, TCellContentKind::Boolean);
  EXPECT_EQ(back.GetDefaultFont().Name, u"Arial");
  // The stored cells of row 4 by their position in the row.
  EXPECT_EQ(back.GetCellValueIndexed(1, 4, 2, xf).Text.Value(), u"last");
  EXPECT_EQ(back.GetCellValueIndexed(1, 4, 1, xf).Kind, TCellContentKind::Boolean);
}

TEST(XlsFileSaveTest, IndependentReadersSeeTheDefaultWorkbookAndTheFreshDates) {
  if (!HavePython("xlrd, olefile")) MORVAINE_SKIP_MISSING() << "python3-xlrd or python3-olefile is not installed";
  TTempDir dir;
  TXlsFile xls;
  xls.UtcNow = [] { return May2030; };
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(std::u16string(u"x")), -1);
  const fs::path path = dir.Path / "new.xls";
  xls.Save(path.u16string());
  EXPECT_EQ(xls.Get_ActiveFileName(), path.u16string());

  // Sheet1, default column width 10 characters (2925 in 1/256 of a character with padding),
  // default row height 255 twips and the font Arial 10; the property streams dated by the save.
  dir.Write("check.py", R"PY(
import sys, xlrd, olefile
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
font = book.font_list[0]
ole = olefile.OleFileIO(sys.argv[1])
meta = ole.get_metadata()
print(book.sheet_names(), sheet.defcolwidth, sheet.default_row_height, font.name, font.height)
print(sorted('/'.join(s) for s in ole.listdir()))
print(meta.create_time, meta.last_saved_time)
)PY");
  const auto run = Shell("/usr/bin/python3 " + (dir.Path / "check.py").string() + " " + path.string(), TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(run.Out, "['Sheet1'] 10 255 Arial 200\n"
                     "['\\x01CompObj', '\\x05DocumentSummaryInformation', '\\x05SummaryInformation', 'Workbook']\n"
                     "2030-05-06 07:08:09 2030-05-06 07:08:09\n");

  // Read back: the properties answer the saved times; a later save refreshes the modification
  // time only when the creation time is preserved.
  TXlsFile back;
  back.Open(path.u16string());
  EXPECT_EQ(back.Get_ActiveFileName(), path.u16string());
  EXPECT_EQ(back.GetStandardProperty(static_cast<TPropertyId>(12)), TVevDateTime::ToISO8601(May2030));
  back.Set_PreserveCreationDate(true);
  back.UtcNow = [] { return May2030 + 1; };
  back.AllowOverwrite = true;
  back.Save(path.u16string());
  const auto again = Shell("/usr/bin/python3 " + (dir.Path / "check.py").string() + " " + path.string(), TStderr::Merge);
  EXPECT_NE(again.Out.find("2030-05-06 07:08:09 2030-05-07 07:08:09\n"), std::string::npos) << again.Out;
}

TEST(XlsFileSaveTest, ASaveThatCannotCompleteKeepsTheOldFile) {
  TTempDir dir;
  const fs::path path = dir.Write("old.xls", "old");
  TXlsFile xls;
  // No open file: nothing is written.
  EXPECT_THROW(xls.Save(path.u16string()), ESarvexException);
  EXPECT_EQ(morvaine::test::ReadAll(path), "old");

  xls.NewFile(1);
  xls.AllowOverwrite = false;
  EXPECT_THROW(xls.Save(path.u16string()), std::exception);
  EXPECT_EQ(morvaine::test::ReadAll(path), "old");
  // A format this workbook cannot write yet fails before the file is touched.
  xls.AllowOverwrite = true;
  EXPECT_THROW(xls.Save(path.u16string(), TFileFormats::Pxl, u'\t'), ESarvexException);
  EXPECT_EQ(morvaine::test::ReadAll(path), "old");
  // A path that is a folder, and a folder that does not exist.
  const fs::path folder = dir.Path / "folder.xls";
  dir.Write("folder.xls/keep.txt", "keep");
  EXPECT_THROW(xls.Save(folder.u16string()), std::exception);
  EXPECT_EQ(morvaine::test::ReadAll(folder / "keep.txt"), "keep");
  EXPECT_THROW(xls.Save((dir.Path / "missing" / "a.xls").u16string()), std::exception);
  // A folder that cannot be written (permissions do not bind the superuser).
  if (::geteuid() != 0) {
    fs::permissions(dir.Path, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(xls.Save(path.u16string()), std::exception);
    fs::permissions(dir.Path, fs::perms::owner_all);
    EXPECT_EQ(morvaine::test::ReadAll(path), "old");
  }
  // Only the files the test made are there.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path), fs::directory_iterator()), 2);

  xls.Save(path.u16string());
  EXPECT_EQ(morvaine::runtime::ReadFileBytes(path.string()).substr(0, 4), "\xD0\xCF\x11\xE0");
}

TEST(XlsFileSaveTest, TheHashingImageIgnoresDatesAndFollowsTheContent) {
  TXlsFile xls;
  xls.UtcNow = [] { return May2030; };
  EXPECT_THROW(Hash(xls), ESarvexException);
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(std::u16string(u"b")), -1);
  xls.SetCellValue(2, 1, TCellValue(std::u16string(u"a")), -1);
  const std::vector<uint8_t> first = Hash(xls);
  const std::string text(first.begin(), first.end());
  EXPECT_EQ(text.rfind("Sarvex Repeatable File Format 1.0", 0), 0u);
  EXPECT_NE(text.find("*VEVWORKBOOK*"), std::string::npos);
  EXPECT_EQ(text.find("SummaryInformation"), std::string::npos);

  // Saves a day apart differ in their dates; the images do not.
  const std::vector<uint8_t> saved = SaveXls(xls);
  xls.UtcNow = [] { return May2030 + 1; };
  EXPECT_NE(SaveXls(xls), saved);
  EXPECT_EQ(Hash(xls), first);

  // The same workbook built again gives the same image; another value does not.
  TXlsFile same;
  same.NewFile(1);
  same.SetCellValue(1, 1, TCellValue(std::u16string(u"b")), -1);
  same.SetCellValue(2, 1, TCellValue(std::u16string(u"a")), -1);
  EXPECT_EQ(Hash(same), first);
  same.SetCellValue(2, 1, TCellValue(std::u16string(u"c")), -1);
  EXPECT_NE(Hash(same), first);
}

TEST(XlsFileSaveTest, ThemeFontsAndTheThemeAreReadAndReplaced) {
  TXlsFile xls;
  xls.NewFile(1);
  auto* major = dynamic_cast<TThemeFont*>(xls.GetThemeFont(TFontScheme::Major));
  ASSERT_NE(major, nullptr);
  EXPECT_NE(major, xls.GetThemeFont(TFontScheme::Minor));
  EXPECT_EQ(xls.GetThemeFont(TFontScheme::None), nullptr);

  std::unique_ptr<TThemeFont> font = major->Clone();
  font->Latin.Typeface = u"Verdana";
  xls.SetThemeFont(TFontScheme::Major, *font);
  EXPECT_EQ(dynamic_cast<TThemeFont*>(xls.GetThemeFont(TFontScheme::Major))->Latin.Typeface, u"Verdana");

  // GetTheme hands out a copy; GetThemeNoClone the theme itself; SetTheme stores a copy.
  std::shared_ptr<TTheme> copy = xls.GetTheme();
  EXPECT_NE(copy, xls.GetThemeNoClone());
  EXPECT_EQ(copy->Get_Name(), xls.GetThemeNoClone()->Get_Name());
  copy->Get_Elements()->Get_FontScheme()->Get_MinorFont()->Latin.Typeface = u"Tahoma";
  EXPECT_NE(dynamic_cast<TThemeFont*>(xls.GetThemeFont(TFontScheme::Minor))->Latin.Typeface, u"Tahoma");
  xls.SetTheme(*copy);
  EXPECT_EQ(dynamic_cast<TThemeFont*>(xls.GetThemeFont(TFontScheme::Minor))->Latin.Typeface, u"Tahoma");
  EXPECT_NE(xls.GetThemeNoClone(), copy);

  TXlsFile closed;
  EXPECT_THROW(closed.SetTheme(*copy), ESarvexException);
}
