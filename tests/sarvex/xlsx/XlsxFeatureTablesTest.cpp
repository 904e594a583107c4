// Tables an XLS file keeps as FEAT11 records (with the LIST12 records naming their styles) are
// written to XLSX as table parts; what of them has no conversion is left out, named.
#include "MissingRequirement.h"
#include "ShellRun.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/FeatureTables.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/XlsxTable.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void Word(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Cardinal(Bytes& b, uint32_t v) {
  Word(b, v & 0xFFFF);
  Word(b, v >> 16);
}
// A string with its character count and option byte, in 8-bit characters.
void String(Bytes& b, const std::string& s) {
  Word(b, static_cast<uint32_t>(s.size()));
  b.push_back(0);
  b.insert(b.end(), s.begin(), s.end());
}

struct TField {
  std::string Name;
  uint32_t Totals = 0;  // the totals function's code
  uint32_t Flags = 0;   // 1: the field has filter settings
};

// A FEAT11 record of a table over the rows and columns (0-based).
Bytes Feat11(uint32_t top, uint32_t bottom, uint32_t left, uint32_t right, uint32_t id, const std::string& name,
             const std::vector<TField>& fields, uint32_t headerRows = 1, uint32_t totalsRows = 0,
             uint32_t flags = 0x02) {
  Bytes b;
  Word(b, 0x0872);
  Word(b, 1);
  for (const uint32_t v : {top, bottom, left, right}) Word(b, v);
  Word(b, 5); // a table
  b.push_back(0);
  Cardinal(b, 0);
  Word(b, 0); // no ranges after the header
  Cardinal(b, 0);
  Word(b, 0);
  Cardinal(b, 0); // data source: a range of the sheet
  Cardinal(b, id);
  Cardinal(b, headerRows);
  Cardinal(b, totalsRows);
  Cardinal(b, static_cast<uint32_t>(fields.size()) + 1);
  Cardinal(b, 64);
  Cardinal(b, 0); // build number, unused
  Cardinal(b, flags);
  for (int i = 0; i < 8; ++i) Cardinal(b, 0);
  String(b, name);
  Word(b, static_cast<uint32_t>(fields.size()));
  uint32_t fieldId = 0;
  for (const TField& f : fields) {
    Cardinal(b, ++fieldId);
    Cardinal(b, 0);
    Cardinal(b, 0);
    Cardinal(b, f.Totals);
    Cardinal(b, 0);
    Cardinal(b, 0xFFFFFFFF);
    Cardinal(b, f.Flags);
    Cardinal(b, 0);
    Cardinal(b, 0xFFFFFFFF);
    String(b, f.Name);
    String(b, "");
  }
  return b;
}

// A LIST12 record giving the table its style, with row stripes.
Bytes StyleList(uint32_t id, const std::string& style) {
  Bytes b;
  Word(b, 0x0877);
  for (int i = 0; i < 5; ++i) Word(b, 0);
  Word(b, 1);
  Cardinal(b, id);
  Word(b, 0x04);
  String(b, style);
  return b;
}

std::string Utf8(const std::u16string& s) { return morvaine::runtime::Utf16ToUtf8(s); }
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

TSheet& FirstSheet(TXlsFile& xls) { return *sarvex::test::ModelOf(xls).Sheets->Get_Item(0); }

struct TLeftOut : ISarvexTraceListener {
  std::map<std::string, int> Count;
  void OnError(const TSarvexErrorInfo& info) override {
    if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&info)) ++Count[Utf8(left->Member)];
  }
};

} // namespace

// What the records give a table, and how much of a broken record is still read.
TEST(XlsxFeatureTablesTest, RecordsDescribeTheirTables) {
  struct TCase {
    const char* Name;
    std::vector<Bytes> Records;
    std::string Table;  // "name ref header/totals columns"; empty for none
    int32_t Unreadable, Filters;
  };
  const TCase cases[] = {
      {"table with style",
       {Feat11(0, 3, 1, 2, 7, "Sales", {{"Item"}, {"Qty", 6}}, 1, 1), StyleList(7, "TableStyleLight9")},
       "Sales B1:C4 1/1 Item,Qty:sum id7 TableStyleLight9", 0, 0},
      {"no header row", {Feat11(4, 5, 0, 0, 2, "Raw", {{"A"}}, 0, 0, 0)}, "Raw A5:A6 0/0 A id2", 0, 0},
      // Filter settings of a field have no fixed size here: later fields take their positions.
      {"field with filter settings", {Feat11(0, 2, 0, 2, 3, "T", {{"One"}, {"Two", 0, 1}, {"Three"}})},
       "T A1:C3 1/0 One,Column2,Column3 id3", 0, 1},
      {"fewer fields than columns", {Feat11(0, 2, 0, 1, 4, "U", {{"Only"}})}, "U A1:B3 1/0 Only,Column2 id4", 0, 0},
      {"not a table", {[] {
         Bytes b = Feat11(0, 1, 0, 0, 1, "X", {{"A"}});
         b[12] = 3;
         return b;
       }()},
       "", 1, 0},
      {"cut off in its header", {Bytes{0x72, 0x08, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0}}, "", 1, 0},
      {"range upside down", {Feat11(5, 1, 0, 0, 1, "X", {{"A"}})}, "", 1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMiscRecordList list;
    for (const Bytes& body : c.Records) {
      const int32_t id = body[0] | (body[1] << 8);
      list.Add(std::make_unique<TxBaseRecord>(id, body));
    }
    const TFeatureTables read = TablesFromFeatureRecords(list);
    EXPECT_EQ(read.Unreadable, c.Unreadable);
    EXPECT_EQ(read.FilterCriteria, c.Filters);
    if (c.Table.empty()) {
      EXPECT_TRUE(read.Tables.empty());
      continue;
    }
    ASSERT_EQ(read.Tables.size(), 1u);
    const TXlsxTable& t = *read.Tables[0];
    const TXlsCellRange r = t.GetRange();
    std::string text = Utf8(t.DisplayName) + " " + static_cast<char>('A' + r.Left) + std::to_string(r.Top + 1) + ":" +
                       static_cast<char>('A' + r.Right) + std::to_string(r.Bottom + 1) + " " +
                       std::to_string(t.HeaderRowCount) + "/" + std::to_string(t.TotalsRowCount) + " ";
    for (int32_t i = 0; i < t.Columns.Count(); ++i) {
      const TXlsxTableColumn& column = t.Columns.Item(i);
      text += (i ? "," : "") + Utf8(column.Name);
      if (column.TotalsRowFunction == TTotalsRowFunction::Sum) text += ":sum";
    }
    text += " id" + std::to_string(t.Id);
    if (t.StyleInfo) text += " " + Utf8(t.StyleInfo->Name) + (t.StyleInfo->ShowRowStripes ? "" : " (no stripes)");
    EXPECT_EQ(text, c.Table);
    // Column ids are unique within the table.
    for (int32_t i = 0; i < t.Columns.Count(); ++i)
      for (int32_t k = 0; k < i; ++k) EXPECT_NE(t.Columns.Item(i).Id, t.Columns.Item(k).Id);
  }
}

// An XLS workbook with a table saves as XLSX with a table part that openpyxl and Sarvex read:
// its name, range, columns named by the header cells and style. Two tables of one name get two.
TEST(XlsxFeatureTablesTest, TablesOfAnXlsFileBecomeTableParts) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  TXlsFile xls;
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.NewFile(2, TExcelFileFormat::v2010);
  for (const int32_t sheet : {1, 2}) {
    xls.Set_ActiveSheet(sheet);
    xls.SetCellValue(1, 1, TCellValue(u"Item"));
    xls.SetCellValue(1, 2, TCellValue(u"Qty"));
    xls.SetCellValue(2, 1, TCellValue(u"pen"));
    xls.SetCellValue(2, 2, TCellValue(3.0));
    xls.SetCellValue(3, 1, TCellValue(u"ink"));
    xls.SetCellValue(3, 2, TCellValue(4.0));
    TSheet& model = *sarvex::test::ModelOf(xls).Sheets->Get_Item(sheet - 1);
    // The records keep the names the table had; the header cells name the columns now.
    model.Features11->Add(std::make_unique<TxBaseRecord>(0x0872, Feat11(0, 2, 0, 1, 1, "Stock", {{"A"}, {"B"}})));
    model.Features11->Add(std::make_unique<TxBaseRecord>(0x0877, StyleList(1, "TableStyleMedium2")));
  }
  // Through an XLS file: the reader keeps the records as they were written.
  TXlsFile fromXls;
  fromXls.XlsxWriter = &BuiltInXlsxWriter();
  {
    morvaine::runtime::TMemoryStream xlsBytes;
    xls.Save(xlsBytes, TFileFormats::Xls);
    xlsBytes.SetPosition(0);
    fromXls.Open(xlsBytes);
  }
  morvaine::test::TTempDir dir;
  const fs::path file = dir.Path / "tables.xlsx";
  TLeftOut leftOut;
  {
    TSarvexTrace::TListenerScope scope(leftOut);
    fromXls.Save(file.u16string());
  }
  EXPECT_TRUE(leftOut.Count.empty());

  const fs::path py = dir.Write("check.py",
                                "import openpyxl, sys\n"
                                "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                "for ws in wb.worksheets:\n"
                                "    for t in ws.tables.values():\n"
                                "        print(ws.title, t.id, t.displayName, t.ref, t.headerRowCount,\n"
                                "              [c.name for c in t.tableColumns], t.tableStyleInfo.name,\n"
                                "              t.tableStyleInfo.showRowStripes, t.autoFilter.ref)\n");
  const TRun read = Shell("/usr/bin/python3 " + Quote(py) + " " + Quote(file), TStderr::Merge);
  ASSERT_EQ(read.Status, 0) << read.Out;
  EXPECT_EQ(read.Out,
            "Sheet1 1 Stock A1:B3 1 ['Item', 'Qty'] TableStyleMedium2 True A1:B3\n"
            "Sheet2 2 Stock2 A1:B3 1 ['Item', 'Qty'] TableStyleMedium2 True A1:B3\n");

  TXlsFile back;
  back.XlsxReader = &BuiltInXlsxReader();
  back.Open(file.u16string());
  EXPECT_EQ(back.Get_TableCountInWorkbook(), 2);
  ASSERT_TRUE(back.GetTable(u"Stock2"));
  EXPECT_EQ(back.GetTable(u"Stock2")->Get_ColumnCount(), 2);
}

// Parts of a table the conversion does not carry are left out, one entry each, and the rest of
// the table is written.
TEST(XlsxFeatureTablesTest, WhatIsNotConvertedIsLeftOutNamed) {
  TXlsFile xls;
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.NewFile(1, TExcelFileFormat::v2010);
  xls.SetCellValue(1, 1, TCellValue(u"Item"));
  TSheet& sheet = FirstSheet(xls);
  sheet.Features11->Add(std::make_unique<TxBaseRecord>(0x0872, Feat11(0, 2, 0, 0, 1, "T", {{"Item", 0, 1}})));
  sheet.Features11->Add(std::make_unique<TxBaseRecord>(0x0872, Bytes(10, 0)));
  TLeftOut leftOut;
  morvaine::runtime::TMemoryStream out;
  {
    TSarvexTrace::TListenerScope scope(leftOut);
    xls.Save(out, TFileFormats::Xlsx);
  }
  EXPECT_EQ(leftOut.Count,
            (std::map<std::string, int>{{"table filter criteria", 1}, {"unreadable table records", 1}}));
  TXlsFile back;
  back.XlsxReader = &BuiltInXlsxReader();
  out.SetPosition(0);
  back.Open(out);
  EXPECT_EQ(back.Get_TableCountInWorkbook(), 1);
}
