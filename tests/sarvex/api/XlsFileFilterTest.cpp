// Protected ranges and the auto-filter of a sheet through the workbook object: the operations,
// how both follow inserted and deleted cells, and what saves in either format carry.
#include "MissingRequirement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/api/WorkbookFixtures.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

std::string Refusal(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexException& e) {
    return morvaine::runtime::Utf16ToUtf8(e.Message());
  }
  return "(no error)";
}

TProtectedRange Range(std::u16string name, std::vector<TXlsCellRange> areas, std::u16string hash = {}) {
  TProtectedRange r;
  r.Name = std::move(name);
  if (!areas.empty()) r.Set_Ranges(areas);
  if (!hash.empty()) r.Set_PasswordHash(std::move(hash));
  return r;
}

void NewBook(TXlsFile& xls) {
  xls.NewFile(1, TExcelFileFormat::v2010);
  xls.XlsxWriter = &BuiltInXlsxWriter();
  xls.XlsxReader = &BuiltInXlsxReader();
  for (int32_t c = 1; c <= 4; ++c) xls.SetCellValue(1, c, TCellValue(std::u16string(u"Head")), -1);
}

// Saves in the format and opens the bytes again.
void Reopen(TXlsFile& xls, TFileFormats format, TXlsFile& back) {
  TMemoryStream out;
  xls.Save(out, format);
  const std::vector<uint8_t> bytes(out.Memory().begin(), out.Memory().end());
  TReadOnlyMemoryStream in(bytes);
  back.XlsxReader = &BuiltInXlsxReader();
  back.XlsxWriter = &BuiltInXlsxWriter();
  back.Open(in);
}

TAutoFilter& FilterOf(TXlsFile& xls) { return *sarvex::test::ModelOf(xls).Sheets->Get_Item(0)->SortAndFilter->AutoFilter; }

void AddXmlCriteria(TXlsFile& xls, std::u16string_view xml) {
  FilterOf(xls).AddFutureStorage(std::make_unique<TFutureStorageRecord>(xml));
}

std::vector<std::u16string> CriteriaXml(TXlsFile& xls) {
  std::vector<std::u16string> xml;
  for (const auto& c : FilterOf(xls).FilterColumnsXml()) xml.push_back(c.second);
  return xml;
}

} // namespace

TEST(XlsFileFilter, ProtectedRangesAreGivenAndTakenOneBased) {
  TXlsFile xls;
  NewBook(xls);
  EXPECT_EQ(xls.GetProtectedRangeCount(), 0);
  xls.AddProtectedRange(Range(u"Entry", {TXlsCellRange(5, 14, 1, 14), TXlsCellRange(2, 2, 2, 2)}, u"CC1A"));
  xls.AddProtectedRange(Range(u"Other", {TXlsCellRange(1, 1, 1, 1)}));
  ASSERT_EQ(xls.GetProtectedRangeCount(), 2);
  const TProtectedRange first = xls.GetProtectedRange(1);
  EXPECT_EQ(first.Name, u"Entry");
  // Corners are put in order; the model holds them 0-based.
  ASSERT_EQ(first.Get_Ranges().size(), 2u);
  EXPECT_EQ(first.Get_Ranges()[0], TXlsCellRange(1, 14, 5, 14));
  EXPECT_EQ(sarvex::test::ModelOf(xls).Sheets->Get_Item(0)->Protection->ProtectedRanges->Get_Item(0).Get_Ranges()[0],
            TXlsCellRange(0, 13, 4, 13));
  EXPECT_EQ(first.Get_PasswordHash(), u"CC1A");

  // A password as typed is kept as its hash only.
  TProtectedRange typed = Range(u"Typed", {TXlsCellRange(3, 3, 3, 3)});
  typed.Set_Password(u"secret");
  xls.AddProtectedRange(typed);
  EXPECT_TRUE(xls.GetProtectedRange(3).Password().empty());
  EXPECT_EQ(xls.GetProtectedRange(3).Get_PasswordHash().size(), 4u);
  EXPECT_THROW(xls.AddProtectedRange(Range(u"Bad", {TXlsCellRange(4, 4, 4, 4)}, u"XYZ")), EConvertError);
  EXPECT_EQ(xls.GetProtectedRangeCount(), 3);

  xls.DeleteProtectedRange(1);
  EXPECT_EQ(xls.GetProtectedRange(1).Name, u"Other");
  xls.ClearProtectedRanges();
  EXPECT_EQ(xls.GetProtectedRangeCount(), 0);
}

TEST(XlsFileFilter, BadProtectedRangeArgumentsChangeNothing) {
  TXlsFile xls;
  NewBook(xls);
  xls.AddProtectedRange(Range(u"Entry", {TXlsCellRange(1, 1, 2, 2)}));
  const struct {
    const char* Name;
    std::function<void()> Run;
    const char* Message;
  } cases[] = {
      {"index 0", [&] { xls.GetProtectedRange(0); }, "is not on the range 1 - 1"},
      {"index past the end", [&] { xls.DeleteProtectedRange(2); }, "is not on the range 1 - 1"},
      {"row 0", [&] { xls.AddProtectedRange(Range(u"Zero", {TXlsCellRange(0, 1, 1, 1)})); }, "Invalid row"},
      {"no ranges", [&] { xls.AddProtectedRange(Range(u"None", {}, {})); }, "range.Ranges"},
      {"same name", [&] { xls.AddProtectedRange(Range(u"entry", {TXlsCellRange(3, 3, 3, 3)})); }, "entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_NE(Refusal(c.Run).find(c.Message), std::string::npos) << Refusal(c.Run);
    EXPECT_EQ(xls.GetProtectedRangeCount(), 1);
  }
}

// Protected ranges follow inserted and deleted rows and columns as other areas do; a range
// whose every area is deleted goes.
TEST(XlsFileFilter, ProtectedRangesFollowInsertedAndDeletedCells) {
  const struct {
    const char* Name;
    std::function<void(TXlsFile&)> Edit;
    std::vector<TXlsCellRange> Entry; // C3:D5 and F1 before the edit
    int32_t Count;                    // "Gone" over H8 stays only when not deleted
  } cases[] = {
      {"two rows above", [](TXlsFile& x) { x.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2); },
       {TXlsCellRange(5, 3, 7, 4), TXlsCellRange(3, 6, 3, 6)}, 2},
      {"a row inside", [](TXlsFile& x) { x.InsertAndCopyRange(TXlsCellRange(4, 1, 4, 1), 4, 1, 1, TVevInsertMode::InsertWholeRows, 2); },
       {TXlsCellRange(3, 3, 6, 4), TXlsCellRange(1, 6, 1, 6)}, 2},
      {"a column before", [](TXlsFile& x) { x.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 1, TVevInsertMode::InsertWholeColumns, 2); },
       {TXlsCellRange(3, 4, 5, 5), TXlsCellRange(1, 7, 1, 7)}, 2},
      {"column F and H deleted", [](TXlsFile& x) {
         x.DeleteRange(TXlsCellRange(1, 8, 1, 8), TVevInsertMode::InsertWholeColumns);
         x.DeleteRange(TXlsCellRange(1, 6, 1, 6), TVevInsertMode::InsertWholeColumns);
       },
       {TXlsCellRange(3, 3, 5, 4)}, 1},
      {"row 4 deleted", [](TXlsFile& x) { x.DeleteRange(TXlsCellRange(4, 1, 4, 1), TVevInsertMode::InsertWholeRows); },
       {TXlsCellRange(3, 3, 4, 4), TXlsCellRange(1, 6, 1, 6)}, 2},
      {"block moved", [](TXlsFile& x) { x.MoveRange(TXlsCellRange(3, 3, 5, 4), 10, 10, TVevInsertMode::RepeatDown, false); },
       {TXlsCellRange(10, 10, 12, 11), TXlsCellRange(1, 6, 1, 6)}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    NewBook(xls);
    xls.AddProtectedRange(Range(u"Entry", {TXlsCellRange(3, 3, 5, 4), TXlsCellRange(1, 6, 1, 6)}));
    xls.AddProtectedRange(Range(u"Gone", {TXlsCellRange(8, 8, 8, 8)}));
    c.Edit(xls);
    ASSERT_EQ(xls.GetProtectedRangeCount(), c.Count);
    EXPECT_EQ(xls.GetProtectedRange(1).Get_Ranges(), c.Entry);
  }
}

TEST(XlsFileFilter, AutoFilterIsSetReadAndRemoved) {
  TXlsFile xls;
  NewBook(xls);
  EXPECT_FALSE(xls.HasAutoFilter());
  EXPECT_TRUE(xls.GetAutoFilterRange().IsNull());
  xls.SetAutoFilter(2, 4, 2); // columns given in any order
  EXPECT_TRUE(xls.HasAutoFilter());
  EXPECT_EQ(xls.GetAutoFilterRange(), TXlsCellRange(2, 2, 2, 4));
  EXPECT_TRUE(xls.HasAutoFilter(1, 2, 3));
  EXPECT_FALSE(xls.HasAutoFilter(1, 3, 3));
  // The range is the sheet's hidden built-in name 13.
  const auto name = xls.GetNamedRange(u"\x0D", 1);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->OptionFlags & 0x21, 0x21);
  EXPECT_NE(Refusal([&] { xls.SetAutoFilter(1, 1, 0); }).find("Invalid column"), std::string::npos);
  xls.RemoveAutoFilter();
  EXPECT_FALSE(xls.HasAutoFilter());
  EXPECT_TRUE(xls.GetAutoFilterRange().IsNull());
}

// A header cell merged over several columns is one filter column.
TEST(XlsFileFilter, MergedHeaderCountsAsOneFilterColumn) {
  TXlsFile xls;
  NewBook(xls);
  TSheet& sheet = *sarvex::test::ModelOf(xls).Sheets->Get_Item(0);
  sheet.MergeCells(0, 1, 0, 3);
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0}, {1, 3}, {4, 4}};
  EXPECT_EQ(sheet.GetColumnsForAutoFilter(0, 0, 4), expected);
  const std::vector<std::pair<int32_t, int32_t>> one = {{1, 3}};
  EXPECT_EQ(sheet.GetColumnsForAutoFilter(0, 1, 3), one);
}

// The filter's range follows inserted and deleted columns, and so do its criteria; criteria of
// a deleted column go, and the filter goes with its last column.
TEST(XlsFileFilter, AutoFilterAndCriteriaFollowColumns) {
  TXlsFile xls;
  NewBook(xls);
  xls.SetAutoFilter(1, 2, 5); // B1:E1
  TAutoFilterCriteria c;
  c.Column = 1; // C
  c.Conditions[0] = {TAutoFilterCondition::Number, 4, 10, u""};
  FilterOf(xls).Records.Add(std::make_unique<TAutoFilterRecord>(0x009E, c.ToBody()));
  AddXmlCriteria(xls, u"<filterColumn colId=\"3\"><colorFilter dxfId=\"0\"/></filterColumn>"); // E

  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 1, TVevInsertMode::InsertWholeColumns, 2);
  EXPECT_EQ(xls.GetAutoFilterRange(), TXlsCellRange(1, 3, 1, 6));
  xls.InsertAndCopyRange(TXlsCellRange(1, 4, 1, 4), 1, 4, 1, TVevInsertMode::InsertWholeColumns, 2);
  EXPECT_EQ(xls.GetAutoFilterRange(), TXlsCellRange(1, 3, 1, 7));
  EXPECT_EQ(FilterOf(xls).FilterCount, 5);
  std::vector<std::u16string> xml = CriteriaXml(xls);
  ASSERT_EQ(xml.size(), 2u);
  EXPECT_NE(xml[0].find(u"colId=\"2\""), std::u16string::npos) << morvaine::runtime::Utf16ToUtf8(xml[0]);
  EXPECT_EQ(xml[1], u"<filterColumn colId=\"4\"><colorFilter dxfId=\"0\"/></filterColumn>");

  // Deleting the criteria's column drops them; the other column's stay, shifted.
  xls.DeleteRange(TXlsCellRange(1, 5, 1, 5), TVevInsertMode::InsertWholeColumns);
  EXPECT_EQ(xls.GetAutoFilterRange(), TXlsCellRange(1, 3, 1, 6));
  xml = CriteriaXml(xls);
  ASSERT_EQ(xml.size(), 1u);
  EXPECT_EQ(xml[0], u"<filterColumn colId=\"3\"><colorFilter dxfId=\"0\"/></filterColumn>");

  xls.DeleteRange(TXlsCellRange(1, 1, 1, 8), TVevInsertMode::InsertWholeColumns);
  EXPECT_FALSE(xls.HasAutoFilter());
}

// Protected ranges and the filter with its criteria come back from a save in either format;
// criteria cross between the formats in the forms both hold.
TEST(XlsFileFilter, SavesInBothFormatsCarryRangesFilterAndCriteria) {
  for (const TFileFormats first : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    SCOPED_TRACE(first == TFileFormats::Xls ? "XLS first" : "XLSX first");
    TXlsFile xls;
    NewBook(xls);
    xls.AddProtectedRange(Range(u"Entry", {TXlsCellRange(1, 14, 5, 14), TXlsCellRange(7, 1, 7, 1)}, u"CC1A"));
    TXlsCellRange whole(0, 0, 39, 3);
    sarvex::test::ModelOf(xls).Sheets->Get_Item(0)->SetAutoFilterRange(0, whole);
    AddXmlCriteria(xls, u"<filterColumn colId=\"0\"><filters><filter val=\"Rent\"/></filters></filterColumn>");
    AddXmlCriteria(xls, u"<filterColumn colId=\"1\"><customFilters and=\"1\"><customFilter operator=\"greaterThan\" "
                        u"val=\"100\"/><customFilter operator=\"lessThanOrEqual\" val=\"2.5E3\"/></customFilters>"
                        u"</filterColumn>");
    AddXmlCriteria(xls, u"<filterColumn colId=\"3\"><top10 top=\"0\" percent=\"1\" val=\"15\"/></filterColumn>");
    const std::vector<std::u16string> before = CriteriaXml(xls);

    TXlsFile once, twice;
    Reopen(xls, first, once);
    Reopen(once, first == TFileFormats::Xls ? TFileFormats::Xlsx : TFileFormats::Xls, twice);
    for (TXlsFile* back : {&once, &twice}) {
      ASSERT_EQ(back->GetProtectedRangeCount(), 1);
      const TProtectedRange r = back->GetProtectedRange(1);
      EXPECT_EQ(r.Name, u"Entry");
      EXPECT_EQ(r.Get_Ranges(), (std::vector<TXlsCellRange>{TXlsCellRange(1, 14, 5, 14), TXlsCellRange(7, 1, 7, 1)}));
      EXPECT_EQ(r.Get_PasswordHash(), u"CC1A");
      EXPECT_EQ(back->GetAutoFilterRange(), TXlsCellRange(1, 1, 40, 4));
      const std::vector<std::u16string> after = CriteriaXml(*back);
      ASSERT_EQ(after.size(), before.size());
      for (size_t i = 0; i < after.size(); ++i) {
        TAutoFilterCriteria a, b;
        ASSERT_TRUE(TAutoFilterCriteria::FromXml(before[i], a));
        ASSERT_TRUE(TAutoFilterCriteria::FromXml(after[i], b)) << morvaine::runtime::Utf16ToUtf8(after[i]);
        EXPECT_EQ(a, b) << morvaine::runtime::Utf16ToUtf8(after[i]);
      }
    }
  }
}

// Value lists of up to two entries (blanks counting as one) go into an AUTOFILTER record as two
// conditions joined by or; criteria no AUTOFILTER record holds are left out of an XLS save, one
// report per column, and the save goes on. A hashed range password still refuses it.
TEST(XlsFileFilter, XlsSaveWritesTwoValueListsAndLeavesOutWhatNoRecordHolds) {
  const auto condition = [](int32_t type, std::u16string text) {
    return TAutoFilterCondition{type, 2, 0, std::move(text)};
  };
  const struct {
    const char* Name;
    std::u16string Xml;
    std::vector<TAutoFilterCondition> Written; // empty when left out
  } cases[] = {
      {"two values", u"<filters><filter val=\"Rent\"/><filter val=\"Food\"/></filters>",
       {condition(TAutoFilterCondition::String, u"Rent"), condition(TAutoFilterCondition::String, u"Food")}},
      {"blanks and a value", u"<filters blank=\"1\"><filter val=\"Rent\"/></filters>",
       {condition(TAutoFilterCondition::Blanks, u""), condition(TAutoFilterCondition::String, u"Rent")}},
      {"three values", u"<filters><filter val=\"a\"/><filter val=\"b\"/><filter val=\"c\"/></filters>", {}},
      {"blanks and two values", u"<filters blank=\"1\"><filter val=\"a\"/><filter val=\"b\"/></filters>", {}},
      {"dynamic filter", u"<dynamicFilter type=\"aboveAverage\"/>", {}},
      {"colour filter", u"<colorFilter dxfId=\"0\"/>", {}},
  };
  struct TLeftOut : ISarvexTraceListener {
    std::vector<std::u16string> Items;
    void OnError(const TSarvexErrorInfo& info) override {
      if (const auto* left = dynamic_cast<const TSaveMemberLeftOutError*>(&info)) Items.push_back(left->Description());
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    NewBook(xls);
    xls.SetAutoFilter(1, 1, 4);
    AddXmlCriteria(xls, u"<filterColumn colId=\"2\">" + c.Xml + u"</filterColumn>");
    TLeftOut trace;
    TXlsFile back;
    {
      TSarvexTrace::TListenerScope scope(trace);
      Reopen(xls, TFileFormats::Xls, back);
    }
    const TAutoFilter& filter = FilterOf(back);
    if (c.Written.empty()) {
      EXPECT_EQ(trace.Items,
                std::vector<std::u16string>{u"auto-filter criteria of column C on sheet \"Sheet1\" (Sarvex does not "
                                            u"write them to XLS yet: an AUTOFILTER record holds two conditions)"});
      EXPECT_EQ(filter.Records.Get_Count(), 0);
      continue;
    }
    EXPECT_TRUE(trace.Items.empty());
    ASSERT_EQ(filter.Records.Get_Count(), 1);
    const auto* record = dynamic_cast<const TxBaseRecord*>(filter.Records.Get_Item(0));
    TAutoFilterCriteria read;
    ASSERT_TRUE(record && TAutoFilterCriteria::FromRecord(record->Data, read));
    EXPECT_EQ(read.Column, 2);
    EXPECT_TRUE(read.Or);
    EXPECT_EQ(read.Conditions[0], c.Written[0]);
    EXPECT_EQ(read.Conditions[1], c.Written[1]);
  }

  TXlsFile xls;
  NewBook(xls);
  TXlsxPasswordHash hash{u"SHA-512", u"aGFzaA==", u"c2FsdA==", 100000};
  sarvex::test::ModelOf(xls).Sheets->Get_Item(0)->Protection->ProtectedRanges->Add(Range(u"Entry", {TXlsCellRange(0, 0, 0, 0)}), hash);
  TMemoryStream out;
  const std::string message = Refusal([&] { xls.Save(out, TFileFormats::Xls); });
  EXPECT_NE(message.find("hashed protected-range passwords on sheet \"Sheet1\""), std::string::npos) << message;
  EXPECT_EQ(out.Size(), 0);
}

// A dynamic filter of an XLS file is an AUTOFILTER12 record beside an AUTOFILTER record without
// conditions; an average filter's average is the first condition of the record's continuation.
// The XLSX save writes it as a dynamicFilter in place of the AUTOFILTER record; filters of other
// kinds in such records still refuse the save.
TEST(XlsFileFilter, XlsxSaveWritesTheDynamicFiltersOfXlsRecords) {
  const auto dword = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  const struct {
    const char* Name;
    uint32_t Kind, Type;
    std::u16string Xml; // the filter of column B; empty when the save is refused
  } cases[] = {
      {"below average", 0, 2, u"<dynamicFilter type=\"belowAverage\" val=\"2.5\"/>"},
      {"this month", 0, 10, u"<dynamicFilter type=\"thisMonth\"/>"},
      {"cell colour", 1, 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    NewBook(xls);
    xls.SetAutoFilter(1, 1, 4);
    std::vector<uint8_t> legacy(24, 0);
    legacy[0] = 1;
    legacy[2] = 1;
    FilterOf(xls).Records.Add(std::make_unique<TAutoFilterRecord>(0x009E, legacy));
    std::vector<uint8_t> body(60, 0);
    body[0] = 0x7E;
    body[1] = 0x08;
    body[12] = 1;
    dword(body, 18, c.Kind);
    dword(body, 22, c.Type);
    dword(body, 26, 1);
    dword(body, 36, 0xFFFFFFFF);
    dword(body, 40, 0xFFFFFFFF);
    // A CONTINUEFRT12 record: its header, then "< 2.5" as a number condition.
    std::vector<uint8_t> next(22, 0);
    next[0] = 0x7F;
    next[1] = 0x08;
    next[12] = 4;
    next[13] = 1;
    const double average = 2.5;
    std::memcpy(next.data() + 14, &average, sizeof average);
    std::unique_ptr<TContinueRecord> chain = std::make_unique<TContinueRecord>(0x087F, next);
    FilterOf(xls).Records.Add(std::make_unique<TAutoFilter12Record>(0x087E, body, chain));

    TXlsFile back;
    const std::string message = Refusal([&] { Reopen(xls, TFileFormats::Xlsx, back); });
    if (c.Xml.empty()) {
      EXPECT_NE(message.find("auto-filter criteria on sheet \"Sheet1\""), std::string::npos) << message;
      continue;
    }
    ASSERT_EQ(message, "(no error)");
    const std::vector<std::u16string> xml = CriteriaXml(back);
    ASSERT_EQ(xml.size(), 1u);
    EXPECT_EQ(TAutoFilterCriteria::ColumnOfXml(xml[0]), 1);
    EXPECT_NE(xml[0].find(c.Xml), std::u16string::npos) << morvaine::runtime::Utf16ToUtf8(xml[0]);
  }
}

// A copied sheet has the source's protected ranges and an auto-filter over the same cells, with
// its criteria, whether the copy is made within the workbook or from another one; a range copy
// to a sheet without filter brings the filter along, moved with the cells.
TEST(XlsFileFilter, CopiesCarryRangesAndFilter) {
  TXlsFile source;
  NewBook(source);
  source.AddProtectedRange(Range(u"Entry", {TXlsCellRange(2, 2, 3, 3)}, u"CC1A"));
  source.SetAutoFilter(1, 1, 4);
  TAutoFilterCriteria c;
  c.Conditions[0] = {TAutoFilterCondition::String, 2, 0, u"Rent"};
  FilterOf(source).Records.Add(std::make_unique<TAutoFilterRecord>(0x009E, c.ToBody()));

  sarvex::test::ModelOf(source).Globals->SetSheetName(0, u"Data");
  TXlsFile other;
  NewBook(other);
  other.InsertAndCopySheets(std::vector<int32_t>{1}, 1, &source);
  source.InsertAndCopySheets(1, 2, 1, nullptr);
  for (TXlsFile* xls : {&source, &other}) {
    xls->Set_ActiveSheet(xls == &source ? 2 : 1);
    EXPECT_EQ(xls->GetAutoFilterRange(), TXlsCellRange(1, 1, 1, 4));
    ASSERT_EQ(xls->GetProtectedRangeCount(), 1);
    EXPECT_EQ(xls->GetProtectedRange(1).Get_Ranges()[0], TXlsCellRange(2, 2, 3, 3));
    TXlsFile back;
    Reopen(*xls, TFileFormats::Xlsx, back);
    back.Set_ActiveSheet(xls->Get_ActiveSheet());
    EXPECT_EQ(back.GetAutoFilterRange(), TXlsCellRange(1, 1, 1, 4));
    const TSheet& sheet = *sarvex::test::ModelOf(back).Sheets->Get_Item(back.Get_ActiveSheet() - 1);
    EXPECT_EQ(sheet.SortAndFilter->AutoFilter->FilterColumnsXml().size(), 1u);
  }
  // The source's filter on sheet 1 is still its own.
  source.Set_ActiveSheet(1);
  EXPECT_EQ(source.GetAutoFilterRange(), TXlsCellRange(1, 1, 1, 4));

  TXlsFile target;
  NewBook(target);
  target.InsertAndCopyRange(TXlsCellRange(1, 1, 5, 4), 3, 2, 1, TVevInsertMode::RepeatDown, 0, &source, 1, false);
  EXPECT_EQ(target.GetAutoFilterRange(), TXlsCellRange(3, 2, 3, 5));
}

// A workbook of Excel's with a filter per sheet: every filter's range reads, and the criteria
// convert to XLSX, the below- and above-average filters of the newer records among them.
TEST(XlsFileFilter, ExcelFiltersReadAndConvert) {
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings(); // the filter's drop-down buttons
  if (!sarvex::test::OpenSample(xls, "sheetjs-AutoFilter.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
  const TWorkbook& model = xls.GetWorkbook();
  const struct {
    int32_t Columns, Refused;
  } expected[] = {{0, 0}, {0, 0}, {1, 0}, {2, 0}, {1, 0}, {1, 0}, {2, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}};
  ASSERT_EQ(xls.Get_SheetCount(), 11);
  for (int32_t s = 1; s <= 11; ++s) {
    SCOPED_TRACE(s);
    xls.Set_ActiveSheet(s);
    EXPECT_EQ(xls.GetAutoFilterRange(), s == 1 ? TXlsCellRange::Null() : TXlsCellRange(1, 1, 22, 5));
    const TAutoFilter& filter = *model.Sheets->Get_Item(s - 1)->SortAndFilter->AutoFilter;
    EXPECT_EQ(static_cast<int32_t>(filter.FilterColumnsXml().size()), expected[s - 1].Columns);
    EXPECT_EQ(filter.RecordCriteriaNotInXlsx(), expected[s - 1].Refused);
  }
}

// Gnumeric writes an above-average filter as a record whose conditions are both unused (with an
// operator byte of its own): it filters nothing, so the XLSX save has no criteria to write and is
// not refused for it.
TEST(XlsFileFilter, ACriteriaRecordWithoutConditionsFiltersNothing) {
  TXlsFile xls;
  NewBook(xls);
  xls.SetAutoFilter(1, 1, 4);
  std::vector<uint8_t> body(24, 0);
  body[2] = 0x04;  // the first condition's simple flag
  body[5] = 0x0C; // no operator of the format
  FilterOf(xls).Records.Add(std::make_unique<TAutoFilterRecord>(0x009E, body));
  EXPECT_EQ(FilterOf(xls).RecordCriteriaNotInXlsx(), 0);
  EXPECT_TRUE(CriteriaXml(xls).empty());
  TXlsFile back;
  Reopen(xls, TFileFormats::Xlsx, back);
  EXPECT_EQ(back.GetAutoFilterRange(), TXlsCellRange(1, 1, 1, 4));
}
