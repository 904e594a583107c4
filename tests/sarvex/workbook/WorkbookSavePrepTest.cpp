// What the workbook does to its model before every save, seen in the saved files: a defined name
// that lost its formula and its last use goes (and the formulas after it keep naming the right
// name), conditional-format rules of equal priority are numbered apart, and a pivot cache that no
// pivot table uses any more is not written.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "TestPaths.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/xlsx/PackageReader.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_WorkbookSavePrepTest {

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

std::filesystem::path PivotSample() {
  return std::filesystem::path(morvaine::test::CorpusDir()) / "xlsx" / "poi-ExcelPivotTableSample.xlsx";
}

void UseXlsx(TXlsFile& xls) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
}

std::string FormulaAt(TXlsFile& xls, int32_t row, int32_t col) {
  int32_t xf = -1;
  const TCellValue value = xls.GetCellValue(1, row, col, xf);
  return value.IsFormula() ? morvaine::runtime::Utf16ToUtf8(value.Text.Value()) : "-";
}

// The sample's second pivot table (on Tabelle3) is deleted with its sheet, leaving its cache unused;
// the name Cleared loses its formula while J1 uses it and then loses J1, while J2 uses Kept, the
// name after it; A1:A4 and B1:B4 get a rule each, both of priority 1.
void Prepare(TXlsFile& xls) {
  UseXlsx(xls);
  xls.Open(PivotSample().u16string());
  ASSERT_EQ(xls.Get_SheetCount(), 3);
  xls.Set_ActiveSheet(3);
  xls.DeleteSheet(1);
  xls.Set_ActiveSheet(1);
  xls.SetNamedRange(TXlsNamedRange::Create(u"Cleared", 0, 0, u"=Tabelle1!$A$2"));
  xls.SetNamedRange(TXlsNamedRange::Create(u"Kept", 0, 0, u"=Tabelle1!$B$2"));
  xls.SetCellFromString(1, 10, TRichString(u"=Cleared"), -1, {});
  xls.SetCellFromString(2, 10, TRichString(u"=Kept*2"), -1, {});
  xls.DeleteNamedRange(xls.FindNamedRange(u"Cleared", 0));
  ASSERT_GT(xls.FindNamedRange(u"Cleared", 0), 0) << "a name in use keeps its place";
  xls.SetCellValue(1, 10, TCellValue(), -1);
  for (const int32_t col : {1, 2})
    xls.AddConditionalFormat(TConditionalFormat(
        {TXlsCellRange(1, col, 4, col)},
        {TConditionalCellIsRule_Create(1, false, TConditionType::GreaterThan, u"=5", u"")}, false));
}

} // namespace

// Each save is of a workbook prepared afresh, so that neither save profits from the other's
// clean-up. The XLSX writer numbers the rules again itself, so only the XLS save shows a preparation
// that leaves them alone.
TEST(WorkbookSavePrep, UnusedNamesAndCachesGoAndRulePrioritiesComeApart) {
  if (!std::filesystem::exists(PivotSample())) MORVAINE_SKIP_MISSING() << PivotSample();
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    SCOPED_TRACE(format == TFileFormats::Xls ? "XLS" : "XLSX");
    TXlsFile xls;
    Prepare(xls);
    if (HasFailure()) return;
    const int32_t names = xls.Get_NamedRangeCount();
    TMemoryStream out;
    xls.Save(out, format);

    TReadOnlyMemoryStream in(out.Memory());
    TXlsFile back;
    UseXlsx(back);
    back.Open(in);
    EXPECT_EQ(back.Get_NamedRangeCount(), names - 1);
    EXPECT_EQ(back.FindNamedRange(u"Cleared", 0), -1);
    EXPECT_GT(back.FindNamedRange(u"Kept", 0), 0);
    EXPECT_EQ(FormulaAt(back, 2, 10), "=Kept*2");

    back.Set_ActiveSheet(1);
    ASSERT_EQ(back.Get_ConditionalFormatCount(), 2);
    std::vector<int32_t> priorities;
    for (int32_t f = 1; f <= 2; ++f) {
      const std::unique_ptr<TConditionalFormat> read = back.GetConditionalFormat(f);
      for (const IConditionalFormatRulePtr& rule : read->Rules) priorities.push_back(rule->Get_Priority());
    }
    EXPECT_EQ(priorities, (std::vector<int32_t>{1, 2}));

    if (format != TFileFormats::Xlsx) continue;
    TReadOnlyMemoryStream package(out.Memory());
    TPackageReader reader(package);
    const auto caches = reader.GetRelationshipsByType(
        u"/xl/workbook.xml", u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheDefinition");
    EXPECT_EQ(caches.size(), 1u);
  }
}

} // namespace file_WorkbookSavePrepTest
