// A range operation on a sheet that holds a member which does not follow moved cells yet is
// refused before anything changes, and the message names the member; a copy whose source holds
// what a copy does not carry is refused the same way.
#include "MissingRequirement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/workbook/HLinkList.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/ProtectionModel.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
namespace fs = std::filesystem;

namespace {

using sarvex::test::AddRecord;
using sarvex::test::OpenSample;

// The message of the library error the action raises, in UTF-8; empty when it raises none.
std::string Refusal(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexException& e) {
    return morvaine::runtime::Utf16ToUtf8(e.Message());
  }
  return {};
}

// The whole workbook as the repeatable hashing image sees it.
std::string Image(TXlsFile& xls) {
  morvaine::runtime::TMemoryStream stream;
  xls.SaveForHashing(stream);
  const auto bytes = stream.Memory();
  return std::string(bytes.begin(), bytes.end());
}

TSheet& RangeGuardActiveSheet(TXlsFile& xls) {
  return *sarvex::test::ModelOf(xls).Sheets->Get_Item(xls.Get_ActiveSheet() - 1);
}

// A new workbook with numbers in A1:C6 of its first sheet.
void Filled(TXlsFile& xls) {
  xls.NewFile(2, TExcelFileFormat::v2010);
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 3; ++c) xls.SetCellValue(r, c, TCellValue(double(r * 10 + c)));
}

struct THolder {
  const char* Member;
  // Opens or builds a workbook whose active sheet holds the member; false without its sample.
  std::function<bool(TXlsFile&)> Build;
};

const std::vector<THolder>& Holders() {
  static const std::vector<THolder> holders = {
      {"notes",
       [](TXlsFile& x) {
         Filled(x);
         RangeGuardActiveSheet(x).Notes->AddRecord(std::make_unique<TNoteRecord>(0, 1, u"a"), 0, 0);
         return true;
       }},
  };
  return holders;
}

} // namespace

// Inserting, deleting and moving cells, and copies within the sheet, are refused on a sheet
// holding a member that stays where it is; the workbook is left exactly as it was.
TEST(RangeGuardTest, EditsAMemberCannotFollowAreRefusedNamingItAndChangeNothing) {
  struct TEdit {
    const char* Name;
    const char* Reason;
    std::function<void(TXlsFile&)> Run;
  };
  const TEdit edits[] = {
      {"insert 5 rows", "do not follow", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 5, TVevInsertMode::InsertWholeRows, 2);
       }},
      {"insert cells shifting right", "do not follow", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(2, 1, 3, 1), 2, 1, 1, TVevInsertMode::InsertShiftRight, 2);
       }},
      {"delete a row", "do not follow",
       [](TXlsFile& x) { x.DeleteRange(TXlsCellRange(2, 1, 2, 1), TVevInsertMode::InsertWholeRows); }},
      {"move a block", "do not follow", [](TXlsFile& x) {
         x.MoveRange(TXlsCellRange(1, 1, 2, 2), 10, 5, TVevInsertMode::RepeatDown, false);
       }},
      {"copy rows down", "has no drawing layer", [](TXlsFile& x) {
         x.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 3), 20, 1, 2, TVevInsertMode::RepeatDown, 0);
       }},
  };
  for (const THolder& holder : Holders()) {
    for (const TEdit& edit : edits) {
      SCOPED_TRACE(std::string(holder.Member) + ", " + edit.Name);
      TXlsFile xls;
      if (!holder.Build(xls)) MORVAINE_SKIP_MISSING() << "no sample files";
      // Copies carry notes into a workbook with the drawing layer only (this one has none); the
      // other members block only the edits that shift cells.
      const std::string member = holder.Member;
      const bool copyRefused = member == "notes";
      if (std::string(edit.Reason) == "has no drawing layer" && !copyRefused) continue;
      const std::string before = Image(xls);
      const std::string message = Refusal([&] { edit.Run(xls); });
      EXPECT_NE(message.find(holder.Member), std::string::npos) << message;
      EXPECT_NE(message.find(edit.Reason), std::string::npos) << message;
      EXPECT_NE(message.find("on sheet \"" + morvaine::runtime::Utf16ToUtf8(xls.GetSheetName(xls.Get_ActiveSheet())) +
                               "\""),
                  std::string::npos)
            << message;
      EXPECT_TRUE(Image(xls) == before) << "the workbook changed";
    }
  }
}

// The hyperlink sample keeps a record of unknown meaning: 5 rows are inserted all the same, its
// cells move and the record stays as read.
TEST(RangeGuardTest, InsertingRowsOnTheHyperlinkSampleKeepsItsUnrecognisedRecord) {
  TXlsFile xls;
  if (!OpenSample(xls, "sheetjs-hyperlink_stress_test_2011.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
  int32_t xf = -1;
  const TCellValue first = xls.GetCellValue(1, 1, xf);
  const int32_t kept = RangeGuardActiveSheet(xls).UnknownRecords->Get_Count();
  ASSERT_GT(kept, 0);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 5, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  EXPECT_EQ(xls.GetCellValue(6, 1, xf).Text.Value(), first.Text.Value());
  EXPECT_EQ(RangeGuardActiveSheet(xls).UnknownRecords->Get_Count(), kept);
}

// What holds no member may still be edited: another sheet of the same workbook, and clearing
// cells, which moves nothing.
TEST(RangeGuardTest, SheetsWithoutSuchMembersAndClearsStayEditable) {
  TXlsFile xls;
  Filled(xls);
  RangeGuardActiveSheet(xls).Notes->AddRecord(std::make_unique<TNoteRecord>(0, 1, u"a"), 0, 0);
  xls.DeleteRange(TXlsCellRange(1, 1, 1, 1), TVevInsertMode::RepeatDown);
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValue(1, 1, xf).Kind, TCellContentKind::Empty);
  xls.SetCellValue(2, 3, 1, TCellValue(7.0), -1);
  xls.DeleteRange(2, 2, TXlsCellRange(1, 1, 2, 1), TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(xls.GetCellValue(2, 1, 1, xf).Value, 7.0);
}

// A sheet copied from another workbook into one without the drawing layer would leave its notes
// behind, so such a copy is refused and no sheet stays added.
TEST(RangeGuardTest, SheetCopiesThatWouldLeaveMembersBehindAreRefused) {
  TXlsFile source;
  Filled(source);
  RangeGuardActiveSheet(source).Notes->AddRecord(std::make_unique<TNoteRecord>(0, 1, u"a"), 0, 0);
  TXlsFile dest;
  dest.NewFile(1);
  const std::string message = Refusal([&] { dest.InsertAndCopySheets(1, 2, 1, &source); });
  EXPECT_NE(message.find("notes on sheet \"Sheet1\""), std::string::npos) << message;
  EXPECT_NE(message.find("has no drawing layer"), std::string::npos) << message;
  EXPECT_EQ(dest.Get_SheetCount(), 1);
  const int32_t sheets[] = {1};
  EXPECT_FALSE(Refusal([&] { dest.InsertAndCopySheets(sheets, 1, &source); }).empty());
  EXPECT_EQ(dest.Get_SheetCount(), 1);
  // Hyperlinks come along with a whole sheet.
  TXlsFile links;
  if (!OpenSample(links, "sheetjs-hyperlink_stress_test_2011.xls")) MORVAINE_SKIP_MISSING() << "no sample files";
  dest.InsertAndCopySheets(1, 2, 1, &links);
  EXPECT_EQ(dest.Get_SheetCount(), 2);
}
