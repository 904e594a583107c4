#include "sarvex/core/ExcelFile.h"

#include <gtest/gtest.h>

#include "FakeWorkbook.h"

namespace sarvex {
namespace {

using test::TFakeWorkbook;

std::u16string RaisedMessage(auto&& f) {
  try {
    f();
  } catch (const ESarvexException& e) {
    return e.Message();
  }
  return u"(nothing raised)";
}

TEST(ExcelFileTest, CheckRangeMessages) {
  struct Case {
    int32_t Value, Min, Max;
    TVevParam Param;
    std::u16string_view Message; // empty: accepted
  };
  const Case cases[] = {
      {0, 1, 65531, TVevParam::SheetCount, u"Invalid value for parameter \"SheetCount\": 0 is not on the range 1 - 65531"},
      {65532, 1, 65531, TVevParam::SheetCount,
       u"Invalid value for parameter \"SheetCount\": 65532 is not on the range 1 - 65531"},
      {65531, 1, 65531, TVevParam::SheetCount, u""},
      {1, 1, 65531, TVevParam::SheetCount, u""},
      {-3, -5, -1, TVevParam::Index, u""},
      {1, 1, 0, TVevParam::ImageIndex, u"Invalid value for parameter \"ImageIndex\": 1 There are no elements in the list."},
      {7, 1, 0, TVevParam::Position, u"Invalid value for parameter \"Position\": 7 There are no elements in the list."},
      {9, 1, 8, TVevParam::ActiveSheet, u"Invalid value for parameter \"ActiveSheet\": 9 is not on the range 1 - 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    if (c.Message.empty()) {
      EXPECT_NO_THROW(TExcelFile::CheckRange(c.Value, c.Min, c.Max, c.Param));
    } else {
      EXPECT_EQ(RaisedMessage([&] { TExcelFile::CheckRange(c.Value, c.Min, c.Max, c.Param); }), c.Message);
    }
  }
  try {
    TExcelFile::CheckRange(0, 1, 2, TVevParam::Level);
  } catch (const ESarvexCoreException& e) {
    EXPECT_EQ(e.Code(), VevErr::ParameterNotInRange);
  }
}

TEST(ExcelFileTest, CheckRangeObjPathSkipsNestedObjects) {
  for (std::u16string_view path : {u"@shape", u"\\group\\a", u"|x", u"@"})
    EXPECT_NO_THROW(TExcelFile::CheckRangeObjPath(path, 99, 1, 2, TVevParam::ObjectIndex)) << "path";
  for (std::u16string_view path : {u"", u"a@", u"/x"})
    EXPECT_EQ(RaisedMessage([&] { TExcelFile::CheckRangeObjPath(path, 99, 1, 2, TVevParam::ObjectIndex); }),
              u"Invalid value for parameter \"ObjectIndex\": 99 is not on the range 1 - 2");
}

TEST(ExcelFileTest, StateAtCreation) {
  TFakeWorkbook xls;
  EXPECT_FALSE(xls.AllowOverwrite);
  EXPECT_EQ(xls.ErrorActions, 16);
  EXPECT_FALSE(xls.IgnoreErrorActions);
  EXPECT_FALSE(xls.CopyOption);
  EXPECT_EQ(xls.DefaultFileFormat, TFileFormats::Automatic);
  EXPECT_EQ(xls.SaveOptions, 0);
  EXPECT_FALSE(xls.VirtualCellMode);
  EXPECT_FALSE(xls.IsLightClone());
  EXPECT_EQ(xls.Workspace(), nullptr);
  EXPECT_EQ(xls.Get_ColorPaletteCount(), 56);
  EXPECT_EQ(xls.Get_DefaultFormatId(), 0);
  EXPECT_EQ(TExcelFile::Get_DpiForImages(), 96.0);
  EXPECT_EQ(xls.Protection().OpenPassword(), u"");
  EXPECT_EQ(xls.DocumentProperties().Owner(), &xls);

  EXPECT_TRUE(xls.ErrorActionActive(ErrorAction::ErrorOnMissingPart));
  EXPECT_FALSE(xls.Get_ThrowExceptionOnTooManyPageBreaks());
  xls.ErrorActions |= ErrorAction::ErrorOnTooManyPageBreaks;
  EXPECT_TRUE(xls.Get_ThrowExceptionOnTooManyPageBreaks());
  xls.IgnoreErrorActions = true;
  EXPECT_FALSE(xls.Get_ThrowExceptionOnTooManyPageBreaks());
  EXPECT_FALSE(xls.ErrorActionActive(ErrorAction::ErrorOnMissingPart));

  EXPECT_EQ(&TExcelFile::EncodingNotNull(nullptr), &TEncoding::UTF8());
  EXPECT_EQ(&TExcelFile::EncodingNotNull(&TEncoding::Unicode()), &TEncoding::Unicode());
}

TEST(ExcelFileTest, NewFileOverloadsAndSheetCountCheck) {
  TFakeWorkbook xls;
  xls.NewFile();
  EXPECT_EQ(xls.LastNewFile->SheetCount, 3);
  EXPECT_EQ(xls.LastNewFile->Format, TExcelFileFormat::v2003);
  xls.NewFile(1);
  EXPECT_EQ(xls.LastNewFile->SheetCount, 1);
  EXPECT_EQ(xls.LastNewFile->Format, TExcelFileFormat::v2003);
  xls.NewFile(65531);
  EXPECT_EQ(xls.Get_SheetCount(), 65531);

  xls.NewFile(2, TExcelFileFormat::v2016);
  const std::pair<int32_t, std::u16string_view> bad[] = {
      {0, u"Invalid value for parameter \"SheetCount\": 0 is not on the range 1 - 65531"},
      {65532, u"Invalid value for parameter \"SheetCount\": 65532 is not on the range 1 - 65531"}};
  for (const auto& [count, message] : bad) {
    EXPECT_EQ(RaisedMessage([&] { xls.NewFile(count); }), message);
    // Nothing changed.
    EXPECT_EQ(xls.LastNewFile->SheetCount, 2);
    EXPECT_EQ(xls.Get_SheetCount(), 2);
  }
}

TEST(ExcelFileTest, FileOverloadsFillInTheDefaults) {
  TFakeWorkbook xls;
  xls.Save(u"out.xlsx");
  EXPECT_EQ(xls.LastSave->FileName, u"out.xlsx");
  EXPECT_EQ(xls.LastSave->Format, TFileFormats::Automatic);
  EXPECT_EQ(xls.LastSave->Delimiter, u'\t');
  EXPECT_EQ(xls.LastSave->Encoding, &TEncoding::UTF8());

  morvaine::runtime::TMemoryStream stream;
  xls.Save(stream, TFileFormats::Text);
  EXPECT_TRUE(xls.LastSave->FromStream);
  EXPECT_EQ(xls.LastSave->Format, TFileFormats::Text);
  EXPECT_EQ(xls.LastSave->Delimiter, u'\t');
  EXPECT_EQ(xls.LastSave->Encoding, &TEncoding::UTF8());

  xls.Open(u"in.xls");
  const auto check = [](const TFakeWorkbook::TFileCall& c) {
    EXPECT_EQ(c.Format, TFileFormats::Automatic);
    EXPECT_EQ(c.Delimiter, u'\t');
    EXPECT_EQ(c.FirstRow, 1);
    EXPECT_EQ(c.FirstCol, 1);
    EXPECT_EQ(c.ColumnFormatCount, 0u);
    EXPECT_EQ(c.DateFormatCount, 0u);
    EXPECT_EQ(c.Encoding, nullptr);
    EXPECT_TRUE(c.DetectBOM);
  };
  EXPECT_EQ(xls.LastOpen->FileName, u"in.xls");
  check(*xls.LastOpen);
  xls.LastOpen.reset();
  xls.Open(stream);
  EXPECT_TRUE(xls.LastOpen->FromStream);
  check(*xls.LastOpen);
}

TEST(ExcelFileTest, SetCellFromStringOverloads) {
  TFakeWorkbook xls;
  xls.SetCellFromString(2, 3, u"12.5");
  EXPECT_EQ(xls.LastSetCell->Row, 2);
  EXPECT_EQ(xls.LastSetCell->Col, 3);
  EXPECT_EQ(xls.LastSetCell->Text.Value(), u"12.5");
  EXPECT_EQ(xls.LastSetCell->Text.Get_RTFRunCount(), 0);
  EXPECT_EQ(xls.LastSetCell->XF, -1);
  EXPECT_TRUE(xls.LastSetCell->DateFormats.empty());

  xls.SetCellFromString(1, 1, std::u16string(u"x"));
  EXPECT_EQ(xls.LastSetCell->Text.Value(), u"x");
  EXPECT_EQ(xls.LastSetCell->XF, -1);

  const std::vector<std::u16string> formats{u"dd/mm/yyyy"};
  xls.SetCellFromString(4, 5, std::u16string(u"01/02/2024"), formats);
  EXPECT_EQ(xls.LastSetCell->XF, -1);
  EXPECT_EQ(xls.LastSetCell->DateFormats, formats);
}

TEST(ExcelFileTest, OtherOverloadsAndTheVisibleFormat) {
  TFakeWorkbook xls;
  EXPECT_EQ(xls.GetSheetIndex(u"Data"), 2);
  EXPECT_EQ(RaisedMessage([&] { xls.GetSheetIndex(u"Nope"); }), u"Sheet does not exist: \"Nope\"");
  EXPECT_EQ(xls.GetSheetIndex(u"Nope", false), -1);

  xls.Recalc();
  EXPECT_EQ(xls.LastRecalcForced, true);

  // Cell format, else row format, else column format, else the default format.
  xls.CellFormats[{1, 1}] = 5;
  xls.RowFormats[1] = 6;
  xls.RowFormats[2] = 7;
  xls.ColFormats[1] = 8;
  xls.ColFormats[3] = 9;
  EXPECT_EQ(xls.GetCellVisibleFormat(1, 1), 5);
  EXPECT_EQ(xls.GetCellVisibleFormat(1, 2), 6);
  EXPECT_EQ(xls.GetCellVisibleFormat(2, 1), 7);
  EXPECT_EQ(xls.GetCellVisibleFormat(3, 1), 8);
  EXPECT_EQ(xls.GetCellVisibleFormat(3, 2), 0);
  EXPECT_EQ(xls.GetCellVisibleFormat(1, 4, 3), 9);

  xls.RowHeights[4] = 400;
  xls.HiddenRows[4] = true;
  EXPECT_EQ(xls.GetRowHeight(4, true), 0);
  EXPECT_EQ(xls.GetRowHeight(4, false), 400);
  EXPECT_EQ(xls.GetRowHeight(5, true), 255);
}

TEST(ExcelFileTest, ForwardingOverloadsFillInTheirDefaults) {
  TFakeWorkbook xls;
  xls.ActiveSheet = 2;
  xls.InsertAndCopySheets(0, 2, 4);
  EXPECT_EQ(xls.GetCellValue(3, 4).AsNumber(), 1.0);
  int32_t xf = -1;
  xls.GetCellValueIndexed(5, 1, xf);
  EXPECT_EQ(xls.GetStringFromCell(6, 7).Value(), u"text");
  xls.GetStyle(u"Normal");
  xls.SetRowFormat(8, TVevFormat());
  xls.DeleteRange(1, 2, TXlsCellRange(1, 1, 2, 2), TVevInsertMode::InsertShiftDown);
  xls.SetRowOutlineLevel(9, 3);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 10, 11, 1, TVevInsertMode::InsertShiftRight);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 10, 11, 1, TVevInsertMode::InsertShiftRight, 2);
  EXPECT_TRUE(xls.IsDefinedFunction(u"F"));
  const std::vector<std::string> expected{
      "InsertAndCopySheets(0,2,4,null)",
      "GetCellValue(3,4,-1)",
      "GetCellValueIndexed(2,5,1,-1)",
      "GetStringFromCell(2,6,7,-1,empty)",
      "GetStyle(0)",
      "SetRowFormat(8,1)",
      "DeleteRange(1,2,1)",
      "SetRowOutlineLevel(9,9,3)",
      "InsertAndCopyRange(10,11,1,0,null,0,0)",
      "InsertAndCopyRange(10,11,1,2,null,0,0)",
      "IsDefinedFunction(null)",
  };
  EXPECT_EQ(xls.Calls, expected);
}

TEST(ExcelFileTest, OperationsNotProvidedRaiseNamingThem) {
  TFakeWorkbook xls;
  try {
    xls.Get_PrintLandscape();
    FAIL();
  } catch (const EAbstractCall& e) {
    EXPECT_NE(e.Message().find(u"Get_PrintLandscape"), std::u16string::npos);
  }
  EXPECT_THROW(xls.Get_SheetZoom(), EAbstractCall);
}

TEST(ExcelFileTest, VirtualModeDispatchersCallAssignedHandlersOnly) {
  TFakeWorkbook xls;
  TVirtualCellReadEventArgs read;
  TVirtualCellStartReadingEventArgs start(xls);
  TVirtualCellEndReadingEventArgs end;
  xls.OnVirtualCellRead(&xls, read); // nothing assigned: nothing happens
  xls.OnVirtualCellStartReading(&xls, start);
  xls.OnVirtualCellEndReading(&xls, end);

  std::vector<std::string> calls;
  xls.VirtualCellRead = [&](TSarvexObject* sender, TVirtualCellReadEventArgs& e) {
    EXPECT_EQ(sender, &xls);
    EXPECT_EQ(&e, &read);
    calls.push_back("read");
  };
  xls.VirtualCellStartReading = [&](TSarvexObject*, TVirtualCellStartReadingEventArgs&) { calls.push_back("start"); };
  xls.VirtualCellEndReading = [&](TSarvexObject*, TVirtualCellEndReadingEventArgs&) { calls.push_back("end"); };
  xls.OnVirtualCellStartReading(&xls, start);
  xls.OnVirtualCellRead(&xls, read);
  xls.OnVirtualCellEndReading(&xls, end);
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "read", "end"}));
}

TEST(ExcelFileTest, LightCloneSharesProtectionAndCopiesSettings) {
  auto xls = std::make_unique<TFakeWorkbook>();
  xls->AllowOverwrite = true;
  xls->ErrorActions = 3;
  xls->DefaultFileFormat = TFileFormats::Xlsx;
  xls->FormulaReferenceStyle = TReferenceStyle::R1C1;
  int reads = 0;
  xls->VirtualCellRead = [&](TSarvexObject*, TVirtualCellReadEventArgs&) { ++reads; };
  xls->Protection().Set_OpenPassword(u"pw");

  auto clone = xls->LightClone();
  EXPECT_TRUE(clone->IsLightClone());
  EXPECT_FALSE(xls->IsLightClone());
  EXPECT_TRUE(clone->AllowOverwrite);
  EXPECT_EQ(clone->ErrorActions, 3);
  EXPECT_EQ(clone->DefaultFileFormat, TFileFormats::Xlsx);
  EXPECT_EQ(clone->FormulaReferenceStyle, TReferenceStyle::R1C1);
  EXPECT_EQ(&clone->Protection(), &xls->Protection());
  EXPECT_EQ(&clone->DocumentProperties(), &xls->DocumentProperties());
  TVirtualCellReadEventArgs e;
  clone->OnVirtualCellRead(clone.get(), e);
  EXPECT_EQ(reads, 1);

  // Freeing the clone first leaves the original's settings usable, and the other way round.
  clone.reset();
  EXPECT_EQ(xls->Protection().OpenPassword(), u"pw");
  clone = xls->LightClone();
  xls.reset();
  EXPECT_EQ(clone->Protection().OpenPassword(), u"pw");
}

} // namespace
} // namespace sarvex
