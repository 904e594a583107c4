// The cells a defined name denotes, as the workbook object gives them with the name, and the
// names of a workbook when copying a sheet fails midway.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "WorkbookFixtures.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;

TEST(XlsFileNameAreas, NamesGiveTheOneAreaTheirFormulaDenotes) {
  struct TCase {
    const char16_t* Formula;
    int32_t Sheet, Top, Left, Bottom, Right; // 1-based; all 0 for no area
  };
  const std::vector<TCase> cases = {
      {u"=Data!$B$2", 1, 2, 2, 2, 2},
      {u"=Calc!$B$2:$C$3", 2, 2, 2, 3, 3},
      {u"=(Data!$B$2:$C$3)", 1, 2, 2, 3, 3},
      {u"=Data!$A$1:$C$3 Data!$B$2:$D$4", 1, 2, 2, 3, 3}, // intersection
      {u"=(Data!$A$1,Data!$C$3)", 0, 0, 0, 0, 0},          // several areas
      {u"=Data!$A$1:$B$2 Data!$D$4", 0, 0, 0, 0, 0},      // an empty intersection
      {u"=Data:Calc!$A$1:$B$2", 0, 0, 0, 0, 0},           // across sheets
      {u"=5", 0, 0, 0, 0, 0},
      {u"=SUM(Data!$A$1)", 0, 0, 0, 0, 0},
  };
  TXlsFile xls;
  xls.NewFile(2, TExcelFileFormat::v2010);
  sarvex::test::ModelOf(xls).Globals->SetSheetName(0, u"Data");
  sarvex::test::ModelOf(xls).Globals->SetSheetName(1, u"Calc");
  for (size_t i = 0; i < cases.size(); ++i)
    xls.SetNamedRange(TXlsNamedRange::Create(u"N" + std::u16string(1, static_cast<char16_t>(u'a' + i)), 0, 0,
                                             cases[i].Formula));
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(std::string(std::u16string_view(c.Formula).begin(), std::u16string_view(c.Formula).end()));
    const auto range = xls.GetNamedRange(static_cast<int32_t>(i) + 1);
    EXPECT_EQ(range->SheetIndex, c.Sheet);
    EXPECT_EQ(range->Top, c.Top);
    EXPECT_EQ(range->Left, c.Left);
    EXPECT_EQ(range->Bottom, c.Bottom);
    EXPECT_EQ(range->Right, c.Right);
  }
}

// A sheet copy that fails after the names moved for the new sheet (here: a sheet with an
// embedded OLE object, which copies cannot carry) leaves the names, their scopes, the sheet references
// and the whole workbook as they were.
TEST(XlsFileNameAreas, AFailedSheetCopyLeavesTheNamesAsTheyWere) {
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  // Its first sheet holds an embedded OLE object, which no copy carries.
  if (!sarvex::test::OpenSample(xls, "poi-WithCheckBoxes.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
  const int32_t sheets = xls.Get_SheetCount();
  const std::u16string sheet = xls.GetSheetName(1);
  xls.SetNamedRange(TXlsNamedRange::Create(u"Mine", 1, 1, u"='" + sheet + u"'!$A$1"));
  xls.SetNamedRange(TXlsNamedRange::Create(u"Ours", 1, 0, u"='" + sheet + u"'!$B$1"));
  const auto image = [&] {
    morvaine::runtime::TMemoryStream stream;
    xls.SaveForHashing(stream);
    const auto bytes = stream.Memory();
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string before = image();
  TWorkbook& model = sarvex::test::ModelOf(xls);
  const int32_t names = model.Globals->Names->Get_Count();
  // The copy goes before its source: the source's local name moves to sheet 2 and is copied
  // for the new sheet 1 before the copy fails.
  EXPECT_THROW(model.InsertSheets(0, 0, 1), ESarvexException);
  EXPECT_EQ(model.Globals->Names->Get_Count(), names);
  EXPECT_EQ(xls.GetNamedRange(u"Mine", 1)->Name, u"Mine");
  EXPECT_EQ(xls.Get_SheetCount(), sheets);
  // Compared whole, not printed: the image is binary.
  EXPECT_TRUE(image() == before) << "the saved workbook changed";
}
