// Sheets through the workbook object: the active sheet's settings and how both saves keep them,
// page breaks and keep-together levels, clearing, deleting and copying sheets, and the checks
// made before anything changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "TestPaths.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/records/BoundSheetRecord.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;
using morvaine::runtime::Utf16ToUtf8;

namespace {

// "core N", "xls N" or "" for what the action raises; other failures give their message.
std::string XlsFileSheetsErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexXlsAdapterException& e) {
    return "xls " + std::to_string(static_cast<int>(e.ErrorCode()));
  } catch (const ESarvexCoreException& e) {
    return "core " + std::to_string(static_cast<int>(e.Code()));
  } catch (const ESarvexException& e) {
    return Utf16ToUtf8(e.Message());
  }
  return "";
}

// The workbook saved in the format and opened again.
std::unique_ptr<TXlsFile> Reopened(TXlsFile& xls, TFileFormats format) {
  xls.XlsxWriter = &BuiltInXlsxWriter();
  TMemoryStream out;
  xls.Save(out, format);
  auto back = std::make_unique<TXlsFile>();
  back->XlsxReader = &BuiltInXlsxReader();
  TReadOnlyMemoryStream in(out.Memory());
  back->Open(in);
  return back;
}

std::string FormulaAt(TXlsFile& xls, int32_t sheet, int32_t row, int32_t col) {
  int32_t xf = -1;
  const TCellValue v = xls.GetCellValue(sheet, row, col, xf);
  return v.Kind == TCellContentKind::Formula ? Utf16ToUtf8(v.Text.Value()) : "-";
}

std::vector<std::string> SheetNames(TXlsFile& xls) {
  std::vector<std::string> names;
  for (int32_t i = 1; i <= xls.Get_SheetCount(); ++i) names.push_back(Utf16ToUtf8(xls.GetSheetName(i)));
  return names;
}

} // namespace

// Settings of the active sheet read back as set, and both saves keep them.
TEST(XlsFileSheets, ActiveSheetSettingsSurviveBothSaves) {
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    TXlsFile xls;
    xls.NewFile(3);
    EXPECT_EQ(xls.Get_SheetZoom(), 100) << "no stored zoom reads 100";
    xls.Set_ActiveSheetByName(u"Sheet2");
    ASSERT_EQ(xls.Get_ActiveSheet(), 2);
    xls.Set_SheetName(u"Budget");
    xls.Set_SheetZoom(85);
    xls.Set_ShowGridLines(false);
    xls.Set_SheetTabColor(TExcelColor::FromArgb(uint8_t{0xFF}, uint8_t{0}, uint8_t{0}));
    xls.Set_SheetIsRightToLeft(true);
    xls.InsertHPageBreak(10, false);
    xls.InsertVPageBreak(3, true);
    xls.Set_ActiveSheet(3);
    xls.Set_SheetVisible(TXlsSheetVisible::Hidden);
    xls.Set_ActiveSheet(2);
    EXPECT_EQ(xls.Get_SheetCountVisible(), 2);
    EXPECT_EQ(xls.Get_ActiveSheetByName(), u"Budget");

    std::unique_ptr<TXlsFile> back = Reopened(xls, format);
    const std::string in = format == TFileFormats::Xls ? "xls" : "xlsx";
    EXPECT_EQ(SheetNames(*back), (std::vector<std::string>{"Sheet1", "Budget", "Sheet3"})) << in;
    EXPECT_EQ(back->Get_ActiveSheet(), 2) << in;
    EXPECT_EQ(back->GetSheetVisible(3), TXlsSheetVisible::Hidden) << in;
    back->Set_ActiveSheet(2);
    EXPECT_EQ(back->Get_SheetZoom(), 85) << in;
    EXPECT_FALSE(back->Get_ShowGridLines()) << in;
    EXPECT_TRUE(back->Get_SheetIsRightToLeft()) << in;
    EXPECT_EQ(back->Get_SheetTabColor().ToColor(back.get()), TUIColor::FromArgb(0xFF, 0x00, 0x00)) << in;
    EXPECT_EQ(back->Get_HPageBreakCount(), 1) << in;
    EXPECT_TRUE(back->HasHPageBreak(10)) << in;
    EXPECT_TRUE(back->HasVPageBreak(3)) << in;
    EXPECT_TRUE(back->GetSheetSelected(2)) << in;
    EXPECT_FALSE(back->GetSheetSelected(1)) << in;
    back->Set_ActiveSheet(1);
    EXPECT_TRUE(back->Get_ShowGridLines()) << in;
    EXPECT_FALSE(back->Get_SheetIsRightToLeft()) << in;
    EXPECT_EQ(back->Get_HPageBreakCount(), 0) << in;
  }
}

// The window flags and options are bits of one word: each setter changes its own bit only.
TEST(XlsFileSheets, WindowFlagsChangeOnlyTheirOwnBits) {
  TXlsFile xls;
  xls.NewFile(1);
  const int32_t before = xls.Get_SheetOptions();
  xls.Set_SheetIsRightToLeft(true);
  EXPECT_EQ(xls.Get_SheetOptions(), before | 0x40);
  xls.Set_SheetIsRightToLeft(false);
  EXPECT_EQ(xls.Get_SheetOptions(), before);
  xls.Set_ShowFormulaText(true);
  xls.Set_ShowGridHeadings(false);
  EXPECT_TRUE(xls.Get_ShowFormulaText());
  EXPECT_FALSE(xls.Get_ShowGridHeadings());
  EXPECT_TRUE(xls.Get_ShowGridLines());
  xls.Set_GridLinesColor(TExcelColor::FromArgb(uint8_t{0}, uint8_t{0}, uint8_t{0xFF}));
  EXPECT_EQ(xls.Get_GridLinesColor().ToColor(&xls), TUIColor::FromArgb(0, 0, 0xFF));
  xls.Set_HideZeroValues(true);
  EXPECT_TRUE(xls.Get_HideZeroValues());

  const TGuid id = xls.Get_SheetID();
  xls.InsertAndCopySheets(0, 1, 1, nullptr);
  EXPECT_EQ(xls.GetSheetIndexFromID(id), 2);
  EXPECT_EQ(xls.GetSheetIndexFromID(TGuid{}), 0);
  EXPECT_EQ(xls.GetSheetType(1), TSheetType::Worksheet);
  xls.Set_FirstSheetVisible(2);
  EXPECT_EQ(xls.Get_FirstSheetVisible(), 2);
  xls.Set_ActiveSheet(2);
  xls.Set_SheetName(u"SHEET1");
  EXPECT_EQ(xls.Get_SheetName(), u"SHEET1") << "a sheet may change the case of its own name";
}

// Every check runs before anything changes, with the message the caller can tell apart.
TEST(XlsFileSheets, ChecksRaiseTheirMessages) {
  TXlsFile xls;
  xls.NewFile(2);
  const int32_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  struct TCase {
    const char* What;
    std::function<void()> Action;
    std::string Error;
  } cases[] = {
      {"active sheet 0", [&] { xls.Set_ActiveSheet(0); }, "core 5"},
      {"missing name", [&] { xls.Set_ActiveSheetByName(u"Nope"); }, "core 9"},
      {"first visible 3", [&] { xls.Set_FirstSheetVisible(3); }, "core 5"},
      {"selected sheet 3", [&] { xls.SetSheetSelected(3, true); }, "xls 34"},
      {"break row -1", [&] { xls.InsertHPageBreak(-1, false); }, "core 3"},
      {"break row past the end", [&] { xls.HasHPageBreak(maxRow + 2); }, "core 3"},
      {"break column past the end", [&] { xls.InsertVPageBreak(maxCol + 2, false); }, "core 4"},
      {"keep row 0", [&] { xls.KeepRowsTogether(0, 3, 1, false); }, "core 3"},
      {"keep level -1", [&] { xls.KeepColsTogether(1, 3, -1, false); }, "core 5"},
      {"delete every sheet", [&] { xls.DeleteSheet(2); }, "xls 42"},
      {"page scale 49", [&] { xls.AutoPageBreaks(50, 49.0); }, "core 5"},
      {"percent 101", [&] { xls.AutoPageBreaks(101, 100.0); }, "core 5"},
      {"taken name", [&] { xls.Set_SheetName(u"sheet2"); }, "xls 35"},
  };
  for (const TCase& c : cases) EXPECT_EQ(XlsFileSheetsErrorOf(c.Action), c.Error) << c.What;
  EXPECT_EQ(XlsFileSheetsErrorOf([&] { xls.AutoPageBreaks(50, 100.0); }).find("Sarvex render engine has not been initialized"), 0u);
  EXPECT_EQ(xls.Get_SheetCount(), 2);
  EXPECT_EQ(xls.Get_HPageBreakCount(), 0);

  TXlsFile closed;
  for (const auto& action : std::vector<std::function<void()>>{[&] { closed.Get_SheetZoom(); },
                                                               [&] { closed.ClearSheet(); },
                                                               [&] { closed.InsertHPageBreak(1, false); }})
    EXPECT_EQ(XlsFileSheetsErrorOf(action), "core 2");
}

// Spreadsheet programs always show one sheet: hiding the last visible one, or deleting every
// visible one, is refused.
TEST(XlsFileSheets, TheLastVisibleSheetCannotBeHiddenOrDeleted) {
  TXlsFile xls;
  xls.NewFile(3);
  xls.Set_ActiveSheet(2);
  xls.Set_SheetVisible(TXlsSheetVisible::VeryHidden);
  xls.Set_ActiveSheet(3);
  xls.Set_SheetVisible(TXlsSheetVisible::Hidden);
  xls.Set_ActiveSheet(1);
  for (const TXlsSheetVisible hide : {TXlsSheetVisible::Hidden, TXlsSheetVisible::VeryHidden})
    EXPECT_EQ(XlsFileSheetsErrorOf([&] { xls.Set_SheetVisible(hide); }), "xls 42");
  EXPECT_EQ(XlsFileSheetsErrorOf([&] { xls.DeleteSheet(1); }), "xls 42");
  EXPECT_EQ(xls.Get_SheetCount(), 3);
  EXPECT_EQ(xls.Get_SheetVisible(), TXlsSheetVisible::Visible);
  xls.Set_SheetVisible(TXlsSheetVisible::Visible);
  xls.Set_ActiveSheet(3);
  xls.Set_SheetVisible(TXlsSheetVisible::Visible);
  xls.Set_ActiveSheet(1);
  xls.Set_SheetVisible(TXlsSheetVisible::Hidden);
  EXPECT_EQ(xls.Get_SheetCountVisible(), 1);
  // Deleting the last sheet while it is active leaves the new last sheet active.
  xls.Set_ActiveSheet(2);
  xls.Set_SheetVisible(TXlsSheetVisible::Visible);
  xls.Set_ActiveSheet(3);
  xls.DeleteSheet(1);
  EXPECT_EQ(xls.Get_ActiveSheet(), 2);
  EXPECT_TRUE(xls.GetSheetSelected(2));
}

TEST(XlsFileSheets, PageBreaksAndKeepTogetherLevels) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.InsertHPageBreak(0, false);
  xls.InsertHPageBreak(10, true);
  xls.InsertHPageBreak(10, false);
  xls.InsertHPageBreak(20, false);
  EXPECT_EQ(xls.Get_HPageBreakCount(), 3);
  EXPECT_TRUE(xls.HasHPageBreak(0));
  EXPECT_FALSE(xls.HasHPageBreak(9));
  // A pinned break stays when rows are inserted exactly at it: the first flag was kept.
  xls.InsertAndCopyRange(TXlsCellRange(11, 1, 11, 1), 11, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  EXPECT_TRUE(xls.HasHPageBreak(10));
  xls.DeleteHPageBreak(10);
  xls.DeleteHPageBreak(10);
  EXPECT_EQ(xls.Get_HPageBreakCount(), 2);
  xls.InsertVPageBreak(3, false);
  EXPECT_EQ(xls.Get_VPageBreakCount(), 1);
  xls.ClearPageBreaks();
  EXPECT_EQ(xls.Get_HPageBreakCount() + xls.Get_VPageBreakCount(), 0);

  EXPECT_FALSE(xls.HasKeepRowsTogether());
  xls.KeepRowsTogether(2, 4, 2, false);
  xls.KeepRowsTogether(3, 5, 1, false);
  EXPECT_EQ((std::vector<int32_t>{xls.GetKeepRowsTogether(1), xls.GetKeepRowsTogether(2), xls.GetKeepRowsTogether(4),
                                  xls.GetKeepRowsTogether(5), xls.GetKeepRowsTogether(6)}),
            (std::vector<int32_t>{0, 2, 2, 1, 0}));
  xls.KeepRowsTogether(2, 2, 1, true);
  EXPECT_EQ(xls.GetKeepRowsTogether(2), 1);
  EXPECT_TRUE(xls.HasKeepRowsTogether());
  xls.KeepColsTogether(2, 3, 3, false);
  xls.KeepColsTogether(3, 4, 1, false);
  EXPECT_EQ((std::vector<int32_t>{xls.GetKeepColsTogether(1), xls.GetKeepColsTogether(2), xls.GetKeepColsTogether(3),
                                  xls.GetKeepColsTogether(4)}),
            (std::vector<int32_t>{0, 3, 3, 1}));
  EXPECT_TRUE(xls.HasKeepColsTogether());
}

// Clearing keeps the sheet's place, name and code name; other sheets' formulas still point at it.
TEST(XlsFileSheets, ClearSheetEmptiesTheSheetInPlace) {
  TXlsFile xls;
  xls.NewFile(2);
  xls.Set_ActiveSheet(2);
  xls.SetCellValue(1, 1, TCellValue(5.0), -1);
  xls.Set_SheetCodeName(u"Data");
  xls.Set_SheetZoom(70);
  xls.Set_ActiveSheet(1);
  xls.SetCellFromString(1, 1, u"=Sheet2!A1*2");
  xls.Set_ActiveSheet(2);
  xls.ClearSheet();
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValue(1, 1, xf).Kind, TCellContentKind::Empty);
  EXPECT_EQ(xls.Get_SheetCodeName(), u"Data");
  EXPECT_EQ(xls.Get_SheetZoom(), 100);
  EXPECT_EQ(xls.Get_SheetName(), u"Sheet2");
  EXPECT_TRUE(xls.Get_NeedsRecalc());
  EXPECT_EQ(FormulaAt(xls, 1, 1, 1), "=Sheet2!A1*2");
  EXPECT_EQ(FormulaAt(*Reopened(xls, TFileFormats::Xlsx), 1, 1, 1), "=Sheet2!A1*2");
}

// A sheet deleted or cleared while the workbook lives on lets go of its strings one reference per
// cell, so the shared string table saved keeps its counts; only a workbook released as a whole
// leaves the counts to the table freed with it.
TEST(XlsFileSheets, SheetsDeletedOrClearedLetGoOfTheirStrings) {
  TXlsFile xls;
  xls.NewFile(3);
  for (int32_t sheet = 1; sheet <= 3; ++sheet) {
    xls.Set_ActiveSheet(sheet);
    xls.SetCellValue(1, 1, TCellValue(u"shared"), -1);
  }
  xls.SetCellValue(2, 1, TCellValue(u"third only"), -1);
  xls.SetCellValue(3, 1, TCellValue(0.1), -1);
  const auto refs = [&](std::u16string_view text) {
    for (const TSSTEntry* e : xls.GetWorkbook().Globals->SST->EntriesInOrder())
      if (e->Text() == text) return e->RefCount;
    return -1;
  };
  EXPECT_EQ(refs(u"shared"), 3);
  xls.Set_ActiveSheet(3);
  xls.DeleteSheet(1);
  EXPECT_EQ(refs(u"shared"), 2);
  EXPECT_EQ(refs(u"third only"), 0);
  xls.Set_ActiveSheet(1);
  xls.ClearSheet();
  EXPECT_EQ(refs(u"shared"), 1);
  int32_t xf = -1;
  xls.Set_ActiveSheet(2);
  EXPECT_EQ(xls.GetCellValue(1, 1, xf).Text.Value(), u"shared");
  // Saved and read back, the string left is there once, with the one cell using it.
  const auto back = Reopened(xls, TFileFormats::Xls);
  back->Set_ActiveSheet(2);
  EXPECT_EQ(back->GetCellValue(1, 1, xf).Text.Value(), u"shared");
  EXPECT_EQ(back->GetWorkbook().Globals->SST->Get_Count(), 1);
}

// Deleting an end sheet of a 3-D span shrinks the span to the sheets left; deleting all of it
// leaves #REF!. Names follow the same way.
TEST(XlsFileSheets, DeletingAnEndSheetShrinksThreeDimensionalSpans) {
  struct TCase {
    int32_t Delete, Count;
    const char* Formula;
  } cases[] = {
      {4, 1, "=SUM('Sheet2:Sheet3'!A1)"},
      {2, 1, "=SUM('Sheet3:Sheet4'!A1)"},
      {3, 1, "=SUM('Sheet2:Sheet4'!A1)"},
      {3, 2, "=SUM(Sheet2!A1)"},
      {2, 3, "=SUM(#REF!A1)"},
  };
  for (const TCase& c : cases) {
    TXlsFile xls;
    xls.NewFile(4);
    xls.SetCellFromString(1, 1, u"=SUM('Sheet2:Sheet4'!A1)");
    TXlsNamedRange name;
    name.Name = u"Span";
    name.RangeFormula = u"=Sheet2:Sheet4!$A$1:$B$2";
    xls.SetNamedRange(name);
    xls.Set_ActiveSheet(c.Delete);
    xls.DeleteSheet(c.Count);
    const std::string formula = FormulaAt(xls, 1, 1, 1);
    if (c.Count < 3) {
      EXPECT_EQ(formula, c.Formula) << c.Delete << "," << c.Count;
      EXPECT_EQ(FormulaAt(*Reopened(xls, TFileFormats::Xls), 1, 1, 1), c.Formula);
      const std::string span = Utf16ToUtf8(xls.GetNamedRange(1)->RangeFormula);
      EXPECT_EQ(span.find("#REF!"), std::string::npos) << span;
    } else {
      EXPECT_NE(formula.find("#REF!"), std::string::npos) << formula;
      // Saved as "#REF!" alone, which our reader and others read back.
      EXPECT_EQ(FormulaAt(*Reopened(xls, TFileFormats::Xlsx), 1, 1, 1), "=SUM(#REF!)");
    }
  }
}

// Copying a list of sheets decides every name first: a name the destination has becomes
// "Name (2)", and every copy keeps its content.
TEST(XlsFileSheets, ListCopiesNameTakenSheetsLikeSpreadsheetPrograms) {
  TXlsFile source, dest;
  source.NewFile(2);
  source.SetCellValue(1, 1, 1, TCellValue(1.0), -1);
  source.SetCellValue(2, 1, 1, TCellValue(2.0), -1);
  dest.NewFile(1);
  const int32_t both[] = {1, 2};
  dest.InsertAndCopySheets(both, 2, &source);
  EXPECT_EQ(SheetNames(dest), (std::vector<std::string>{"Sheet1", "Sheet1 (2)", "Sheet2"}));
  int32_t xf = -1;
  EXPECT_EQ(dest.GetCellValue(2, 1, 1, xf).Value, 1.0);
  EXPECT_EQ(dest.GetCellValue(3, 1, 1, xf).Value, 2.0);
  dest.InsertAndCopySheets(both, 1, &source);
  EXPECT_EQ(SheetNames(dest), (std::vector<std::string>{"Sheet1 (3)", "Sheet2 (2)", "Sheet1", "Sheet1 (2)", "Sheet2"}));
  EXPECT_EQ(SheetNames(*Reopened(dest, TFileFormats::Xlsx)), SheetNames(dest));

  // Another object over the destination's own model is no other workbook.
  std::unique_ptr<TExcelFile> clone = dest.MemberwiseClone();
  EXPECT_EQ(XlsFileSheetsErrorOf([&] { dest.InsertAndCopySheets(both, 1, clone.get()); }), "core 59");
  dest.InsertAndCopySheets(1, 1, 1, clone.get());
  EXPECT_EQ(dest.Get_SheetCount(), 6);
}

// A copy from another workbook shares nothing with it: the source can go before the copy is
// saved (AddressSanitizer watches this in its run).
TEST(XlsFileSheets, CopiesBetweenWorkbooksOutliveTheirSource) {
  TXlsFile dest;
  dest.NewFile(1);
  {
    auto source = std::make_unique<TXlsFile>();
    source->NewFile(2);
    TVevFormat f = source->GetFormat(0);
    f.Format = u"0.000";
    const int32_t xf = source->AddFormat(f);
    source->SetCellValue(1, 1, TCellValue(std::u16string(u"Payee")), xf);
    source->SetCellValue(2, 1, TCellValue(3.5), xf);
    source->SetCellFromString(3, 1, u"=A2*2+Sheet2!B1");
    source->SetCellValue(2, 1, 2, TCellValue(4.0), -1);
    TXlsNamedRange name;
    name.Name = u"Local";
    name.NameSheetIndex = 1;
    name.RangeFormula = u"=Sheet1!$A$2";
    source->SetNamedRange(name);
    source->Set_ActiveSheet(1);
    source->InsertHPageBreak(5, false);
    dest.InsertAndCopySheets(1, 1, 1, source.get());
    const int32_t second[] = {1};
    dest.InsertAndCopySheets(second, 3, source.get());
    EXPECT_EQ(source->Get_ActiveSheet(), 1);
    EXPECT_EQ(source->Get_SheetCount(), 2);
  }
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    std::unique_ptr<TXlsFile> back = Reopened(dest, format);
    for (const int32_t sheet : {1, 3}) {
      int32_t xf = -1;
      EXPECT_EQ(back->GetCellValue(sheet, 1, 1, xf).Text.Value(), u"Payee");
      EXPECT_EQ(back->GetFormat(xf).Format, u"0.000");
      EXPECT_EQ(back->GetCellValue(sheet, 2, 1, xf).Value, 3.5);
      EXPECT_NE(FormulaAt(*back, sheet, 3, 1).find("=A2*2+"), std::string::npos);
      back->Set_ActiveSheet(sheet);
      EXPECT_TRUE(back->HasHPageBreak(5));
    }
  }
}

namespace {
// A workbook object whose copying of cells fails at the given call, standing for any failure
// while a sheet's content is copied.
class TFailingCopy : public TXlsFile {
public:
  int FailAt = 0;
  using TXlsFile::InsertAndCopyRange;
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t destCount,
                          TVevInsertMode insertMode, int32_t copyMode, TExcelFile* sourceWorkbook, int32_t sourceSheet,
                          bool flag) override {
    if (--FailAt == 0) throw ESarvexException(u"copy failed");
    TXlsFile::InsertAndCopyRange(sourceRange, destRow, destCol, destCount, insertMode, copyMode, sourceWorkbook,
                                 sourceSheet, flag);
  }
};
} // namespace

// A copy that fails part way, in either form, takes out the sheets it added: the workbook is as
// before, names and active sheet included.
TEST(XlsFileSheets, AFailedCopyLeavesNoSheetBehind) {
  TXlsFile source;
  source.NewFile(2);
  source.SetCellValue(1, 1, TCellValue(1.0), -1);
  for (const bool list : {false, true}) {
    TFailingCopy dest;
    dest.NewFile(2);
    dest.Set_ActiveSheet(2);
    dest.FailAt = 2;
    const int32_t both[] = {1, 2};
    EXPECT_EQ(XlsFileSheetsErrorOf([&] {
                if (list) dest.InsertAndCopySheets(both, 2, &source);
                else dest.InsertAndCopySheets(1, 2, 3, &source);
              }),
              "copy failed")
        << list;
    EXPECT_EQ(SheetNames(dest), (std::vector<std::string>{"Sheet1", "Sheet2"})) << list;
    EXPECT_EQ(dest.Get_ActiveSheet(), 2);
    EXPECT_TRUE(dest.GetSheetSelected(2));
    EXPECT_EQ(FormulaAt(*Reopened(dest, TFileFormats::Xls), 1, 1, 1), "-");
  }
}

// Copying a sheet with drawing objects into a workbook without the drawing layer is refused
// before anything changes, naming the member and the sheet.
TEST(XlsFileSheets, SheetEditsThatDrawingsCannotFollowAreRefusedNamingThem) {
  const std::filesystem::path file = std::filesystem::path(morvaine::test::CorpusDir()) / "xls" / "poi-SimpleWithImages.xls";
  if (!std::filesystem::exists(file)) MORVAINE_SKIP_MISSING() << "no sample files";
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.Open(file.u16string());
  const int32_t sheets = xls.Get_SheetCount();
  const std::string onSheet = "This file has a not implemented kind of record: drawing objects on sheet \"Sheet1\" (";
  TXlsFile other;
  other.NewFile(1);
  const int32_t first[] = {1};
  for (const auto& action : std::vector<std::function<void()>>{
           [&] { other.InsertAndCopySheets(1, 1, 1, &xls); },
           [&] { other.InsertAndCopySheets(first, 1, &xls); }})
  {
    std::string message;
    try {
      action();
    } catch (const ESarvexException& e) {
      message = Utf16ToUtf8(e.Message());
    }
    EXPECT_EQ(message.rfind(onSheet, 0), 0u) << message;
  }
  EXPECT_EQ(xls.Get_SheetCount(), sheets);
  EXPECT_EQ(other.Get_SheetCount(), 1);
}
