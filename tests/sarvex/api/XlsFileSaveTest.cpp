// Saving as XLS: a new workbook written, read back by this library and by independent software
// (python3-xlrd and python3-olefile), its file dates refreshed on every save, and its repeatable
// image for hashing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "MissingRequirement.h"
#include "SavedBytes.h"
#include "ShellRun.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/TextFile.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/VevDateTime.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/MemoryDataStream.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/styles/Theme.h"
#include "sarvex/styles/ThemeFont.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xls/Ole2File.h"
#include "sarvex/xls/Ole2Properties.h"

using namespace sarvex;
using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::test::Shell;
using morvaine::test::TStderr;
using morvaine::test::TTempDir;
namespace fs = std::filesystem;

namespace {

using sarvex::test::Hash;
using sarvex::test::SaveXls;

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
  // A format this workbook cannot write fails before the file is touched.
  xls.AllowOverwrite = true;
  EXPECT_THROW(xls.Save(path.u16string(), static_cast<TFileFormats>(99), u'\t'), ESarvexException);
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

// More than one sheet: NewFile inserts empty sheets after the first, InsertAndCopySheets inserts
// empty sheets or copies of a sheet of the same workbook, and every sheet survives a save that
// xlrd reads.
TEST(XlsFileSaveTest, SheetOffsetsFilledInAfterTheSheetsPointAtTheirSheets) {
  // A first sheet far larger than the writer's buffers: the offsets of the sheets after it are
  // filled in once the globals holding them have reached the output.
  TXlsFile xls;
  xls.NewFile(3);
  for (int32_t r = 1; r <= 2000; ++r)
    for (int32_t c = 1; c <= 6; ++c) {
      if (c % 3 == 1) xls.SetCellValue(1, r, c, TCellValue(u"text " + std::u16string(1, static_cast<char16_t>(u'a' + r % 26))), -1);
      else xls.SetCellValue(1, r, c, TCellValue(r * 10 + c + (c % 3 == 2 ? 0.0 : 1.0 / 3)), -1);
    }
  xls.SetCellValue(2, 5, 2, TCellValue(u"second"), -1);
  xls.SetCellValue(3, 1, 1, TCellValue(3.0), -1);
  const std::vector<uint8_t> bytes = SaveXls(xls);
  TReadOnlyMemoryStream in(bytes);
  TXlsFile back;
  back.Open(in);
  int32_t xf = -1;
  EXPECT_EQ(back.GetCellValue(1, 2000, 4, xf).Text.Value(), u"text y");
  EXPECT_EQ(back.GetCellValue(2, 5, 2, xf).Text.Value(), u"second");
  EXPECT_EQ(back.GetCellValue(3, 1, 1, xf).Value, 3.0);

  // A record stream that cannot go back gets the offsets from measuring the workbook first: the
  // same bytes, and each offset lands on its sheet's BOF record.
  struct TForwardOnly : TMemoryDataStream {
    bool CanOverwrite() override { return false; }
  };
  TWorkbook& model = xls.GetWorkbook();
  TMemoryDataStream patched;
  TForwardOnly measured;
  for (IDataStream* stream : {static_cast<IDataStream*>(&patched), static_cast<IDataStream*>(&measured)}) {
    TSaveData saveData(0, &xls, model.Globals->Borders.get(), model.Globals.get(), 0);
    model.SaveToStream(*stream, saveData);
  }
  EXPECT_EQ(patched.Bytes, measured.Bytes);
  std::vector<uint32_t> offsets;
  const std::vector<uint8_t>& b = patched.Bytes;
  for (size_t at = 0; at + 4 <= b.size(); at += 4 + (b[at + 2] | (b[at + 3] << 8)))
    if ((b[at] | (b[at + 1] << 8)) == 0x0085)
      offsets.push_back(b[at + 4] | (b[at + 5] << 8) | (b[at + 6] << 16) | (static_cast<uint32_t>(b[at + 7]) << 24));
  ASSERT_EQ(offsets.size(), 3u);
  for (const uint32_t offset : offsets) {
    ASSERT_LT(offset + 7, b.size());
    EXPECT_EQ(b[offset] | (b[offset + 1] << 8), 0x0809);
    EXPECT_EQ(b[offset + 6] | (b[offset + 7] << 8), 0x0010); // a worksheet's BOF
  }
}

TEST(XlsFileSaveTest, NewWorkbooksWithSeveralSheetsAndInsertedSheets) {
  TXlsFile xls;
  xls.NewFile(3);
  ASSERT_EQ(xls.Get_SheetCount(), 3);
  EXPECT_EQ(xls.Get_ActiveSheet(), 1);
  EXPECT_EQ(xls.GetSheetName(2), u"Sheet2");
  EXPECT_EQ(xls.GetSheetName(3), u"Sheet3");
  xls.SetCellValue(1, 1, 1, TCellValue(std::u16string(u"first")), -1);
  xls.SetCellValue(3, 2, 2, TCellValue(7.0), -1);

  // Two empty sheets before the first: the old first sheet is now the third, and still active
  // by number.
  xls.InsertAndCopySheets(0, 1, 2, nullptr);
  ASSERT_EQ(xls.Get_SheetCount(), 5);
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValue(1, 1, 1, xf).Kind, TCellContentKind::Empty);
  EXPECT_EQ(xls.GetCellValue(3, 1, 1, xf).Text.Value(), u"first");
  EXPECT_EQ(xls.GetSheetName(3), u"Sheet1");
  // A copy of sheet 5 at the end; this very workbook as the source copies within it too.
  xls.InsertAndCopySheets(5, 6, 1, &xls);
  ASSERT_EQ(xls.Get_SheetCount(), 6);
  EXPECT_EQ(xls.GetCellValue(6, 2, 2, xf).Value, 7.0);
  EXPECT_TRUE(xls.Get_NeedsRecalc());

  const std::u16string noRoom = u"Invalid value for parameter \"SheetCount\": 65526 is not on the range 1 - 65525";
  const auto errorOf = [](const std::function<void()>& action) -> std::u16string {
    try {
      action();
    } catch (const ESarvexException& e) {
      return e.Message();
    }
    return u"(none)";
  };
  EXPECT_EQ(errorOf([&] { xls.InsertAndCopySheets(7, 1, 1, nullptr); }),
            u"Invalid value for parameter \"SheetFrom\": 7 is not on the range 0 - 6");
  EXPECT_EQ(errorOf([&] { xls.InsertAndCopySheets(0, 8, 1, nullptr); }),
            u"Invalid value for parameter \"SheetDest\": 8 is not on the range 1 - 7");
  EXPECT_EQ(errorOf([&] { xls.InsertAndCopySheets(0, 1, 65526, nullptr); }), noRoom);
  TXlsFile other;
  other.NewFile(1);
  // The source sheet of another workbook is checked against that workbook's sheets.
  EXPECT_EQ(errorOf([&] { xls.InsertAndCopySheets(2, 1, 1, &other); }),
            u"Invalid value for parameter \"SheetFrom\": 2 is not on the range 0 - 1");
  EXPECT_EQ(xls.Get_SheetCount(), 6);
  TXlsFile closed;
  EXPECT_EQ(errorOf([&] { closed.InsertAndCopySheets(0, 1, 1, nullptr); }), u"There is no open file.");

  const std::vector<uint8_t> bytes = SaveXls(xls);
  TReadOnlyMemoryStream in(bytes);
  TXlsFile back;
  back.Open(in);
  ASSERT_EQ(back.Get_SheetCount(), 6);
  EXPECT_EQ(back.GetCellValue(3, 1, 1, xf).Text.Value(), u"first");
  EXPECT_EQ(back.GetCellValue(6, 2, 2, xf).Value, 7.0);

  if (!HavePython("xlrd")) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  TTempDir dir;
  dir.Write("book.xls", std::string(bytes.begin(), bytes.end()));
  dir.Write("check.py", R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
print(book.nsheets, len(set(book.sheet_names())), book.sheet_by_index(2).cell_value(0, 0), book.sheet_by_index(5).cell_value(1, 1))
)PY");
  const auto run = Shell("/usr/bin/python3 " + (dir.Path / "check.py").string() + " " + (dir.Path / "book.xls").string(),
                         TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(run.Out, "6 6 first 7.0\n");
}
