#include "sarvex/workbook/DataValidation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

TDataValidationInfo Rule(int32_t type, int32_t op, std::u16string f1, std::u16string f2) {
  TDataValidationInfo info;
  info.ValidationType = type;
  info.Condition = op;
  info.FirstFormula = std::move(f1);
  info.SecondFormula = std::move(f2);
  return info;
}

std::unique_ptr<TDataValidation> Build(const TDataValidationInfo& info) {
  return TDataValidation::CreateFromData(info, nullptr, 1, false, false, -1, -1);
}

std::vector<uint8_t> Saved(const TDataValidationList& list) {
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 8);
  list.SaveToStream(s, save, nullptr);
  return s.Bytes;
}

// The bodies of the records of that id in the bytes written.
std::vector<std::vector<uint8_t>> Bodies(const std::vector<uint8_t>& bytes, int id) {
  std::vector<std::vector<uint8_t>> bodies;
  for (size_t pos = 0; pos + 4 <= bytes.size();) {
    const int rid = bytes[pos] | (bytes[pos + 1] << 8);
    const size_t size = bytes[pos + 2] | (bytes[pos + 3] << 8);
    if (rid == id) bodies.emplace_back(bytes.begin() + pos + 4, bytes.begin() + pos + 4 + size);
    pos += 4 + size;
  }
  return bodies;
}

std::string Ranges(const TDataValidation& dv) {
  std::string text;
  for (const TXlsCellRange& r : dv.Ranges())
    text += (text.empty() ? "" : " ") + std::to_string(r.Top) + "," + std::to_string(r.Left) + ":" +
            std::to_string(r.Bottom) + "," + std::to_string(r.Right);
  return text;
}

XlsErr ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexXlsAdapterException& e) {
    return e.ErrorCode();
  }
  return XlsErr::ErrInternal;
}

// Each setting survives a DV record; the size counted is the size written; texts follow the
// record's rules (an empty text is one U+0000, long ones are cut).
TEST(DataValidationTest, RecordsReadBackWhatTheyWroteAndCountTheirBytes) {
  TWorkbookGlobals globals;
  TDataValidationInfo whole = Rule(1, 0, u"1", u"=A10*2");
  whole.IgnoreEmptyCells = true;
  whole.ShowInputBox = true;
  whole.InputBoxCaption = std::u16string(40, u'T');
  whole.InputBoxText = u"From 1 to \u00e9";
  whole.ErrorBoxText = u"Wrong";
  whole.ErrorIcon = 1;
  whole.ImeMode = 10;
  TDataValidationInfo list = Rule(3, 0, u"\"Yes,No\"", u"");
  list.InCellDropDown = true;
  for (const TDataValidationInfo& info : {whole, list}) {
    TDataValidationList dvs;
    dvs.AddRange(TXlsCellRange(1, 2, 5, 2), info, nullptr, 1, true, false, false, -1, -1);
    dvs.AddRange(TXlsCellRange(0, 7, 0, 7), info, nullptr, 1, true, false, false, -1, -1);
    ASSERT_EQ(dvs.Get_Count(), 1);
    const std::vector<uint8_t> bytes = Saved(dvs);
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), dvs.TotalSize(nullptr));
    const auto dval = Bodies(bytes, 0x01B2);
    const auto dv = Bodies(bytes, 0x01BE);
    ASSERT_EQ(dval.size(), 1u);
    ASSERT_EQ(dv.size(), 1u);
    EXPECT_EQ(dval[0][14], 1); // DV records that follow
    EXPECT_EQ((std::vector<uint8_t>(dval[0].begin() + 10, dval[0].begin() + 14)), (std::vector<uint8_t>(4, 0xFF)));

    TDataValidation back;
    back.LoadFromBiff8(&globals, dv[0]);
    const TDataValidation& original = *dvs.Get_Item(0);
    EXPECT_EQ(Ranges(back), Ranges(original));
    if (info.InputBoxCaption.empty()) {
      EXPECT_TRUE(back.IsDvInfo(original));
      // An empty prompt title is the one-character string U+0000.
      EXPECT_EQ((std::vector<uint8_t>(dv[0].begin() + 4, dv[0].begin() + 8)), (std::vector<uint8_t>{1, 0, 0, 0}));
    } else {
      EXPECT_EQ(back.PromptTitle, std::u16string(32, u'T'));
      EXPECT_EQ(back.PromptText, info.InputBoxText);
      EXPECT_EQ(back.ImeMode, 10);
      EXPECT_EQ((dv[0][1] >> 2) | ((dv[0][2] & 0x03) << 6), 10); // flag bits 10-17
      EXPECT_EQ(back.ErrorStyle, 1);
      EXPECT_TRUE(back.AllowBlank);
      back.PromptTitle = original.PromptTitle;
      EXPECT_TRUE(back.IsDvInfo(original));
    }
  }
}

// A rule over 500 separate cells takes two DV records of 432 and 68 areas, each repeating the
// settings, and DVAL counts both.
TEST(DataValidationTest, ManyAreasSpreadOverSeveralRecords) {
  TDataValidationList dvs;
  auto dv = Build(Rule(2, 4, u"0", u""));
  for (int32_t i = 0; i < 500; ++i) dv->AddRangeForced(TXlsCellRange(2 * i, 0, 2 * i, 0));
  dvs.Add(std::move(dv));
  const std::vector<uint8_t> bytes = Saved(dvs);
  EXPECT_EQ(static_cast<int64_t>(bytes.size()), dvs.TotalSize(nullptr));
  const auto records = Bodies(bytes, 0x01BE);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Bodies(bytes, 0x01B2)[0][14], 2);
  const int32_t header = dvs.Get_Item(0)->HeaderSize();
  EXPECT_EQ(records[0][header] | (records[0][header + 1] << 8), 432);
  EXPECT_EQ(records[1][header] | (records[1][header + 1] << 8), 68);
  EXPECT_EQ((std::vector<uint8_t>(records[0].begin(), records[0].begin() + header)),
            (std::vector<uint8_t>(records[1].begin(), records[1].begin() + header)));
  // Only the areas inside a saved part of the sheet are written.
  const TXlsCellRange part(0, 0, 9, 0);
  EXPECT_EQ(dvs.GetCount(part), 1);
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 8);
  dvs.SaveToStream(s, save, &part);
  EXPECT_EQ(static_cast<int64_t>(s.Bytes.size()), dvs.TotalSize(&part));
  EXPECT_EQ(Bodies(s.Bytes, 0x01BE).size(), 1u);
  const TXlsCellRange empty(0, 5, 9, 5);
  EXPECT_EQ(dvs.TotalSize(&empty), 0);
}

// A DV record whose counts run past its body is refused with the record error.
TEST(DataValidationTest, BodiesTooShortForTheirCountsAreRefused) {
  TWorkbookGlobals globals;
  TDataValidationList dvs;
  dvs.AddRange(TXlsCellRange(0, 0, 0, 0), Rule(1, 4, u"1", u""), nullptr, 1, true, false, false, -1, -1);
  const std::vector<uint8_t> body = Bodies(Saved(dvs), 0x01BE)[0];
  std::vector<std::vector<uint8_t>> bad;
  for (size_t cut : {size_t{2}, size_t{5}, size_t{20}, body.size() - 9, body.size() - 1}) bad.emplace_back(body.begin(), body.begin() + cut);
  std::vector<uint8_t> countPast = body;
  countPast[countPast.size() - 10] = 0xFF; // the area count
  bad.push_back(countPast);
  std::vector<uint8_t> stringPast = body;
  stringPast[4] = 0xF0; // the prompt title's length
  bad.push_back(stringPast);
  std::vector<uint8_t> formulaPast = body;
  formulaPast[4 + 4 * 4] = 0xF0; // the first formula's size
  bad.push_back(formulaPast);
  for (const auto& b : bad) {
    SCOPED_TRACE(b.size());
    TDataValidation dv;
    EXPECT_EQ(ErrorOf([&] { dv.LoadFromBiff8(&globals, b); }), XlsErr::ErrReadingRecord);
  }
  TDataValidationList list;
  EXPECT_EQ(ErrorOf([&] { list.LoadDVal(std::vector<uint8_t>(10, 0)); }), XlsErr::ErrReadingRecord);
}

// Equal settings share one rule and their areas join; new settings on part of a rule's cells
// cut them out of it.
TEST(DataValidationTest, AddingRulesJoinsEqualOnesAndCutsOthers) {
  TDataValidationList dvs;
  const TDataValidationInfo a = Rule(1, 0, u"1", u"10"), b = Rule(2, 4, u"0", u"");
  dvs.AddRange(TXlsCellRange(0, 0, 9, 0), a, nullptr, 1, true, false, false, -1, -1);
  dvs.AddRange(TXlsCellRange(10, 0, 19, 0), a, nullptr, 1, true, false, false, -1, -1);
  ASSERT_EQ(dvs.Get_Count(), 1);
  EXPECT_EQ(Ranges(*dvs.Get_Item(0)), "0,0:19,0");
  dvs.AddRange(TXlsCellRange(2, 0, 2, 0), b, nullptr, 1, true, false, false, -1, -1);
  ASSERT_EQ(dvs.Get_Count(), 2);
  EXPECT_EQ(Ranges(*dvs.Get_Item(0)), "3,0:19,0 0,0:1,0");
  EXPECT_EQ(Ranges(*dvs.Get_Item(1)), "2,0:2,0");
  TXlsCellRange found;
  EXPECT_EQ(dvs.Find(2, 0, found), 1);
  EXPECT_EQ(found, TXlsCellRange(3, 1, 3, 1));
  EXPECT_EQ(dvs.Find(20, 0, found), -1);
  // Clearing every cell of a rule removes it.
  dvs.ClearRange(TXlsCellRange(2, 0, 2, 5), true);
  EXPECT_EQ(dvs.Get_Count(), 1);
}

// A rule whose formula does not parse is refused before the cells lose the rule they had.
TEST(DataValidationTest, ABadFormulaLeavesTheFormerRuleInPlace) {
  TDataValidationList dvs;
  dvs.AddRange(TXlsCellRange(0, 0, 4, 0), Rule(1, 0, u"1", u"10"), nullptr, 1, true, false, false, -1, -1);
  EXPECT_THROW(dvs.AddRange(TXlsCellRange(0, 0, 0, 0), Rule(1, 4, u"=1+", u""), nullptr, 1, true, false, false, -1, -1),
               ESarvexException);
  EXPECT_EQ(ErrorOf([&] {
              dvs.AddRange(TXlsCellRange(0, 0, 0, 0), Rule(1, 4, u"=" + std::u16string(300, u'1'), u""), nullptr, 1,
                           true, false, false, -1, -1);
            }),
            XlsErr{73});
  EXPECT_EQ(ErrorOf([&] {
              dvs.AddRange(TXlsCellRange(0, 0, 0, 0), Rule(1, 0, u"1", u""), nullptr, 1, true, false, false, -1, -1);
            }),
            XlsErr{76});
  ASSERT_EQ(dvs.Get_Count(), 1);
  EXPECT_EQ(Ranges(*dvs.Get_Item(0)), "0,0:4,0");
}

// A rule read from XLSX may lack a formula its type needs: it loads, and an XLS save names it.
TEST(DataValidationTest, AMissingFormulaLoadsFromXlsxButIsNotWrittenAsXls) {
  TDataValidationList dvs;
  dvs.AddRange(TXlsCellRange(0, 0, 0, 0), Rule(1, 4, u"", u""), nullptr, 1, false, true, false, 0, 0);
  EXPECT_EQ(ErrorOf([&] { Saved(dvs); }), XlsErr{75});
}

// Window position and prompt switch of DVAL; positions outside 0..65535 are refused.
TEST(DataValidationTest, SheetSettingsLiveInTheHeader) {
  TDataValidationList dvs;
  EXPECT_FALSE(dvs.HasHeaderData());
  dvs.Set_xWindow(0);
  dvs.Set_yWindow(65535);
  dvs.Set_DisablePrompts(true);
  EXPECT_EQ(dvs.Get_yWindow(), 65535);
  EXPECT_TRUE(dvs.Get_DisablePrompts());
  EXPECT_THROW(dvs.Set_xWindow(-1), ESarvexException);
  EXPECT_THROW(dvs.Set_yWindow(65536), ESarvexException);
  // A sheet without rules writes no DVAL, whatever its header.
  EXPECT_TRUE(Saved(dvs).empty());
  EXPECT_EQ(dvs.TotalSize(nullptr), 0);
}

// The area follows inserted and deleted rows: only the part in the block's columns moves, and
// a part inside deleted rows goes.
TEST(DataValidationTest, AreasFollowInsertedAndDeletedCells) {
  struct TCase {
    const char* Name;
    TXlsCellRange Area, Block;
    int32_t Rows, Cols;
    const char* Expected;
  } cases[] = {
      {"rows inserted above", {2, 0, 4, 0}, {1, 0, 1, 16383}, 2, 0, "4,0:6,0"},
      {"rows inserted inside", {2, 0, 4, 0}, {3, 0, 3, 16383}, 1, 0, "2,0:5,0"},
      {"rows deleted inside", {1, 0, 9, 0}, {2, 0, 3, 16383}, -1, 0, "1,0:7,0"},
      {"all rows deleted", {2, 0, 3, 0}, {2, 0, 3, 16383}, -1, 0, ""},
      {"cells shifted down under part", {0, 0, 0, 4}, {0, 1, 0, 1}, 1, 0, "0,0:0,0 0,2:0,4 1,1:1,1"},
      {"columns inserted", {0, 1, 0, 4}, {0, 2, 1048575, 2}, 0, 1, "0,1:0,5"},
      {"to the left, untouched", {0, 0, 5, 0}, {0, 3, 1048575, 3}, 0, -1, "0,0:5,0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataValidationList dvs;
    dvs.AddRange(c.Area, Rule(0, 0, u"", u""), nullptr, 1, true, false, false, -1, -1);
    TSheetInfo info(0, 0, 0, nullptr, nullptr, nullptr, nullptr, false);
    if (c.Rows < 0 || c.Cols < 0) dvs.DeleteRange(c.Block, -c.Rows, -c.Cols, info);
    else dvs.InsertAndCopyRange(c.Block, c.Block.Top, c.Block.Left, c.Rows, c.Cols, 2,
                                c.Rows ? TVevInsertMode::InsertShiftDown : TVevInsertMode::InsertShiftRight, info);
    EXPECT_EQ(dvs.Get_Count() ? Ranges(*dvs.Get_Item(0)) : "", c.Expected);
  }
}

} // namespace

// The record classes of the loader write what they report as their size, and the DVAL that a
// list writes is one TDValRecord carrying the header and the count of DV records after it.
TEST(DataValidationTest, DValAndDVRecordsWriteTheirSize) {
  TDataValidationList list;
  list.AddRange(TXlsCellRange(0, 0, 4, 0), Rule(1, 0, u"1", u"10"), nullptr, 1, true, false, false, -1, -1);
  const std::vector<uint8_t> bytes = Saved(list);
  const auto dvals = Bodies(bytes, TDataValidationList::DValRecordId);
  const auto dvs = Bodies(bytes, TDataValidation::RecordId);
  ASSERT_EQ(dvals.size(), 1u);
  ASSERT_EQ(dvs.size(), 1u);
  ASSERT_EQ(dvals[0].size(), TDataValidationList::HeaderDataSize + 4);
  EXPECT_EQ(dvals[0][14], 1); // one DV record follows
  EXPECT_EQ(static_cast<int64_t>(bytes.size()), list.TotalSize(nullptr));

  const TDValRecord dval(TDataValidationList::DValRecordId, dvals[0]);
  const TDVRecord dv(TDataValidation::RecordId, dvs[0]);
  for (const TxBaseRecord* record : {static_cast<const TxBaseRecord*>(&dval), static_cast<const TxBaseRecord*>(&dv)}) {
    TRecordingStream s;
    TSaveData save(0, nullptr, nullptr, nullptr, 8);
    record->SaveToStream(s, save, 0);
    EXPECT_EQ(static_cast<int32_t>(s.Bytes.size()), record->TotalSize());
    const auto copy = record->MemberwiseClone();
    EXPECT_EQ(copy->Get_GetId(), record->Get_GetId());
    EXPECT_EQ(copy->TotalSize(), record->TotalSize());
  }
  // Read back through the record classes, the rule is the same.
  TWorkbookGlobals globals;
  TDataValidationList read;
  read.LoadDVal(dval.Data);
  auto validation = std::make_unique<TDataValidation>();
  validation->LoadFromBiff8(&globals, dv.Data);
  read.Add(std::move(validation));
  EXPECT_EQ(Saved(read), bytes);
}
