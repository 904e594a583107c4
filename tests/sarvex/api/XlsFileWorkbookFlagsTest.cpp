// Workbook and sheet flags of the workbook object that text output and linked formulas ask for:
// zero values shown or hidden by the active sheet's window, the read-only recommendation of the
// file-sharing record, and the other workbooks of a workspace.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../core/ErrorOf.h"
#include "MissingRequirement.h"
#include "SavedBytes.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/Workspace.h"
#include "sarvex/xls/Ole2File.h"

namespace sarvex::test {
namespace {

using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::test::Shell;
using morvaine::test::TStderr;
using morvaine::test::TTempDir;

std::string SavedText(TXlsFile& xls) {
  TMemoryStream out;
  const TEncoding ansi(1252);
  xls.Save(out, TFileFormats::Text, u',', &ansi);
  return std::string(out.Memory().begin(), out.Memory().end());
}

void Reopen(TXlsFile& xls, const std::vector<uint8_t>& bytes) {
  TReadOnlyMemoryStream in(bytes);
  xls.Open(in);
}

// The bodies of the records with this id in the saved workbook stream.
std::vector<std::vector<uint8_t>> RecordBodies(const std::vector<uint8_t>& file, uint16_t id) {
  TReadOnlyMemoryStream in(file);
  TOle2File ole(in);
  EXPECT_TRUE(ole.SelectStream(u"Workbook"));
  std::vector<uint8_t> stream(static_cast<size_t>(ole.Length()));
  ole.Read(stream);
  std::vector<std::vector<uint8_t>> r;
  for (size_t pos = 0; pos + 4 <= stream.size();) {
    const uint16_t recordId = static_cast<uint16_t>(stream[pos] | stream[pos + 1] << 8);
    const size_t size = static_cast<size_t>(stream[pos + 2] | stream[pos + 3] << 8);
    if (recordId == id) r.emplace_back(stream.begin() + pos + 4, stream.begin() + pos + 4 + size);
    pos += 4 + size;
  }
  return r;
}

// A new workbook read and written with the culture-neutral conventions.
struct TNewBook {
  TXlsFile Xls;
  explicit TNewBook(int32_t sheets = 1) {
    Xls.FormatSettings = &TSarvexFormatSettings::Invariant();
    Xls.NewFile(sheets);
  }
  int32_t Format(const std::u16string& numberFormat) {
    TVevFormat f = Xls.GetFormat(0);
    f.Format = numberFormat;
    return Xls.AddFormat(f);
  }
};

TEST(XlsFileZeroValues, AZeroIsShownByItsNumberFormat) {
  TNewBook b;
  struct TCase {
    std::u16string Format;
    std::u16string Shown;
  };
  const std::vector<TCase> cases{{u"General", u"0"},
                                 {u"0.00", u"0.00"},
                                 {u"#,##0.00", u"0.00"},
                                 {u"0%", u"0%"},
                                 {u"0.00E+00", u"0.00E+00"},
                                 {u"#,##0;(#,##0);\"zero\"", u"zero"},
                                 {u"#,##0;-#,##0;-", u"-"}};
  for (size_t i = 0; i < cases.size(); ++i) {
    const int32_t row = static_cast<int32_t>(i) + 1;
    b.Xls.SetCellValue(row, 1, TCellValue(0.0), cases[i].Format == u"General" ? -1 : b.Format(cases[i].Format));
    EXPECT_EQ(b.Xls.GetStringFromCell(row, 1).Value(), cases[i].Shown) << morvaine::runtime::Utf16ToUtf8(cases[i].Format);
  }
  // A delimited save writes the zeros as they are shown.
  EXPECT_EQ(SavedText(b.Xls), "0\n0.00\n0.00\n0%\n0.00E+00\nzero\n-\n");
}

TEST(XlsFileZeroValues, TheActiveSheetsWindowHidesZerosAndTheFlagIsSaved) {
  TNewBook b(2);
  TXlsFile& xls = b.Xls;
  for (const int32_t sheet : {1, 2}) {
    xls.SetCellValue(sheet, 1, 1, TCellValue(0.0), -1);
    xls.SetCellValue(sheet, 1, 2, TCellValue(std::u16string(u"x")), -1);
    xls.SetCellValue(sheet, 1, 3, TCellValue(0.0), b.Format(u"0.00"));
  }
  EXPECT_FALSE(xls.Get_HideZeroValues());
  xls.Set_HideZeroValues(true);
  EXPECT_TRUE(xls.Get_HideZeroValues());
  // Whatever the format, a zero is shown empty; other values stay.
  EXPECT_EQ(xls.GetStringFromCell(1, 1).Value(), u"");
  EXPECT_EQ(xls.GetStringFromCell(1, 3).Value(), u"");
  EXPECT_EQ(xls.GetStringFromCell(1, 2).Value(), u"x");
  EXPECT_EQ(SavedText(xls), ",x,\n");
  // The flag belongs to the sheet's window: the second sheet shows its zeros.
  xls.Set_ActiveSheet(2);
  EXPECT_FALSE(xls.Get_HideZeroValues());
  EXPECT_EQ(SavedText(xls), "0,x,0.00\n");

  // Saved in each sheet's WINDOW2 and read back from it; the workbook opens at its active sheet.
  xls.Set_ActiveSheet(1);
  const std::vector<uint8_t> bytes = SaveXls(xls);
  const auto windows = RecordBodies(bytes, 0x023E);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0][0] & 0x10, 0);
  EXPECT_EQ(windows[1][0] & 0x10, 0x10);
  TXlsFile back;
  Reopen(back, bytes);
  EXPECT_EQ(back.Get_ActiveSheet(), 1);
  EXPECT_TRUE(back.Get_HideZeroValues());
  back.Set_HideZeroValues(false);
  EXPECT_EQ(back.GetStringFromCell(1, 1).Value(), u"0");
  Reopen(back, SaveXls(back));
  EXPECT_FALSE(back.Get_HideZeroValues());

  // Without an open file nothing is hidden, and nothing can be set.
  TXlsFile closed;
  EXPECT_FALSE(closed.Get_HideZeroValues());
  EXPECT_EQ(ErrorOf([&] { closed.Set_HideZeroValues(true); }), u"There is no open file.");
}

TEST(XlsFileZeroValues, AChartSheetKeptAsReadRefusesTheFlag) {
  TXlsFile xls;
  xls.Open((std::filesystem::path(morvaine::test::CorpusDir()) / "xls" / "phpss-chartsheet.xls").u16string());
  xls.Set_ActiveSheet(2);
  EXPECT_FALSE(xls.Get_HideZeroValues());
  // Its records are written back as they were read, so a changed flag would be lost.
  EXPECT_EQ(ErrorOf([&] { xls.Set_HideZeroValues(true); }), u"This file has a not implemented kind of record: chart sheets");
  xls.Set_ActiveSheet(1);
  xls.Set_HideZeroValues(true);
  EXPECT_TRUE(xls.Get_HideZeroValues());
}

TEST(XlsFileZeroValues, AnIndependentReaderSeesTheHiddenZerosOfEachSheet) {
  if (Shell("/usr/bin/python3 -c 'import xlrd'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed";
  TTempDir dir;
  TNewBook b(2);
  b.Xls.Set_ActiveSheet(2);
  b.Xls.Set_HideZeroValues(true);
  const std::filesystem::path path = dir.Path / "zeros.xls";
  b.Xls.Save(path.u16string());
  const auto run = Shell("/usr/bin/python3 -c 'import sys, xlrd; b = xlrd.open_workbook(sys.argv[1]); "
                         "print([s.show_zero_values for s in b.sheets()])' " + path.string(),
                         TStderr::Merge);
  ASSERT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(run.Out, "[1, 0]\n");
}

TEST(XlsFileRecommendReadOnly, ReadFromAndWrittenToTheFileSharingRecord) {
  TNewBook b;
  TXlsFile& xls = b.Xls;
  // The built-in empty workbook has no file-sharing record.
  EXPECT_FALSE(xls.Get_RecommendReadOnly());
  EXPECT_FALSE(xls.Protection().Get_RecommendReadOnly());
  EXPECT_TRUE(RecordBodies(SaveXls(xls), 0x005B).empty());

  xls.Set_RecommendReadOnly(true);
  EXPECT_TRUE(xls.Get_RecommendReadOnly());
  const std::vector<uint8_t> recommended = SaveXls(xls);
  // The record made: read-only recommended, no password hash, an empty user name.
  EXPECT_EQ(RecordBodies(recommended, 0x005B), (std::vector<std::vector<uint8_t>>{{1, 0, 0, 0, 0, 0, 0}}));
  TXlsFile back;
  Reopen(back, recommended);
  EXPECT_TRUE(back.Get_RecommendReadOnly());
  EXPECT_TRUE(back.Protection().Get_RecommendReadOnly());

  // Clearing it keeps the record with the flag off.
  back.Set_RecommendReadOnly(false);
  const std::vector<uint8_t> cleared = SaveXls(back);
  EXPECT_EQ(RecordBodies(cleared, 0x005B), (std::vector<std::vector<uint8_t>>{{0, 0, 0, 0, 0, 0, 0}}));
  Reopen(back, cleared);
  EXPECT_FALSE(back.Get_RecommendReadOnly());

  TXlsFile closed;
  EXPECT_EQ(ErrorOf([&] { closed.Get_RecommendReadOnly(); }), u"There is no open file.");
  EXPECT_EQ(ErrorOf([&] { closed.Set_RecommendReadOnly(true); }), u"There is no open file.");
}

TEST(XlsFileSupportingFile, FoundInTheWorkspaceByNameByFileNameOrThroughItsHandler) {
  TNewBook main, rates, loaded;
  // Without a workspace no other workbook is known.
  EXPECT_EQ(main.Xls.GetSupportingFile(u"rates.xls"), nullptr);
  EXPECT_EQ(main.Xls.GetExternalFileLink(u"rates.xls"), nullptr);

  TWorkspace workspace;
  workspace.Add(u"main.xls", &main.Xls);
  workspace.Add(u"rates.xls", &rates.Xls);
  std::vector<std::u16string> asked;
  workspace.OnLoadLinkedFile = [&](TSarvexObject*, TLoadLinkedFileEventArgs& e) {
    asked.push_back(e.FileName);
    if (e.FileName == u"/data/loaded.xls") e.Xls = &loaded.Xls;
  };
  EXPECT_EQ(main.Xls.GetSupportingFile(u"rates.xls"), &rates.Xls);
  // A path finds the workbook by its file-name part.
  EXPECT_EQ(main.Xls.GetSupportingFile(u"/data/q1/rates.xls"), &rates.Xls);
  EXPECT_TRUE(asked.empty());
  // Otherwise the handler may supply it; it joins the workspace under the name asked for, ready
  // to be recalculated with the others.
  EXPECT_EQ(main.Xls.GetSupportingFile(u"/data/loaded.xls"), &loaded.Xls);
  EXPECT_EQ(workspace.Get_Item(u"/data/loaded.xls"), &loaded.Xls);
  EXPECT_TRUE(loaded.Xls.Get_Recalculating());
  EXPECT_EQ(main.Xls.GetSupportingFile(u"/data/loaded.xls"), &loaded.Xls);
  EXPECT_EQ(main.Xls.GetSupportingFile(u"missing.xls"), nullptr);
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"/data/loaded.xls", u"missing.xls"}));
}

} // namespace
} // namespace sarvex::test
