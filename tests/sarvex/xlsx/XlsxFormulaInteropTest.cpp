// Formula cells saved as XLSX: plain formulas with their cached results, the first cell of an
// array formula (t="array" with its range, members with their values only) and of a what-if
// table (t="dataTable"), read back by python3-openpyxl and converted by LibreOffice.
#include "MissingRequirement.h"
#include "ShellRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestPaths.h"
#include "TestTempDir.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/TableToken.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/FormulaRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
using morvaine::test::Shell;
using morvaine::test::TRun;
using morvaine::test::TStderr;

namespace {

std::unique_ptr<TParsedTokenList> OneToken(TBaseParsedToken* token) {
  return std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray{token});
}

// Stores a formula record with the tokens and result at the 0-based cell.
TFormulaRecord& Put(TCellList& cells, int32_t row, int32_t col, std::unique_ptr<TParsedTokenList> tokens,
                    TSingleFormulaValue result) {
  cells.SetValue(row, col, TCellValue::Empty(), 0, std::move(tokens));
  TFormulaRecord& formula = *cells.GetFormula(row, col);
  formula.Result = std::move(result);
  return formula;
}

// Adds an array formula and a data table to the model right before the package is written.
class TWithArrayAndTable : public IXlsxWriterFactory {
public:
  void SaveAsXlsx(TXlsFile& file, TWorkbook& workbook, TFileProps& properties, TStream& target, bool macros,
                  bool isTemplate) const override {
    TCellList& cells = *workbook.Sheets->Get_Item(0)->Cells;
    // An array formula over B3:C4 whose first cell holds =A1+1; always calculated.
    TFormulaConvertTextToInternal parser(&file, 1, false, u"=A1+1", true);
    parser.SetStartForRelativeRefs(2, 1);
    parser.Parse();
    for (int32_t r = 2; r <= 3; ++r)
      for (int32_t c = 1; c <= 2; ++c) Put(cells, r, c, OneToken(new TExp_Token(2, 1)), TSingleFormulaValue(3.0));
    TFormulaRecord& master = *cells.GetFormula(2, 1);
    master.Array = std::make_unique<TArrayRecord>(0x0221, parser.GetTokens(), TXlsCellRange(2, 1, 3, 2), 0);
    master.OptionFlags = 1;
    // A one-input data table over B6:B7 with A1 as its row input.
    for (int32_t r = 5; r <= 6; ++r) Put(cells, r, 1, OneToken(new TTableToken(5, 1)), TSingleFormulaValue(4.0));
    cells.GetFormula(5, 1)->Table = std::make_unique<TTableRecord>(0x0236, 0x04, 5, 1, 6, 1, 0, 0, 0, 0);
    BuiltInXlsxWriter().SaveAsXlsx(file, workbook, properties, target, macros, isTemplate);
  }
};

} // namespace

TEST(XlsxFormulaInterop, FormulaCellsReadBackInOpenpyxlAndLibreOffice) {
  if (Shell("/usr/bin/python3 -c 'import openpyxl'").Status != 0) MORVAINE_SKIP_MISSING() << "python3-openpyxl missing";
  morvaine::test::TTempDir dir;
  const std::filesystem::path file = dir.Path / "formulas.xlsx";
  {
    TXlsFile xls;
    const TWithArrayAndTable writer;
    xls.XlsxWriter = &writer;
    xls.NewFile(1);
    xls.SetCellValue(1, 1, TCellValue(2.0));
    xls.SetCellValue(1, 2, TCellValue(TFormula::Create(u"=A1*3", TSingleFormulaValue(6.0))));
    xls.SetCellValue(1, 3, TCellValue(TFormula::Create(u"=\"a\"&\"b\"", TSingleFormulaValue(u"ab"))));
    xls.SetCellValue(1, 4, TCellValue(TFormula::Create(u"=A1>1", TSingleFormulaValue(true))));
    xls.SetCellValue(1, 5, TCellValue(TFormula::Create(u"=1/0", TSingleFormulaValue(TVevFormulaErrorValue::ErrDiv0))));
    xls.Save(morvaine::runtime::Utf8ToUtf16(file.string()));
  }
  const TRun read = Shell("/usr/bin/python3 " + morvaine::test::SourceDir() + "/tests/sarvex/xlsx/scripts/xlsx_formulas_openpyxl.py '" +
                              file.string() + "'",
                          TStderr::Merge);
  ASSERT_EQ(read.Status, 0) << read.Out;
  for (const char* line : {"cell B1 '=A1*3' [] 6\n", "cell C1 '=\"a\"&\"b\"' [] 'ab'\n", "cell D1 '=A1>1' [] True\n",
                           "cell E1 '=1/0' [] '#DIV/0!'\n",
                           // members carry only their values; openpyxl keeps no attributes of a data
                           // table and shows its formula as "="
                           "cell B3 '=A1+1' [ca=1 ref=B3:C4 t=array] 3\n",
                           "cell C3 3 [] 3\n", "cell C4 3 [] 3\n", "cell B6 '=' [] 4\n",
                           "cell B7 4 [] 4\n"})
    EXPECT_NE(read.Out.find(line), std::string::npos) << line << read.Out;

  if (Shell("command -v soffice").Status != 0) MORVAINE_SKIP_MISSING() << "LibreOffice is not installed";
  const TRun convert = Shell("cd '" + dir.Path.string() +
                                 "' && HOME='" + dir.Path.string() +
                                 "' soffice --headless --convert-to csv formulas.xlsx > /dev/null 2>&1",
                             TStderr::Merge);
  ASSERT_EQ(convert.Status, 0) << convert.Out;
  ASSERT_TRUE(std::filesystem::exists(dir.Path / "formulas.csv"));
}
