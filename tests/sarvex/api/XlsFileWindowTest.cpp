// Passwords of the workbook and the sheet, and the sheet's window through the workbook object:
// what each operation stores, what it refuses before changing anything, and both saves keeping it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/Protection.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsFileWindowTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;

namespace {

void NewXls(TXlsFile& xls) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.NewFile(1);
}

void Reopen(TXlsFile& xls, TFileFormats format, TXlsFile& back) {
  TMemoryStream out;
  xls.Save(out, format);
  out.SetPosition(0);
  back.XlsxReader = &BuiltInXlsxReader();
  back.XlsxWriter = &BuiltInXlsxWriter();
  back.Open(out);
}

std::string Message(const std::function<void()>& call) {
  try {
    call();
  } catch (const ESarvexException& e) {
    return e.what();
  }
  return "";
}

std::string Text(const TCellAddress& a) { return std::to_string(a.Row()) + "," + std::to_string(a.Col()); }

std::string Text(const std::vector<TXlsCellRange>& ranges) {
  std::string out;
  for (const TXlsCellRange& r : ranges)
    out += (out.empty() ? "" : " ") + std::to_string(r.Top) + "," + std::to_string(r.Left) + ":" +
           std::to_string(r.Bottom) + "," + std::to_string(r.Right);
  return out;
}

// Every operation of the family on an object with no open file.
const std::vector<std::pair<const char*, std::function<void(TXlsFile&)>>> WindowOperations = {
    {"SetModifyPassword", [](TXlsFile& x) { x.SetModifyPassword(u"a", false, u""); }},
    {"SetWorkbookProtection", [](TXlsFile& x) { x.SetWorkbookProtection(u"a", {}); }},
    {"SetSharedWorkbookProtection", [](TXlsFile& x) { x.SetSharedWorkbookProtection(u"a", {}); }},
    {"SetSheetProtection", [](TXlsFile& x) { x.SetSheetProtection(u"a", {}); }},
    {"SelectCells", [](TXlsFile& x) { x.SelectCells({}); }},
    {"GetSelectedCells", [](TXlsFile& x) { x.GetSelectedCells(); }},
    {"ScrollWindow", [](TXlsFile& x) { x.ScrollWindow(1, 1); }},
    {"GetWindowScroll", [](TXlsFile& x) { x.GetWindowScroll(); }},
    {"FreezePanes", [](TXlsFile& x) { x.FreezePanes(TCellAddress(2, 2)); }},
    {"GetFrozenPanes", [](TXlsFile& x) { x.GetFrozenPanes(); }},
    {"SplitWindow", [](TXlsFile& x) { x.SplitWindow(100, 100); }},
    {"GetSplitWindow", [](TXlsFile& x) { x.GetSplitWindow(); }},
};

} // namespace

TEST(XlsFileWindowTest, EveryOperationNeedsAnOpenFile) {
  for (const auto& [name, call] : WindowOperations) {
    TXlsFile xls;
    EXPECT_EQ(Message([&, &call = call] { call(xls); }), "There is no open file.") << name;
  }
}

TEST(XlsFileWindowTest, PasswordsAreSetReplacedAndRemovedAndSurviveBothSaves) {
  TXlsFile xls;
  NewXls(xls);
  EXPECT_FALSE(xls.Get_HasSheetPassword());
  TSheetProtectionOptions sheetOptions;
  sheetOptions.Contents = true;
  sheetOptions.Objects = true;
  xls.SetSheetProtection(u"first", sheetOptions);
  xls.SetSheetProtection(u"second", sheetOptions); // the record made by the first call is reused
  TWorkbookProtectionOptions bookOptions;
  bookOptions.Structure = true;
  xls.SetWorkbookProtection(u"book", bookOptions);
  xls.SetModifyPassword(u"modify", true, u"Walker");
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    TXlsFile back;
    Reopen(xls, format, back);
    SCOPED_TRACE(format == TFileFormats::Xls ? "xls" : "xlsx");
    EXPECT_TRUE(back.Get_HasSheetPassword());
    EXPECT_TRUE(back.Get_SheetProtectionOptions().Contents);
    EXPECT_TRUE(back.Get_HasWorkbookPassword());
    EXPECT_TRUE(back.Get_WorkbookProtectionOptions().Structure);
    EXPECT_TRUE(back.Get_HasModifyPassword());
    EXPECT_TRUE(back.Get_RecommendReadOnly());
  }

  // Empty passwords remove them; the write reservation goes with both its records.
  xls.SetSheetProtection(u"", {});
  xls.SetModifyPassword(u"", false, u"");
  EXPECT_FALSE(xls.Get_HasSheetPassword());
  EXPECT_FALSE(xls.Get_HasModifyPassword());
  EXPECT_FALSE(xls.Get_RecommendReadOnly());
  xls.SetModifyPassword(u"", false, u""); // nothing to remove: no change, no error
  EXPECT_FALSE(xls.Get_HasModifyPassword());
}

TEST(XlsFileWindowTest, ATooLongPasswordIsRefusedBeforeAnythingChanges) {
  const std::u16string tooLong(16, u'x');
  TXlsFile xls;
  NewXls(xls);
  TSheetProtectionOptions sheetOptions;
  sheetOptions.Contents = true;
  TWorkbookProtectionOptions bookOptions;
  bookOptions.Structure = true;
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"sheet", [&] { xls.SetSheetProtection(tooLong, sheetOptions); }},
      {"workbook", [&] { xls.SetWorkbookProtection(tooLong, bookOptions); }},
      {"shared", [&] { xls.SetSharedWorkbookProtection(tooLong, {}); }},
      {"modify", [&] { xls.SetModifyPassword(tooLong, true, u""); }},
      {"modify, user name longer than a record holds",
       [&] { xls.SetModifyPassword(u"ok", true, std::u16string(256, u'u')); }},
  };
  for (const auto& [name, call] : calls) EXPECT_NE(Message(call), "") << name;
  EXPECT_FALSE(xls.Get_HasSheetPassword());
  EXPECT_FALSE(xls.Get_SheetProtectionOptions().Contents);
  EXPECT_FALSE(xls.Get_HasWorkbookPassword());
  EXPECT_FALSE(xls.Get_WorkbookProtectionOptions().Structure);
  EXPECT_FALSE(xls.Get_HasModifyPassword());
  EXPECT_FALSE(xls.Get_RecommendReadOnly());
}

TEST(XlsFileWindowTest, SelectionIsCheckedStoredInTheActivePaneAndSaved) {
  TXlsFile xls;
  NewXls(xls);
  xls.SelectCells({});
  EXPECT_EQ(Text(xls.GetSelectedCells()), "1,1:1,1");

  // Corners given in any order are stored in order.
  const std::vector<TXlsCellRange> ranges = {TXlsCellRange(3, 2, 5, 4), TXlsCellRange(9, 7, 8, 6)};
  xls.SelectCells(ranges);
  EXPECT_EQ(Text(xls.GetSelectedCells()), "3,2:5,4 8,6:9,7");

  // Refusals leave the selection as it was.
  const struct {
    std::vector<TXlsCellRange> Ranges;
    std::string Message;
  } refused[] = {
      {{TXlsCellRange(1, 1, 1, 1), TXlsCellRange::Null()}, "Invalid range: \"\". A valid range is for example A1:A2"},
      {{TXlsCellRange(0, 1, 2, 2)}, "Invalid row index: \"0\""},
      {{TXlsCellRange(1, 1, 2, 20000)}, "Invalid column index: \"20000\""},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Message([&] { xls.SelectCells(c.Ranges); }), c.Message);
    EXPECT_EQ(Text(xls.GetSelectedCells()), "3,2:5,4 8,6:9,7");
  }

  // Frozen, the selection belongs to the lower-right pane: what is selected then is what reads
  // back, in memory and after both saves.
  xls.FreezePanes(TCellAddress(2, 2));
  xls.SelectCells(std::vector<TXlsCellRange>{TXlsCellRange(4, 4, 6, 5)});
  EXPECT_EQ(Text(xls.GetSelectedCells()), "4,4:6,5");
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    TXlsFile back;
    Reopen(xls, format, back);
    EXPECT_EQ(Text(back.GetSelectedCells()), "4,4:6,5") << (format == TFileFormats::Xls ? "xls" : "xlsx");
  }
}

TEST(XlsFileWindowTest, FreezeSplitAndScroll) {
  TXlsFile xls;
  NewXls(xls);
  EXPECT_EQ(Text(xls.GetFrozenPanes()), "1,1");
  EXPECT_EQ(Text(xls.GetSplitWindow()), "0,0");

  // B2 freezes row 1 and column A; the first unfrozen cell reads back.
  xls.FreezePanes(TCellAddress(2, 2));
  EXPECT_EQ(Text(xls.GetFrozenPanes()), "2,2");
  EXPECT_EQ(Text(xls.GetSplitWindow()), "0,0");
  xls.ScrollWindow(40, 6);
  EXPECT_EQ(Text(xls.GetWindowScroll()), "40,6");
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    TXlsFile back;
    Reopen(xls, format, back);
    SCOPED_TRACE(format == TFileFormats::Xls ? "xls" : "xlsx");
    EXPECT_EQ(Text(back.GetFrozenPanes()), "2,2");
    EXPECT_EQ(Text(back.GetWindowScroll()), "40,6");
  }

  // The empty address unfreezes, as does A1.
  for (const TCellAddress& none : {TCellAddress(), TCellAddress(1, 1)}) {
    xls.FreezePanes(TCellAddress(3, 1));
    EXPECT_EQ(Text(xls.GetFrozenPanes()), "3,1");
    xls.FreezePanes(none);
    EXPECT_EQ(Text(xls.GetFrozenPanes()), "1,1");
  }

  // A split is not frozen; x is the column position, y the row position.
  xls.SplitWindow(2400, 900);
  EXPECT_EQ(Text(xls.GetSplitWindow()), "900,2400");
  EXPECT_EQ(Text(xls.GetFrozenPanes()), "1,1");
  TXlsFile back;
  Reopen(xls, TFileFormats::Xls, back);
  EXPECT_EQ(Text(back.GetSplitWindow()), "900,2400");

  // Refused before anything changes: positions a window record cannot hold, cells off the sheet.
  const struct {
    const char* Name;
    std::function<void()> Call;
    std::string Message;
  } refused[] = {
      {"negative split", [&] { xls.SplitWindow(-1, 0); }, "Invalid value for parameter \"xOffset\": -1 is not on the range 0 - 65535"},
      {"split too far", [&] { xls.SplitWindow(0, 70000); }, "Invalid value for parameter \"yOffset\": 70000 is not on the range 0 - 65535"},
      {"freeze row 0", [&] { xls.FreezePanes(TCellAddress(0, 2)); }, "Invalid row index: \"0\""},
      {"scroll column 0", [&] { xls.ScrollWindow(1, 0); }, "Invalid column index: \"0\""},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Message(c.Call), c.Message) << c.Name;
    EXPECT_EQ(Text(xls.GetSplitWindow()), "900,2400") << c.Name;
  }
}

} // namespace file_XlsFileWindowTest
