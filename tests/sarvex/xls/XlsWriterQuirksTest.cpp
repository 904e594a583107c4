// Workbooks made by other writers than the spreadsheet application, in the forms those writers
// give some records and streams (tests/data/xls-quirks, made by its script): each opens with one
// trace entry for the form, and its contents survive a save as XLS and as XLSX.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "OpenBytes.h"
#include "ShellRun.h"
#include "TestPaths.h"
#include "TestTempDir.h"
#include "XlsInterop.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/chart/ChartFactory.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;

// Named, so that its names meet no others where the test programs join their files.
namespace writer_quirks {

std::string FixturePath(const std::string& name) { return morvaine::test::TestDataDir() + "/xls-quirks/" + name; }

std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TCollectTrace : public ISarvexTraceListener {
public:
  void OnError(const TSarvexErrorInfo& info) override { Kinds.push_back(info.ErrorKind()); }
  std::vector<SarvexError> Kinds;
};

// A workbook object that reads and writes everything the tools do.
void Equip(TXlsFile& xls) {
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.Drawings = &BuiltInDrawings();
  xls.Charts = &BuiltInCharts();
}

std::string OpenError(const std::vector<uint8_t>& file) {
  TXlsFile xls;
  Equip(xls);
  try {
    test::OpenBytes(xls, file);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "opened";
}

std::vector<uint8_t> SaveAs(TXlsFile& xls, TFileFormats format) {
  morvaine::runtime::TMemoryStream saved;
  xls.Save(saved, format);
  return {saved.Memory().begin(), saved.Memory().end()};
}

std::u16string FormulaText(TXlsFile& xls, int32_t row, int32_t col) {
  const TCellValue value = xls.GetCellValue(row, col);
  return value.IsFormula() ? value.AsFormula().Text : u"(no formula)";
}

struct TCase {
  const char* File;
  // The trace entries of the open.
  std::vector<SarvexError> Trace;
  // What the workbook holds, checked as opened and as read back from each save.
  std::function<void(TXlsFile&)> Check;
  // python3-xlrd reads the same cells from the file and from its XLS save.
  bool Xlrd = false;
};

// The cells xlrd reads from a BIFF8 file, one line each.
std::vector<std::string> XlrdCells(const std::string& path) {
  const morvaine::test::TRun run = morvaine::test::Shell(
      "/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xls/scripts/xlrd_cells.py '" + path + "'");
  EXPECT_EQ(run.Status, 0) << path;
  // xlrd's warnings (a mini stream larger than its chain) are no cells.
  std::vector<std::string> cells;
  for (const std::string& line : morvaine::test::Lines(run.Out))
    if (line.rfind("WARNING", 0) != 0) cells.push_back(line);
  return cells;
}

TEST(XlsWriterQuirksTest, OpensAndKeepsItsContentsThroughBothSaves) {
  const std::vector<TCase> cases = {
      // Spreadsheet::WriteExcel: COLINFO records of 11 bytes.
      {"writeexcel-colinfo.xls", {SarvexError::RecoveryInvalidRecordProperty}, [](TXlsFile& xls) {
         EXPECT_EQ(xls.GetColWidth(1, 1, false), 5302);
         EXPECT_EQ(xls.GetColWidth(1, 2, false), 3254);
         EXPECT_EQ(xls.GetColWidth(1, 3, false), 3254);
         EXPECT_FALSE(xls.GetColHidden(1));
         EXPECT_TRUE(xls.GetColHidden(5));
         EXPECT_NE(xls.GetColFormat(1, 2), xls.GetColFormat(1, 1)); // the bold format of B:C
         EXPECT_EQ(xls.GetColFormat(1, 2), xls.GetColFormat(1, 3));
         EXPECT_EQ(FormulaText(xls, 1, 4), u"=B1*C1");
       },
       true},
      // JExcelAPI's copy: formulas under the FORMULA id 0x0406, and a picture; its all-zero
      // document summary stream is reported too.
      {"jxl-copy.xls", {SarvexError::RecoveryInvalidRecordProperty, SarvexError::RecoveryInvalidRecordProperty},
       [](TXlsFile& xls) {
         EXPECT_EQ(FormulaText(xls, 4, 1), u"=SUM(A2:A3)");
         EXPECT_EQ(FormulaText(xls, 4, 2), u"=IF(A4>10,\"big\",\"small\")");
         EXPECT_EQ(FormulaText(xls, 2, 2), u"=A2*2");
         EXPECT_EQ(xls.Get_ImageCount(), 1);
       },
       true},
      // JExcelAPI's copy of a workbook with a small stream: the root entry claims a mini stream
      // of 12,416 bytes, and its chain has one sector; its all-zero document summary stream is
      // reported too.
      {"jxl-copy-ministream.xls", {SarvexError::RecoveryInvalidRecordProperty, SarvexError::RecoveryInvalidRecordProperty},
       [](TXlsFile& xls) {
         EXPECT_EQ(xls.GetCellValue(1, 1).ToString(), u"A1:B2");
       },
       true},
      // Spreadsheet::WriteExcel gives rows whose level is set twice two ROW records: the later
      // one holds (rows 3 to 6 of level 2 within rows 2 to 12 of level 1). Its COLINFO records of
      // 11 bytes are reported too.
      {"../writers/writeexcel/outlines.xls",
       {SarvexError::RecoveryInvalidRecordProperty, SarvexError::RecoveryInvalidRecordProperty},
       [](TXlsFile& xls) {
         xls.Set_ActiveSheet(1);
         std::vector<int32_t> levels;
         for (int32_t row = 1; row <= 13; ++row) levels.push_back(xls.GetRowOutlineLevel(row));
         EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 0}));
       }},
      // Gnumeric's BIFF7 file: the document properties of its property sets are kept, as for a
      // BIFF8 file, though the save writes BIFF8.
      {"../writers/gnumeric/openxlsx-cells-formats.biff7.xls", {},
       [](TXlsFile& xls) {
         EXPECT_EQ(xls.GetCustomProperty(u"meta:initial-creator").Value, u"Morvaine Tests");
       }},
      // Gnumeric: ERROR, a function of a variable argument count, called with the fixed-count
      // token, which says no count, in a defined name and in a cell; the operands tell it.
      // Gnumeric's BIFF7 file: a data validation in the BIFF8 record with BIFF7 texts and tokens,
      // the auto-filter's records and its range named "_FilterDatabase" without the built-in
      // flag (reported), and a sheet-level name in a formula.
      {"../writers/gnumeric/features.biff7.xls", {SarvexError::RecoveryInvalidName},
       [](TXlsFile& xls) {
         xls.Set_ActiveSheet(1);
         EXPECT_EQ(xls.Get_DataValidationCount(), 1);
         EXPECT_EQ(xls.GetAutoFilterRange(), TXlsCellRange(1, 1, 7, 4));
         EXPECT_EQ(FormulaText(xls, 8, 1), u"=SUM(Units)/COUNT(Local)");
       }},
      {"gnumeric-names-biff8.xls", {SarvexError::RecoveryInvalidFormulaTokens, SarvexError::RecoveryInvalidFormulaTokens},
       [](TXlsFile& xls) {
         EXPECT_EQ(xls.GetNamedRange(u"Oops", 0)->RangeFormula, u"=ERROR()");
         EXPECT_EQ(FormulaText(xls, 2, 2), u"=ERROR()");
       }},
      {"gnumeric-names-biff7.xls", {SarvexError::RecoveryInvalidFormulaTokens, SarvexError::RecoveryInvalidFormulaTokens},
       [](TXlsFile& xls) {
         EXPECT_EQ(xls.GetNamedRange(u"Oops", 0)->RangeFormula, u"=ERROR()");
         EXPECT_EQ(FormulaText(xls, 2, 2), u"=ERROR()");
       }},
  };
  const bool haveXlrd = morvaine::test::Shell("/usr/bin/python3 -c 'import xlrd'").Status == 0;
  const morvaine::test::TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const std::vector<uint8_t> file = ReadFixture(c.File);
    ASSERT_FALSE(file.empty());
    TCollectTrace trace;
    TXlsFile xls;
    Equip(xls);
    {
      TSarvexTrace::TListenerScope listening(trace);
      test::OpenBytes(xls, file);
    }
    EXPECT_EQ(trace.Kinds, c.Trace);
    c.Check(xls);
    for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
      SCOPED_TRACE(format == TFileFormats::Xls ? "saved as XLS" : "saved as XLSX");
      const std::vector<uint8_t> saved = SaveAs(xls, format);
      TXlsFile back;
      Equip(back);
      test::OpenBytes(back, saved);
      c.Check(back);
      if (format == TFileFormats::Xls && c.Xlrd && haveXlrd) {
        const std::string path = dir.Write("saved.xls", std::string(saved.begin(), saved.end())).string();
        EXPECT_EQ(XlrdCells(path), XlrdCells(FixturePath(c.File)));
      }
    }
  }
}

// Writers' files with a byte or three changed, as a fuzzer found them: a clear error, or a file
// that saves; never an internal error or a crash.
TEST(XlsWriterQuirksTest, DamagedDrawingsGiveAClearErrorOrSave) {
  // An Escher record in a comment's drawing says it is larger than its container.
  const std::string escher = OpenError(ReadFixture("damaged-escher-size.xls"));
  EXPECT_EQ(escher.find("Internal Error"), std::string::npos) << escher;
  EXPECT_NE(escher, "opened");
  // A picture whose OBJ record says it is a group: it has no members of its own to walk.
  TXlsFile xls;
  Equip(xls);
  test::OpenBytes(xls, ReadFixture("damaged-obj-group.xls"));
  EXPECT_FALSE(SaveAs(xls, TFileFormats::Xlsx).empty());
  EXPECT_FALSE(SaveAs(xls, TFileFormats::Xls).empty());
}

} // namespace writer_quirks
