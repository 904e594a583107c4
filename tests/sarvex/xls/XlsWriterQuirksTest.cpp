// Workbooks made by other writers than the spreadsheet application, in the forms those writers
// give some records and streams (tests/data/xls-quirks, made by its script): each opens with one
// trace entry for the form, and its contents survive a save as XLS and as XLSX.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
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
#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/Workbook.h"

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
      // Apache POI: defined names whose description (and any other optional text) is stored as
      // 8-bit characters without the text's option byte; one of them has letters past ASCII.
      {"poi-name-description.xls", {SarvexError::RecoveryInvalidRecordProperty},
       [](TXlsFile& xls) {
         const TNameRecordList& names = *xls.GetWorkbook().Globals->Names;
         std::map<std::u16string, std::u16string> descriptions;
         for (int32_t i = 0; i < names.Get_Count(); ++i)
           descriptions[names.Get_Item(i)->Get_Name()] = names.Get_Item(i)->Get_Description();
         EXPECT_EQ(descriptions, (std::map<std::u16string, std::u16string>{
                                     {u"TaxRate", u"Tax rate for the year"},
                                     {u"Label", u""},
                                     {u"Fee", u"Geb\u00fchr f\u00fcr \u00dcberweisung"}}));
         EXPECT_EQ(xls.GetNamedRange(u"Fee", 0)->RangeFormula, u"=Rates!$B$1*2");
         EXPECT_EQ(FormulaText(xls, 2, 1), u"=TaxRate*100");
       },
       true},
      // JExcelAPI's copy of a workbook that calls add-in functions: the EXTERNNAME records come
      // before the SUPBOOK records, and the add-in SUPBOOK that the EXTERNSHEET entries name is
      // left out. Its formulas under the FORMULA id 0x0406 and its all-zero document summary
      // stream are reported too.
      {"jxl-copy-addin.xls",
       {SarvexError::RecoveryInvalidRecordProperty, SarvexError::RecoveryInvalidRecordProperty,
        SarvexError::RecoveryInvalidRecordProperty},
       [](TXlsFile& xls) {
         EXPECT_EQ(FormulaText(xls, 1, 2), u"=EOMONTH(A1,1)");
         EXPECT_EQ(FormulaText(xls, 2, 2), u"=NETWORKDAYS(A1,B1)");
         EXPECT_EQ(FormulaText(xls, 1, 3), u"=A1+1");
       }},
      // LibreOffice: a conditional format whose time-period rule is saved as a CF record of no
      // bytes between two rules it can save; that rule is left out.
      {"libreoffice-cf-timeperiod.xls", {SarvexError::RecoveryInvalidRecordProperty},
       [](TXlsFile& xls) {
         ASSERT_EQ(xls.Get_ConditionalFormatCount(), 1);
         const std::unique_ptr<TConditionalFormat> format = xls.GetConditionalFormat(1);
         EXPECT_EQ(format->Ranges, (std::vector<TXlsCellRange>{TXlsCellRange(1, 1, 3, 2)}));
         EXPECT_EQ(format->Rules.size(), 2u);
       },
       true},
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

// The fixture with one byte changed: the one at offset within the only place where pattern stands.
std::vector<uint8_t> Patched(const std::string& name, const std::vector<uint8_t>& pattern, size_t offset, uint8_t value) {
  std::vector<uint8_t> file = ReadFixture(name);
  const auto found = std::search(file.begin(), file.end(), pattern.begin(), pattern.end());
  EXPECT_NE(found, file.end()) << name;
  if (found == file.end()) return file;
  EXPECT_EQ(std::search(found + 1, file.end(), pattern.begin(), pattern.end()), file.end()) << name;
  found[static_cast<std::ptrdiff_t>(offset)] = value;
  return file;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A file refused on open says what could not be read and where, after the catalogue's text.
TEST(XlsWriterQuirksTest, RefusalsNameTheRecordAndWhatRanOut) {
  struct TCase {
    const char* What;
    std::vector<uint8_t> File;
    std::string Start, End;
  };
  const std::vector<TCase> cases{
      // TaxRate's description says 48 characters; 21 follow.
      {"a NAME description past its record",
       Patched("poi-name-description.xls", {0x07, 0x07, 0, 0, 0, 0, 0, 0, 0x15, 0, 0, 0, 'T', 'a', 'x'}, 8, 0x30),
       "Error reading Excel records. File invalid. NAME record at offset 0x",
       " in the workbook globals: the description runs past the record."},
      // The first CF rule's formula says 64 bytes.
      {"a CF formula past its record",
       Patched("libreoffice-cf-timeperiod.xls", {0xB1, 0x01, 0x13, 0, 0x01, 0x05, 0x03, 0}, 6, 0x40),
       "Invalid conditional format record. CF record at offset 0x70E on sheet \"Dates\": ", "."},
      // The label in A1 says column 257, past the last one: a cell record placed with the cells
      // after it.
      {"a cell past the last column",
       Patched("poi-name-description.xls", {0xFD, 0, 0x0A, 0, 0, 0, 0, 0, 0x0F, 0, 0, 0, 0, 0}, 7, 0x01),
       "Error reading Excel records. File invalid. LABELSST record at offset 0x6E4 on sheet \"Rates\": ", "."},
      // The EXTERNSHEET entry of the add-in calls names a SUPBOOK two past the list.
      {"EXTERNNAME records that no add-in SUPBOOK can own",
       Patched("jxl-copy-addin.xls", {0x17, 0, 0x0E, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0xFE, 0xFF}, 12, 0x02),
       "Error reading Excel records. File invalid. EXTERNNAME records before any SUPBOOK: no single add-in SUPBOOK "
       "of the workbook can own them.",
       ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string error = OpenError(c.File);
    EXPECT_TRUE(StartsWith(error, c.Start)) << error;
    EXPECT_TRUE(EndsWith(error, c.End)) << error;
  }
}

} // namespace writer_quirks
