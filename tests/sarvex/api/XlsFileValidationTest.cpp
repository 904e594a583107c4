// Data validation through the workbook object: rules added, read, cleared and checked, rules
// following edits of the sheet, and rules kept by saves in both formats, in this library and in
// independent readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "LibreOffice.h"
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

TDataValidationInfo Rule(int32_t type, int32_t op, std::u16string f1, std::u16string f2, bool allowBlank = false) {
  TDataValidationInfo info;
  info.ValidationType = type;
  info.Condition = op;
  info.FirstFormula = std::move(f1);
  info.SecondFormula = std::move(f2);
  info.IgnoreEmptyCells = allowBlank;
  return info;
}

std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexException& e) {
    return e.what();
  }
  return {};
}

// The members a save leaves out, as the trace reports them.
struct TLeftOut : ISarvexTraceListener {
  std::string Members;
  void OnError(const TSarvexErrorInfo& e) override {
    if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&e))
      Members += morvaine::runtime::Utf16ToUtf8(left->Member) + ";";
  }
};

void PrepareIo(TXlsFile& xls) {
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
}

TEST(XlsFileValidationTest, RulesAreAddedReadAndCleared) {
  TXlsFile xls;
  xls.NewFile(1);
  TDataValidationInfo whole = Rule(1, 0, u"=1", u"=10", true);
  whole.InputBoxCaption = u"Count";
  xls.AddDataValidation(TXlsCellRange(1, 13, 5, 13), whole);
  xls.AddDataValidation(TXlsCellRange(1, 15, 1, 15), whole);
  xls.AddDataValidation(TXlsCellRange(2, 1, 2, 1), Rule(3, 0, u"=\"Yes,No\"", u""));
  EXPECT_EQ(xls.Get_DataValidationCount(), 2);
  EXPECT_EQ(xls.GetDataValidationInfo(1), whole);
  EXPECT_EQ(xls.GetDataValidation(3, 13), whole);
  EXPECT_EQ(xls.GetDataValidation(6, 13), TDataValidationInfo::Empty());
  const std::vector<TXlsCellRange> ranges = xls.GetDataValidationRanges(1);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], TXlsCellRange(1, 13, 5, 13));
  EXPECT_EQ(xls.GetDataValidationInfo(2).FirstFormula, u"=\"Yes,No\"");
  EXPECT_TRUE(xls.GetDataValidationInfo(2).ExtraFlag);
  EXPECT_NE(Message([&] { xls.GetDataValidationInfo(3); }).find("DataValidationIndex"), std::string::npos);

  xls.ClearDataValidation(TXlsCellRange(1, 13, 5, 13));
  EXPECT_EQ(xls.GetDataValidationRanges(1).size(), 1u);
  xls.ClearDataValidation();
  EXPECT_EQ(xls.Get_DataValidationCount(), 0);
}

// Values are checked against rules from what the cells and formulas store.
TEST(XlsFileValidationTest, ValuesAreCheckedFromStoredValues) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(u"Red"), -1);
  xls.SetCellValue(2, 1, TCellValue(u"Blue"), -1);
  xls.SetCellValue(3, 1, TCellValue(10.0), -1);
  xls.AddDataValidation(TXlsCellRange(1, 2, 9, 2), Rule(1, 0, u"=1", u"=$A$3"));
  xls.AddDataValidation(TXlsCellRange(1, 3, 9, 3), Rule(1, 0, u"=1", u"=$A$3", true));
  xls.AddDataValidation(TXlsCellRange(1, 4, 9, 4), Rule(3, 0, u"=\"Yes,No\"", u""));
  xls.AddDataValidation(TXlsCellRange(1, 5, 9, 5), Rule(3, 0, u"=$A$1:$A$2", u""));
  xls.AddDataValidation(TXlsCellRange(1, 6, 9, 6), Rule(6, 7, u"=3", u""));
  xls.AddDataValidation(TXlsCellRange(1, 7, 9, 7), Rule(7, 0, u"=SUM($A$1:$A$3)>0", u""));
  const struct {
    int32_t Col;
    TCellValue Value;
    int32_t Expected;
  } cases[] = {
      {2, TCellValue(5.0), -1},     {2, TCellValue(5.5), 1},       {2, TCellValue(11.0), 1},
      {2, TCellValue(u"5"), 1},     {2, TCellValue(), 1},          {3, TCellValue(), -1},
      {4, TCellValue(u"Yes"), -1},  {4, TCellValue(u"yes"), 3},    {4, TCellValue(u"Yes!"), 3},
      {5, TCellValue(u"blue"), -1}, {5, TCellValue(u"Green"), 4},  {6, TCellValue(u"abc"), -1},
      {6, TCellValue(u"abcd"), 5},  {1, TCellValue(u"free"), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Col) + " " + morvaine::runtime::Utf16ToUtf8(c.Value.ToStringInvariant().ToString()));
    EXPECT_EQ(xls.CheckDataValidation(5, c.Col, c.Value, false), c.Expected);
    EXPECT_TRUE(xls.GetCellValue(5, c.Col).IsEmpty()); // the cell is as it was
  }
  // A valid value stays when asked to; an invalid one never does.
  EXPECT_EQ(xls.CheckDataValidation(6, 2, TCellValue(3.0), true), -1);
  EXPECT_EQ(xls.GetCellValue(6, 2).AsNumber(), 3.0);
  EXPECT_EQ(xls.CheckDataValidation(6, 2, TCellValue(30.0), true), 1);
  EXPECT_EQ(xls.GetCellValue(6, 2).AsNumber(), 3.0);
  // A formula that needs calculating is refused, and the cell keeps its value.
  const std::string message = Message([&] { xls.CheckDataValidation(6, 7, TCellValue(1.0), true); });
  EXPECT_NE(message.find("formula calculation"), std::string::npos) << message;
  EXPECT_TRUE(xls.GetCellValue(6, 7).IsEmpty());

  // Every cell of every rule: checking the sheet with the custom rule raises like that rule.
  EXPECT_NE(Message([&] { xls.CheckDataValidationsInSheet(1); }).find("formula calculation"), std::string::npos);
  xls.ClearDataValidation(TXlsCellRange(1, 7, 9, 7));
  xls.SetCellValue(1, 2, TCellValue(12.0), -1);
  xls.SetCellValue(1, 4, TCellValue(u"Yes"), -1);
  xls.SetCellValue(1, 5, TCellValue(u"Red"), -1);
  // B: 12 and the empty cells but B6; D and E: every cell but the first (no blanks allowed);
  // C allows blanks and F's empty texts are short enough.
  const std::vector<TCellAddress> bad = xls.CheckDataValidationsInSheet(1);
  ASSERT_EQ(bad.size(), 8u + 8u + 8u);
  EXPECT_EQ(bad[0], TCellAddress(u"Sheet1", 1, 2, false, false));
  EXPECT_EQ(bad[8], TCellAddress(u"Sheet1", 2, 4, false, false));
  EXPECT_EQ(xls.CheckDataValidationsInWorkbook().size(), bad.size());
  EXPECT_EQ(xls.CheckDataValidation(1).size(), 8u);
}

// Rules follow inserted, deleted and moved cells, areas and references alike, and copies of
// cells within the sheet take their rules along.
TEST(XlsFileValidationTest, RulesFollowEditsOfTheSheet) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.AddDataValidation(TXlsCellRange(5, 2, 12, 2), Rule(1, 5, u"=$A$10", u""));
  xls.DeleteRange(TXlsCellRange(2, 1, 3, 1), TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(xls.GetDataValidationInfo(1).FirstFormula, u"=$A$8");
  EXPECT_EQ(xls.GetDataValidationRanges(1)[0], TXlsCellRange(3, 2, 10, 2));
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 1, TVevInsertMode::InsertWholeColumns, 2);
  EXPECT_EQ(xls.GetDataValidationInfo(1).FirstFormula, u"=$B$8");
  EXPECT_EQ(xls.GetDataValidationRanges(1)[0], TXlsCellRange(3, 3, 10, 3));
  xls.MoveRange(TXlsCellRange(3, 3, 4, 3), 20, 5, TVevInsertMode::RepeatDown, false);
  std::vector<TXlsCellRange> moved = xls.GetDataValidationRanges(1);
  std::sort(moved.begin(), moved.end(), [](const TXlsCellRange& a, const TXlsCellRange& b) { return a.Top < b.Top; });
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0], TXlsCellRange(5, 3, 10, 3));
  EXPECT_EQ(moved[1], TXlsCellRange(20, 5, 21, 5));
  // Two copies of rows 5 and 6 below row 30: the copied cells carry the rule.
  xls.InsertAndCopyRange(TXlsCellRange(5, 1, 6, 3), 30, 1, 2, TVevInsertMode::RepeatDown, 0);
  EXPECT_EQ(xls.GetDataValidation(33, 3), xls.GetDataValidationInfo(1));
  EXPECT_EQ(xls.GetDataValidation(34, 3), TDataValidationInfo::Empty());
  // Deleting every cell of the rule removes it.
  xls.DeleteRange(TXlsCellRange(1, 3, 1, 5), TVevInsertMode::InsertWholeColumns);
  EXPECT_EQ(xls.Get_DataValidationCount(), 0);
}

// A whole sheet copied over another one, or inserted as a new sheet, brings its rules; the
// rules the destination had go.
TEST(XlsFileValidationTest, CopiesOfWholeSheetsCarryTheirRules) {
  TXlsFile source;
  source.NewFile(1);
  source.AddDataValidation(TXlsCellRange(1, 2, 4, 2), Rule(3, 0, u"=$A$1:$A$3", u""));
  TXlsFile dest;
  dest.NewFile(1);
  dest.AddDataValidation(TXlsCellRange(9, 9, 9, 9), Rule(1, 4, u"=0", u""));
  dest.InsertAndCopyRange(TXlsCellRange::FullRange(), 1, 1, 1, TVevInsertMode::RepeatDown, 0, &source, 1, false);
  ASSERT_EQ(dest.Get_DataValidationCount(), 1);
  EXPECT_EQ(dest.GetDataValidation(3, 2), source.GetDataValidationInfo(1));
  dest.InsertAndCopySheets(1, 2, 1, &source);
  dest.Set_ActiveSheet(2);
  ASSERT_EQ(dest.Get_DataValidationCount(), 1);
  EXPECT_EQ(dest.GetDataValidationRanges(1), source.GetDataValidationRanges(1));
}

// Rules of every kind survive saves in both formats; a list drawing on another sheet takes the
// x14 form in XLSX and a 3-D reference in XLS.
TEST(XlsFileValidationTest, SavesInBothFormatsKeepEveryRule) {
  TXlsFile xls;
  PrepareIo(xls);
  xls.NewFile(2);
  TDataValidationInfo full = Rule(2, 1, u"=-1.5", u"=A1", true);
  full.ShowInputBox = full.ShowErrorBox = true;
  full.InputBoxCaption = u"Amount";
  full.InputBoxText = u"Between \u20ac";
  full.ErrorBoxCaption = u"No";
  full.ErrorBoxText = u"Out of range";
  full.ErrorIcon = 1;
  full.ImeMode = 3;
  TDataValidationInfo other = Rule(3, 0, u"=Sheet2!$A$1:$A$3", u"", true);
  other.InCellDropDown = true;
  xls.AddDataValidation(TXlsCellRange(1, 1, 3, 2), full);
  xls.AddDataValidation(TXlsCellRange(5, 1, 5, 1), other);
  xls.AddDataValidation(TXlsCellRange(7, 1, 7, 1), Rule(4, 6, u"=DATE(2024,1,1)", u""));
  morvaine::test::TTempDir dir;
  for (const char* name : {"rules.xlsx", "rules.xls"}) {
    SCOPED_TRACE(name);
    TLeftOut leftOut;
    {
      TSarvexTrace::TListenerScope scope(leftOut);
      xls.Save(dir.U16(name));
    }
    EXPECT_EQ(leftOut.Members, "");
    TXlsFile back;
    PrepareIo(back);
    back.Open(dir.U16(name));
    EXPECT_EQ(back.Get_DataValidationCount(), 3);
    for (const TXlsCellRange& cell : {TXlsCellRange(3, 2, 3, 2), TXlsCellRange(7, 1, 7, 1)})
      EXPECT_EQ(back.GetDataValidation(cell.Top, cell.Left), xls.GetDataValidation(cell.Top, cell.Left));
    EXPECT_EQ(back.GetDataValidation(5, 1), other);
  }
}

// Lists drawing on another sheet, as openpyxl writes them (absolute and relative, plainly in the
// sheet part) and as LibreOffice writes one in a DV record (tests/data/peer-files), go into the
// XLS save as 3-D references without a report: Sarvex reads the same rules back, and LibreOffice
// reads the same lists from the save.
TEST(XlsFileValidationTest, ListsOnOtherSheetsGoIntoXlsSaves) {
  const struct {
    const char* File;
    // Each rule's cells and list as openpyxl reads LibreOffice's conversion of the XLS save.
    const char* Lists;
  } cases[] = {
      {"openpyxl-list-other-sheet", "A2:A5 Lists!$A$1:$A$3\nB2:B5 Lists!B1:B3\n"},
      {"libreoffice-list-other-sheet", "A2:A5 Lists!$A$1:$A$3\n"},
  };
  const std::filesystem::path data = std::filesystem::path(morvaine::test::TestDataDir()) / "peer-files";
  morvaine::test::TTempDir dir;
  std::vector<std::filesystem::path> saves;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string stem = c.File;
    const std::filesystem::path source = data / (stem + (stem.starts_with("openpyxl") ? ".xlsx" : ".xls"));
    TXlsFile xls;
    PrepareIo(xls);
    // LibreOffice writes a drop-down object with the rule.
    xls.Drawings = &BuiltInDrawings();
    xls.Open(source.u16string());
    const int32_t count = xls.Get_DataValidationCount();
    ASSERT_EQ(count, stem.starts_with("openpyxl") ? 2 : 1);
    EXPECT_EQ(xls.GetDataValidationInfo(1).FirstFormula, u"=Lists!$A$1:$A$3");
    saves.push_back(dir.Path / (stem + ".xls"));
    TLeftOut leftOut;
    {
      TSarvexTrace::TListenerScope scope(leftOut);
      xls.Save(saves.back().u16string());
    }
    EXPECT_EQ(leftOut.Members, "");
    TXlsFile back;
    PrepareIo(back);
    back.Drawings = &BuiltInDrawings();
    back.Open(saves.back().u16string());
    ASSERT_EQ(back.Get_DataValidationCount(), count);
    for (int32_t i = 1; i <= count; ++i) {
      EXPECT_EQ(back.GetDataValidationInfo(i), xls.GetDataValidationInfo(i)) << i;
      EXPECT_EQ(back.GetDataValidationRanges(i), xls.GetDataValidationRanges(i)) << i;
    }
  }
  if (!morvaine::test::HaveLibreOffice() || Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "LibreOffice or python3-openpyxl is not installed";
  const std::filesystem::path out = dir.Path / "lo";
  morvaine::test::ConvertWithLibreOffice(saves, "xlsx", out, dir.Path / "profile");
  for (const auto& c : cases) {
    const TRun lists = Shell("/usr/bin/python3 -c \"import openpyxl, sys\n"
                             "for dv in openpyxl.load_workbook(sys.argv[1])['Data'].data_validations.dataValidation:\n"
                             "  print(dv.sqref, dv.formula1)\" '" +
                                 (out / (std::string(c.File) + ".xlsx")).string() + "'",
                             TStderr::Merge);
    EXPECT_EQ(lists.Out, c.Lists) << c.File;
  }
}

// xls-dump prints one line per rule, with the words and formulas of the XLSX writer, from either
// format.
TEST(XlsFileValidationTest, XlsDumpPrintsOneLinePerRule) {
  TXlsFile xls;
  PrepareIo(xls);
  xls.NewFile(1);
  TDataValidationInfo whole = Rule(1, 0, u"=1", u"=10", true);
  whole.InCellDropDown = true;
  xls.AddDataValidation(TXlsCellRange(1, 13, 5, 13), whole);
  xls.AddDataValidation(TXlsCellRange(1, 15, 1, 15), whole);
  TDataValidationInfo list = Rule(3, 0, u"=\"Yes,No\"", u"");
  list.ErrorIcon = 2;
  list.InputBoxCaption = u"Pick";
  xls.AddDataValidation(TXlsCellRange(2, 1, 2, 1), list);
  morvaine::test::TTempDir dir;
  for (const char* name : {"dump.xls", "dump.xlsx"}) {
    xls.Save(dir.U16(name));
    const std::string out = Shell(morvaine::test::ToolsDir() + "/xls-dump '" + (dir.Path / name).string() + "'").Out;
    for (const char* line :
         {R"({"kind":"validation","sheet":0,"ranges":"M1:M5 O1","type":"whole","operator":"between","formula1":"1",)"
          R"("formula2":"10","allowBlank":true,"dropDown":true,"promptTitle":"","prompt":"","errorTitle":"",)"
          R"("error":"","errorStyle":"stop"})",
          R"({"kind":"validation","sheet":0,"ranges":"A2","type":"list","operator":"between",)"
          R"("formula1":"\"Yes,No\"","formula2":"","allowBlank":false,"dropDown":false,"promptTitle":"Pick",)"
          R"("prompt":"","errorTitle":"","error":"","errorStyle":"information"})"})
      EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << name << ": " << line << "\n" << out;
  }
}

// The corpus workbook with validations, edited and saved as XLSX, reads in openpyxl with every
// rule moved as the edit moved its cells.
TEST(XlsFileValidationTest, AnEditedSampleReadsTheSameInOpenpyxl) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl is not installed";
  const std::filesystem::path sample =
      std::filesystem::path(morvaine::test::CorpusDir()) / "xlsx" / "poi-DataValidations-49244.xlsx";
  if (!std::filesystem::exists(sample)) MORVAINE_SKIP_MISSING() << "no sample files";
  morvaine::test::TTempDir dir;
  TXlsFile xls;
  PrepareIo(xls);
  xls.Open(morvaine::runtime::Utf8ToUtf16(sample.string()));
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  xls.Save(dir.U16("edited.xlsx"));
  xls.Save(dir.U16("edited.xls"));
  std::ofstream(dir.Path / "check.py") << R"PY(
import sys, openpyxl
from openpyxl.utils.cell import range_boundaries
def cells_of(dv, shift):
    cells = set()
    for ref in str(dv.sqref).split():
        c1, r1, c2, r2 = range_boundaries(ref)
        cells |= {(r + shift, c) for r in range(r1, r2 + 1) for c in range(c1, c2 + 1)}
    return cells
def rules(path, shift, full):
    out = []
    for ws in openpyxl.load_workbook(path).worksheets:
        for dv in ws.data_validations.dataValidation:
            if full:
                out.append((ws.title, dv.type, dv.operator, dv.allow_blank, dv.promptTitle, dv.prompt,
                            dv.errorTitle, dv.error, tuple(sorted(cells_of(dv, shift)))))
            else:  # LibreOffice drops the messages and splits areas: which cells have which type
                out.extend((ws.title, dv.type or "none", cell) for cell in cells_of(dv, shift))
    return sorted(set(out), key=repr) if not full else sorted(out, key=repr)
full = sys.argv[3] == "full"
a, b = rules(sys.argv[1], 2, full), rules(sys.argv[2], 0, full)
print(len(a), len(b), a == b)
)PY";
  const TRun run = Shell("/usr/bin/python3 " + (dir.Path / "check.py").string() + " '" + sample.string() + "' " +
                             (dir.Path / "edited.xlsx").string() + " full",
                         TStderr::Merge);
  EXPECT_NE(run.Out.find("52 52 True"), std::string::npos) << run.Out;
  // The XLS save holds the same rules, read back by LibreOffice.
  if (!morvaine::test::HaveLibreOffice()) return;
  const std::filesystem::path out = dir.Path / "lo";
  morvaine::test::ConvertWithLibreOffice({dir.Path / "edited.xls"}, "xlsx", out, dir.Path / "profile");
  const TRun lo = Shell("/usr/bin/python3 " + (dir.Path / "check.py").string() + " '" + sample.string() + "' " +
                            (out / "edited.xlsx").string() + " cells",
                        TStderr::Merge);
  EXPECT_NE(lo.Out.find(" True"), std::string::npos) << lo.Out;
}

} // namespace

// The named kinds, conditions, icons and input modes of a rule mean in the saved XLSX what their
// names say, as openpyxl reads them; and the XLS save keeps each value.
TEST(XlsFileValidationTest, NamedKindsMeanWhatTheFileSays) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0)
    MORVAINE_SKIP_MISSING() << "python3-openpyxl is not installed";
  struct TCase {
    TDataValidationDataType Type;
    TDataValidationConditionType Condition;
    TDataValidationIcon Icon;
    TDataValidationImeMode Ime;
    const char* Words;
  };
  const TCase cases[] = {
      {TDataValidationDataType::WholeNumber, TDataValidationConditionType::NotBetween, TDataValidationIcon::Stop,
       TDataValidationImeMode::Off, "whole notBetween stop off"},
      {TDataValidationDataType::Decimal, TDataValidationConditionType::GreaterThanOrEqualTo,
       TDataValidationIcon::Warning, TDataValidationImeMode::On, "decimal greaterThanOrEqual warning on"},
      {TDataValidationDataType::Date, TDataValidationConditionType::LessThan, TDataValidationIcon::Information,
       TDataValidationImeMode::Hiragana, "date lessThan information hiragana"},
      {TDataValidationDataType::TextLength, TDataValidationConditionType::NotEqualTo, TDataValidationIcon::Stop,
       TDataValidationImeMode::HalfHangul, "textLength notEqual stop halfHangul"},
      {TDataValidationDataType::Time, TDataValidationConditionType::LessThanOrEqualTo, TDataValidationIcon::Warning,
       TDataValidationImeMode::FullKatakana, "time lessThanOrEqual warning fullKatakana"},
  };
  morvaine::test::TTempDir dir;
  TXlsFile xls;
  PrepareIo(xls);
  xls.NewFile(1);
  int32_t row = 1;
  for (const TCase& c : cases) {
    TDataValidationInfo info = Rule(static_cast<int32_t>(c.Type), static_cast<int32_t>(c.Condition), u"1", u"2");
    info.ErrorIcon = static_cast<int32_t>(c.Icon);
    info.ImeMode = static_cast<int32_t>(c.Ime);
    xls.AddDataValidation(TXlsCellRange(row, 1, row, 1), info);
    ++row;
  }
  xls.Save(dir.U16("kinds.xlsx"));
  xls.Save(dir.U16("kinds.xls"));
  const TRun run = Shell("/usr/bin/python3 -c \"import openpyxl,sys\n"
                         "for dv in sorted(openpyxl.load_workbook(sys.argv[1]).active.data_validations.dataValidation,"
                         " key=lambda d: str(d.sqref)):\n"
                         "  print(dv.type, dv.operator or 'between', dv.errorStyle or 'stop', dv.imeMode)\" '" +
                             (dir.Path / "kinds.xlsx").string() + "'",
                         TStderr::Merge);
  std::string expected;
  for (const TCase& c : cases) expected += std::string(c.Words) + "\n";
  EXPECT_EQ(run.Out, expected);

  TXlsFile back;
  PrepareIo(back);
  back.Open(dir.U16("kinds.xls"));
  row = 1;
  for (const TCase& c : cases) {
    const TDataValidationInfo info = back.GetDataValidation(row++, 1);
    EXPECT_EQ(info.ValidationType, static_cast<int32_t>(c.Type)) << c.Words;
    EXPECT_EQ(info.Condition, static_cast<int32_t>(c.Condition)) << c.Words;
    EXPECT_EQ(info.ErrorIcon, static_cast<int32_t>(c.Icon)) << c.Words;
    EXPECT_EQ(info.ImeMode, static_cast<int32_t>(c.Ime)) << c.Words;
  }
}
