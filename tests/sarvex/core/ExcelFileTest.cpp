/*
 * Checks the part of TExcelFile that sits above a concrete workbook: range checks, starting
 * settings, short overloads that fill in defaults, event dispatch and light clones. The tests act
 * through TFakeWorkbook, which keeps the arguments that reach it in fields such as LastSave,
 * LastOpen and LastSetCell, or as text in Calls; a test makes a call and then reads back what
 * arrived. Operations that the fake does not provide are expected to raise EAbstractCall. Tests
 * that need a workbook build their own, so no state passes between them, but within one test later
 * checks can build on earlier calls.
 */
#include "sarvex/core/ExcelFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "FakeWorkbook.h"

namespace sarvex {
namespace {

using test::TFakeWorkbook;

// Turns an exception into a comparable string. If f returns normally the marker text comes back
// instead, so a missing exception shows up as a failed comparison. Exceptions not derived from
// ESarvexException pass through and fail the calling test.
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
  // Both bounds are inclusive: 1 and 65531 pass, while 0 and 65532 are rejected. A Max below Min,
  // as in {1, 1, 0}, stands for an empty list; every value is then refused, and the message says
  // so instead of printing the senseless range 1 - 0.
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
  // The index 99 lies far outside 1 - 2, so these calls pass only because the first character of
  // the path switches the check off.
  for (std::u16string_view path : {u"@shape", u"\\group\\a", u"|x", u"@"})
    EXPECT_NO_THROW(TExcelFile::CheckRangeObjPath(path, 99, 1, 2, TVevParam::ObjectIndex)) << "path";
  // Only the leading character counts: "a@" holds an @ in second place and is still checked, as
  // are the empty path and one that starts with a forward slash.
  for (std::u16string_view path : {u"", u"a@", u"/x"})
    EXPECT_EQ(RaisedMessage([&] { TExcelFile::CheckRangeObjPath(path, 99, 1, 2, TVevParam::ObjectIndex); }),
              u"Invalid value for parameter \"ObjectIndex\": 99 is not on the range 1 - 2");
}

TEST(ExcelFileTest, StateAtCreation) {
  TFakeWorkbook xls;
  EXPECT_FALSE(xls.AllowOverwrite);
  // ErrorActions is a bit mask. Its starting value already makes ErrorOnMissingPart active, but
  // not ErrorOnTooManyPageBreaks, as the queries further down confirm.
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
  // Adds the flag with |= so that ErrorOnMissingPart stays set. A plain assignment would drop it,
  // and the last ErrorActionActive check would then be false whatever IgnoreErrorActions did.
  xls.ErrorActions |= ErrorAction::ErrorOnTooManyPageBreaks;
  EXPECT_TRUE(xls.Get_ThrowExceptionOnTooManyPageBreaks());
  // Takes precedence over the mask: both flags were active up to here, and both queries now answer
  // false.
  xls.IgnoreErrorActions = true;
  EXPECT_FALSE(xls.Get_ThrowExceptionOnTooManyPageBreaks());
  EXPECT_FALSE(xls.ErrorActionActive(ErrorAction::ErrorOnMissingPart));

  // Compared by address: a null encoding becomes the shared UTF-8 object, and a given encoding
  // comes back as the same object.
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

  // Sets up a known state of two sheets, different from the 65531 before it, so that the rejected
  // calls below can be shown to leave it alone.
  xls.NewFile(2, TExcelFileFormat::v2016);
  const std::pair<int32_t, std::u16string_view> bad[] = {
      {0, u"Invalid value for parameter \"SheetCount\": 0 is not on the range 1 - 65531"},
      {65532, u"Invalid value for parameter \"SheetCount\": 65532 is not on the range 1 - 65531"}};
  for (const auto& [count, message] : bad) {
    // The init-capture makes a copy of count, because a structured binding could not be captured
    // by a lambda before C++20. The sheet count must be checked before anything is stored, or the
    // checks that follow would see 0 or 65532.
    EXPECT_EQ(RaisedMessage([&, count = count] { xls.NewFile(count); }), message);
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
  // Saving without an encoding passes on UTF-8, whereas opening without one passes on null
  // together with DetectBOM, as the lambda below expects.
  EXPECT_EQ(xls.LastSave->Encoding, &TEncoding::UTF8());

  morvaine::runtime::TMemoryStream stream;
  xls.Save(stream, TFileFormats::Text);
  EXPECT_TRUE(xls.LastSave->FromStream);
  EXPECT_EQ(xls.LastSave->Format, TFileFormats::Text);
  EXPECT_EQ(xls.LastSave->Delimiter, u'\t');
  EXPECT_EQ(xls.LastSave->Encoding, &TEncoding::UTF8());

  xls.Open(u"in.xls");
  // Shared by the file name and stream forms of Open, which must fill in the same defaults. Rows
  // and columns count from 1, so 1 and 1 mean that the import starts at the top-left cell.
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
  // Clears the record of the call by file name, so that its values cannot be mistaken for those of
  // the stream call.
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
  // The text arrives unconverted, as a rich string without formatting runs: "12.5" is still text
  // at this point. The -1 is what the short forms pass when the caller gives no cell format.
  EXPECT_EQ(xls.LastSetCell->Text.Value(), u"12.5");
  EXPECT_EQ(xls.LastSetCell->Text.Get_RTFRunCount(), 0);
  EXPECT_EQ(xls.LastSetCell->XF, -1);
  EXPECT_TRUE(xls.LastSetCell->DateFormats.empty());

  xls.SetCellFromString(1, 1, std::u16string(u"x"));
  EXPECT_EQ(xls.LastSetCell->Text.Value(), u"x");
  EXPECT_EQ(xls.LastSetCell->XF, -1);

  const std::vector<std::u16string> formats{u"dd/mm/yyyy"};
  // The list of date formats travels on unchanged, while the format index, which this form does
  // not take, is still filled in as -1.
  xls.SetCellFromString(4, 5, std::u16string(u"01/02/2024"), formats);
  EXPECT_EQ(xls.LastSetCell->XF, -1);
  EXPECT_EQ(xls.LastSetCell->DateFormats, formats);
}

TEST(ExcelFileTest, OtherOverloadsAndTheVisibleFormat) {
  TFakeWorkbook xls;
  EXPECT_EQ(xls.GetSheetIndex(u"Data"), 2);
  EXPECT_EQ(RaisedMessage([&] { xls.GetSheetIndex(u"Nope"); }), u"Sheet does not exist: \"Nope\"");
  // The second argument chooses how a missing sheet is reported: left out, the call raises, as
  // above; false makes it return -1.
  EXPECT_EQ(xls.GetSheetIndex(u"Nope", false), -1);

  xls.Recalc();
  EXPECT_EQ(xls.LastRecalcForced, true);

  // Cell format, else row format, else column format, else the default format.
  xls.CellFormats[{1, 1}] = 5;
  xls.RowFormats[1] = 6;
  xls.RowFormats[2] = 7;
  xls.ColFormats[1] = 8;
  xls.ColFormats[3] = 9;
  // Cell (1, 1) has candidates 5, 6 and 8, and the cell's own format wins. In (2, 1) row format 7
  // beats column format 8, in (3, 1) only the column is left, and (3, 2) has none, giving 0. The
  // last call takes the sheet first, so it asks for row 4, column 3 and finds 9; read as row 1,
  // column 4 it would give 6.
  EXPECT_EQ(xls.GetCellVisibleFormat(1, 1), 5);
  EXPECT_EQ(xls.GetCellVisibleFormat(1, 2), 6);
  EXPECT_EQ(xls.GetCellVisibleFormat(2, 1), 7);
  EXPECT_EQ(xls.GetCellVisibleFormat(3, 1), 8);
  EXPECT_EQ(xls.GetCellVisibleFormat(3, 2), 0);
  EXPECT_EQ(xls.GetCellVisibleFormat(1, 4, 3), 9);

  xls.RowHeights[4] = 400;
  xls.HiddenRows[4] = true;
  // With true a hidden row counts as height 0, while false returns the stored 400. Row 5 was never
  // given a height, so it reports the default of 255.
  EXPECT_EQ(xls.GetRowHeight(4, true), 0);
  EXPECT_EQ(xls.GetRowHeight(4, false), 400);
  EXPECT_EQ(xls.GetRowHeight(5, true), 255);
}

TEST(ExcelFileTest, ForwardingOverloadsFillInTheirDefaults) {
  TFakeWorkbook xls;
  // Several short forms take no sheet and must pass on the active one. The value 2 shows up as the
  // first argument recorded for GetCellValueIndexed and GetStringFromCell.
  xls.ActiveSheet = 2;
  xls.InsertAndCopySheets(0, 2, 4);
  EXPECT_EQ(xls.GetCellValue(3, 4).AsNumber(), 1.0);
  int32_t xf = -1;
  xls.GetCellValueIndexed(5, 1, xf);
  EXPECT_EQ(xls.GetStringFromCell(6, 7).Value(), u"text");
  // The style is given by name but recorded as GetStyle(0), so the name is resolved to an index
  // before the call is passed on.
  xls.GetStyle(u"Normal");
  xls.SetRowFormat(8, TVevFormat());
  xls.DeleteRange(1, 2, TXlsCellRange(1, 1, 2, 2), TVevInsertMode::InsertShiftDown);
  // A single row is passed on as a range whose first and last row are equal, hence 9,9 in the
  // record.
  xls.SetRowOutlineLevel(9, 3);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 10, 11, 1, TVevInsertMode::InsertShiftRight);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 10, 11, 1, TVevInsertMode::InsertShiftRight, 2);
  EXPECT_TRUE(xls.IsDefinedFunction(u"F"));
  // One entry per forwarded call, in call order. Comparing the whole list also catches a call that
  // is forwarded twice or not at all. The two InsertAndCopyRange entries differ only in the fourth
  // value, 0 when left out and 2 when given.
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

// Each operation the implementation does not provide raises EAbstractCall naming exactly itself.
TEST(ExcelFileTest, OperationsOfEveryFamilyRaiseNamingThemselvesUntilImplemented) {
  TFakeWorkbook fake;
  // Calls go through the base class because a derived class that overrides one overload hides the
  // others of that name. Virtual dispatch still reaches the fake.
  TExcelFile& xls = fake;
  const TXlsCellRange range(1, 1, 2, 2);
  std::u16string text1, text2, text3;
  int32_t int1 = 0, int2 = 0;
  bool flag1 = false, flag2 = false;
  TCellAddress cell1, cell2;
  morvaine::runtime::TMemoryStream stream;
  TXlsImgType imageType{};
  // Each entry pairs the expected name with a call. The arguments pick the overload, so a name can
  // occur twice, as GetExternSheet does, and GetStyle by index raises here although GetStyle by
  // name works in an earlier test. The out parameters are never read; they only make the calls
  // compile.
  const std::pair<std::u16string_view, std::function<void()>> cases[] = {
      {u"Get_SheetOptions", [&] { xls.Get_SheetOptions(); }},
      {u"Set_SheetWindowOptions", [&] { xls.Set_SheetWindowOptions(1); }},
      {u"PartialSheetCount", [&] { xls.PartialSheetCount(); }},
      {u"GetSheetsFromExternSheet",
       [&] { xls.GetSheetsFromExternSheet(0, int1, int2, flag1, text1, true, text2, text3); }},
      {u"GetNamedRangeData", [&] { xls.GetNamedRangeData(1, text1, flag1, flag2); }},
      {u"GetNameRecordList", [&] { xls.GetNameRecordList(); }},
      {u"AddEmptyName", [&] { xls.AddEmptyName(u"n", 1, 0); }},
      {u"GetStandardProperty", [&] { xls.GetStandardProperty(TPropertyId{2}); }},
      {u"GetUsedStandardProperties", [&] { xls.GetUsedStandardProperties(true); }},
      {u"EnsureExternName", [&] { xls.EnsureExternName(1, u"n"); }},
      {u"GetExternSheet", [&] { xls.GetExternSheet(u"Sheet1", false, false, false); }},
      {u"GetExternSheet", [&] { xls.GetExternSheet(1, 2); }},
      {u"AddSheetRef", [&] { xls.AddSheetRef(1); }},
      {u"SaveGraphicToStream", [&] { xls.SaveGraphicToStream({}, TXlsImgType{}, stream); }},
      {u"GetListOfValues", [&] { double sum = 0; xls.GetListOfValues({}, nullptr, nullptr, sum); }},
      {u"RemoveConditionalFormat", [&] { xls.RemoveConditionalFormat(1); }},
      {u"ClearConditionalFormatsInSheet", [&] { xls.ClearConditionalFormatsInSheet(); }},
      {u"GetStyle", [&] { xls.GetStyle(1); }},
      {u"GetBuiltInStyleName", [&] { xls.GetBuiltInStyleName(1, 1); }},
      {u"TryGetBuiltInStyleType", [&] { xls.TryGetBuiltInStyleType(u"RowLevel_1", int1, int2); }},
      {u"GetRowHeight", [&] { xls.GetRowHeight(1, 1, true); }},
      {u"GetTheme", [&] { xls.GetTheme(); }},
      {u"FindNamedRange", [&] { xls.FindNamedRange(u"n", 0); }},
      {u"DeleteNamedRange", [&] { xls.DeleteNamedRange(1); }},
      {u"GetUsedNamedRanges", [&] { xls.GetUsedNamedRanges(); }},
      {u"CopyToClipboardFormat", [&] { xls.CopyToClipboardFormat(range, SarvexClipboardFormat{0}, &stream); }},
      {u"PasteFromTextClipboardFormat",
       [&] { xls.PasteFromTextClipboardFormat(1, 1, TVevInsertMode::InsertShiftDown, u"a\tb"); }},
      {u"FillPageHeaderOrFooter", [&] { xls.FillPageHeaderOrFooter(u"&Lx", text1, text2, text3); }},
      {u"SetHeaderOrFooterImage",
       [&] { xls.SetHeaderOrFooterImage(THeaderAndFooterKind{0}, THeaderAndFooterPos{0}, {}, nullptr); }},
      {u"GetImage", [&] { xls.GetImage(1, u"", imageType); }},
      {u"SetSheetBackground", [&] { xls.SetSheetBackground({}); }},
      {u"ImageIndexToObjectIndex", [&] { xls.ImageIndexToObjectIndex(1); }},
      {u"GetObjectName", [&] { xls.GetObjectName(1); }},
      {u"SetObjectText", [&] { xls.SetObjectText(1, u"", TRichString(u"x")); }},
      {u"SetObjectProperty", [&] { xls.SetObjectProperty(1, u"", 4, 1.5); }},
      {u"DeleteObject", [&] { xls.DeleteObject(1); }},
      {u"GetObjectLinkedCell", [&] { xls.GetObjectLinkedCell(1, u""); }},
      {u"AddCheckbox", [&] { xls.AddCheckbox(nullptr, TRichString(u"c"), TCheckboxState{1}, nullptr, u"cb"); }},
      {u"AddComboBox", [&] { xls.AddComboBox(nullptr, u"combo", nullptr, nullptr, 0); }},
      {u"CellRangeDimensions", [&] {
         double width = 0, height = 0;
         xls.CellRangeDimensions(range, false, width, height);
       }},
      {u"SendToBack", [&] { xls.SendToBack(1); }},
      {u"CommentRowCount", [&] { xls.CommentRowCount(); }},
      {u"GetComment", [&] { xls.GetComment(1, 1); }},
      {u"SetComment", [&] { xls.SetComment(1, 1, u"note", u"me", nullptr); }},
      {u"CheckDataValidation", [&] { xls.CheckDataValidation(1, 1, TCellValue(1.0), false); }},
      {u"CheckDataValidationsInWorkbook", [&] { xls.CheckDataValidationsInWorkbook(); }},
      {u"GetHyperLinkCellRange", [&] { xls.GetHyperLinkCellRange(1); }},
      {u"LoopHyperLinks", [&] { xls.LoopHyperLinks(range, {}); }},
      {u"Subtotal",
       [&] { xls.Subtotal(range, 1, 9, {}, {}, u"Grand Total", {}, {}, {}, {}, {}, {}); }},
      {u"GetChart", [&] { xls.GetChart(1, u""); }},
      {u"Sort", [&] { xls.Sort(range, true, {}, {}, nullptr, TSortFormulaMode{0}); }},
      {u"RecalcRange", [&] { xls.RecalcRange(1, range, true); }},
      {u"GetWhatIfTable", [&] { xls.GetWhatIfTable(1, 1, 1, cell1, cell2); }},
      {u"GetLink", [&] { xls.GetLink(1); }},
      {u"DeleteCustomTableStyle", [&] { xls.DeleteCustomTableStyle(1); }},
      {u"GetTable", [&] { xls.GetTable(u"Table1"); }},
      {u"GetTableAtCell", [&] { xls.GetTableAtCell(1, 1, 1); }},
      {u"DeleteAllTablesInSheet", [&] { xls.DeleteAllTablesInSheet(); }},
  };
  for (const auto& [name, call] : cases) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    try {
      call();
      // Records the failure without leaving the loop, so the remaining operations are still tried.
      ADD_FAILURE() << "nothing raised";
    } catch (const EAbstractCall& e) {
      // The prefix and the trailing space pin down the whole name. Without the space, a message
      // about GetTableAtCell would also satisfy the entry for GetTable.
      EXPECT_NE(e.Message().find(u"TExcelFile." + std::u16string(name) + u" "), std::u16string::npos);
    }
  }
}

// Records what the picture, object and comment overloads pass on.
class TObjectsWorkbook : public TFakeWorkbook {
public:
  using TExcelFile::DeleteObject;
  using TExcelFile::GetImage;
  using TExcelFile::SetComment;
  using TExcelFile::SetObjectProperty;
  // Hides the Calls member of TFakeWorkbook, so that the test sees just what the overrides below
  // record.
  std::vector<std::string> Calls;
  std::optional<TRichString> CommentText;

  // Plays the part of an implementation: it sets the image type and writes four bytes, which the
  // overload returning a vector must hand back. Paths are recorded by length, so "@pic" appears as
  // 4 and an empty path as 0.
  void GetImage(int32_t imageIndex, std::u16string_view objectPath, TXlsImgType& imageType, TStream& output,
                bool byObjectIndex) override {
    Calls.push_back("GetImage(" + std::to_string(imageIndex) + "," + std::to_string(objectPath.size()) + "," +
                    (byObjectIndex ? "true" : "false") + ")");
    imageType = TXlsImgType{3};
    const uint8_t png[] = {0x89, 'P', 'N', 'G'};
    output.Write(png, sizeof png);
  }
  void DeleteObject(int32_t objectIndex, std::u16string_view objectPath) override {
    Calls.push_back("DeleteObject(" + std::to_string(objectIndex) + "," + std::to_string(objectPath.size()) + ")");
  }
  // The two value forms leave different records to show which one was chosen. Turning a literal
  // into bool is a standard conversion, which C++ ranks above the user-defined one to string_view,
  // so without a better match text would end up here.
  void SetObjectProperty(int32_t, std::u16string_view, int32_t, bool) override { Calls.push_back("bool"); }
  void SetObjectProperty(int32_t, std::u16string_view, int32_t, std::u16string_view value) override {
    Calls.push_back("text:" + std::string(value.begin(), value.end()));
  }
  void SetComment(int32_t row, int32_t col, const TRichString& text, std::u16string_view author,
                  const TCommentProperties* properties, bool removeIfEmpty) override {
    Calls.push_back("SetComment(" + std::to_string(row) + "," + std::to_string(col) + "," +
                    std::string(author.begin(), author.end()) + "," + (properties ? "props" : "null") + "," +
                    (removeIfEmpty ? "true" : "false") + ")");
    CommentText = text;
  }
};

TEST(ExcelFileTest, PictureObjectAndCommentOverloadsFillInTheirDefaults) {
  TObjectsWorkbook xls;
  TXlsImgType imageType{};
  EXPECT_EQ(xls.GetImage(2, u"@pic", imageType), (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
  EXPECT_EQ(imageType, TXlsImgType{3});
  xls.DeleteObject(4);
  // A text literal reaches the text form, not the boolean one.
  xls.SetObjectProperty(1, u"", 7, u"abc");
  xls.SetObjectProperty(1, u"", 7, true);
  xls.SetComment(3, 5, u"Check this", u"Ann", nullptr);
  const std::vector<std::string> expected{"GetImage(2,4,false)", "DeleteObject(4,0)", "text:abc", "bool",
                                          "SetComment(3,5,Ann,null,true)"};
  EXPECT_EQ(xls.Calls, expected);

  // One run from the first character: Tahoma, 9 points, colour from ARGB 0, no style.
  ASSERT_TRUE(xls.CommentText);
  EXPECT_EQ(xls.CommentText->Value(), u"Check this");
  // An assertion, not an expectation, since run 0 is read next and must exist.
  ASSERT_EQ(xls.CommentText->Get_RTFRunCount(), 1);
  const TRTFRun run = xls.CommentText->RTFRun(0);
  EXPECT_EQ(run.FirstChar, 0);
  EXPECT_EQ(run.Font.Name, u"Tahoma");
  // Size20 holds twentieths of a point: 9 * 20 = 180.
  EXPECT_EQ(run.Font.Size20, 180);
  EXPECT_EQ(run.Font.Color, TExcelColor::FromArgb(0));
  EXPECT_EQ(run.Font.Style, TVevFontStyles::None);
  EXPECT_EQ(run.Font.Underline, TVevUnderline::None);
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
  // The dispatcher must hand over the caller's own sender and argument object. A copy of the
  // arguments would lose whatever the handler writes into them.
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
  // Exactly three entries: the first round of calls ran before any handler was assigned and left
  // no trace.
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "read", "end"}));
}

TEST(ExcelFileTest, LightCloneSharesProtectionAndCopiesSettings) {
  // Held by pointer so that the test can destroy the original while a clone is still alive.
  auto xls = std::make_unique<TFakeWorkbook>();
  xls->AllowOverwrite = true;
  xls->ErrorActions = 3;
  xls->DefaultFileFormat = TFileFormats::Xlsx;
  xls->FormulaReferenceStyle = TReferenceStyle::R1C1;
  int reads = 0;
  // Counts through a reference, so a copy of the handler held by the clone raises the same
  // counter.
  xls->VirtualCellRead = [&](TSarvexObject*, TVirtualCellReadEventArgs&) { ++reads; };
  xls->Protection().Set_OpenPassword(u"pw");

  auto clone = xls->LightClone();
  EXPECT_TRUE(clone->IsLightClone());
  EXPECT_FALSE(xls->IsLightClone());
  EXPECT_TRUE(clone->AllowOverwrite);
  EXPECT_EQ(clone->ErrorActions, 3);
  EXPECT_EQ(clone->DefaultFileFormat, TFileFormats::Xlsx);
  EXPECT_EQ(clone->FormulaReferenceStyle, TReferenceStyle::R1C1);
  // Equal addresses mean that protection and document properties are shared, not copied: a
  // password set through one workbook is seen by the other. The settings above are compared by
  // value.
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
