// Writing the conditional formats of a sheet as BIFF8 records: which header and rule records a
// format needs, the CFEX records after all headers, the header identifiers across split range
// lists, and the size reported beforehand against the bytes written.
#include "sarvex/condfmt/XlsConditionalFormatWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sarvex/condfmt/CF12Record.h"
#include "sarvex/condfmt/CFExRecord.h"
#include "sarvex/condfmt/CondFmtRecord.h"
#include "sarvex/condfmt/ConditionalFormatDXF.h"
#include "sarvex/condfmt/ConditionalFormatDXFList.h"
#include "sarvex/condfmt/ConditionalFormatDefDXF.h"
#include "sarvex/condfmt/ConditionalFormatRuleDXF.h"
#include "sarvex/condfmt/XlsConditionalFormatLoader.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/DXFRecord.h"
#include "sarvex/records/MemoryDataStream.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;

namespace {

using K = TConditionalFormatKind;
using TRule = TConditionalFormatRuleDXF;

struct TRecord {
  int32_t Id;
  std::vector<uint8_t> Body;
  int32_t Word(size_t pos) const { return Body.at(pos) | (Body.at(pos + 1) << 8); }
};

std::vector<TRecord> Records(const std::vector<uint8_t>& bytes) {
  std::vector<TRecord> records;
  for (size_t pos = 0; pos + 4 <= bytes.size();) {
    const int32_t id = bytes[pos] | (bytes[pos + 1] << 8);
    const size_t size = bytes[pos + 2] | (bytes[pos + 3] << 8);
    EXPECT_LE(pos + 4 + size, bytes.size());
    records.push_back({id, std::vector<uint8_t>(bytes.begin() + pos + 4, bytes.begin() + pos + 4 + size)});
    pos += 4 + size;
  }
  return records;
}

std::unique_ptr<TRangeValuesList> Ranges(int32_t count) {
  auto list = TConditionalFormatDXF::NewRangeList();
  // Separate cells of column 0, two rows apart, so that nothing is joined.
  for (int32_t i = 0; i < count; ++i) list->AddForced(std::make_unique<TExcelRange>(2 * i, 0, 2 * i, 0));
  return list;
}

std::unique_ptr<TRule> CellIs(const std::u16string& formula, int32_t priority) {
  return TRule::CreateCellIs(u"", -1, priority, false, nullptr, TConditionType::GreaterThan, formula, u"", 0, 0,
                             false);
}

std::unique_ptr<TRule> Bar(int32_t priority) {
  auto def = std::make_unique<TConditionalFormatDefDataBarDXF>();
  def->Values->Add(std::make_unique<TConditionalFormatValueObjectDXF>(false, TCfvoType::Min, nullptr, false));
  def->Values->Add(std::make_unique<TConditionalFormatValueObjectDXF>(false, TCfvoType::Max, nullptr, false));
  def->MaxLength = 100;
  return TRule::CreateDataBar(u"", -1, priority, false, nullptr, u"", std::move(def), 0, 0, false);
}

struct TXlsConditionalFormatWriterFixture {
  TWorkbookGlobals Globals;
  TConditionalFormatDXFList List;

  void Add(int32_t ranges, std::vector<std::unique_ptr<TRule>> rules) {
    TConditionalFormatRuleArray array;
    for (auto& r : rules) array.push_back(std::move(r));
    List.Add(std::make_unique<TConditionalFormatDXF>(false, std::move(array), Ranges(ranges)));
  }
  // The records written, after checking that the size reported beforehand matches.
  std::vector<TRecord> Write(const TXlsCellRange* range = nullptr) {
    TMemoryDataStream out;
    TSaveData save(0, nullptr, nullptr, &Globals, 0);
    const int64_t size = TXlsConditionalFormatWriter::TotalSize(List, &Globals, range);
    TXlsConditionalFormatWriter::SaveToStream(List, &out, save, range);
    EXPECT_EQ(size, static_cast<int64_t>(out.Bytes.size()));
    return Records(out.Bytes);
  }
};

std::string Ids(const std::vector<TRecord>& records) {
  std::string text;
  for (const TRecord& r : records) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", r.Id);
    text += (text.empty() ? "" : " ") + std::string(hex);
  }
  return text;
}

template <class... T>
std::vector<std::unique_ptr<TRule>> Rules(T... rules) {
  std::vector<std::unique_ptr<TRule>> v;
  (v.push_back(std::move(rules)), ...);
  return v;
}

} // namespace

TEST(XlsConditionalFormatWriter, FourCellIsRulesGiveThreeCFRecordsAndTheFourthAsCF12AfterTheHeaders) {
  TXlsConditionalFormatWriterFixture f;
  // Listed out of priority order: the three of smallest priority become CF records.
  f.Add(1, Rules(CellIs(u"=4", 4), CellIs(u"=1", 1), CellIs(u"=3", 3), CellIs(u"=2", 2)));
  f.Add(1, Rules(CellIs(u"=5", 5)));
  const std::vector<TRecord> r = f.Write();
  ASSERT_EQ(Ids(r), "01B0 01B1 01B1 01B1 01B0 01B1 087B 087A 087B 087B 087B 087B");
  EXPECT_EQ(r[0].Word(0), 3);      // ccf
  EXPECT_EQ(r[0].Word(2), 1 * 2);  // nID 1
  EXPECT_EQ(r[4].Word(2), 2 * 2);
  // CFEX records in list order: the first rule, left out of the CF records, announced by a
  // second-form record of 18 bytes with its CF12 after it; then the others at their positions.
  EXPECT_EQ(r[6].Body.size(), 18u);
  EXPECT_EQ(r[6].Body[12], 1);
  EXPECT_EQ(r[6].Word(16), 1);
  const int32_t positions[] = {0, 2, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r[8 + i].Body.size(), 43u) << i;  // no format, no template
    EXPECT_EQ(r[8 + i].Body[12], 0);
    EXPECT_EQ(r[8 + i].Word(16), 1);
    EXPECT_EQ(r[8 + i].Word(18), positions[i]);
  }
  EXPECT_EQ(r[11].Word(16), 2);
}

TEST(XlsConditionalFormatWriter, HeaderKindFollowsWhatTheRulesNeed) {
  struct TCase {
    const char* Name;
    int32_t Ranges;
    std::vector<std::unique_ptr<TRule>> (*Make)();
    const char* Ids;
  };
  const TCase cases[] = {
      {"data bar alone", 1, [] { return Rules(Bar(1)); }, "0879 087A"},
      {"cell-is and data bar", 1, [] { return Rules(CellIs(u"=1", 1), Bar(2)); }, "01B0 01B1 087B 087B 087A"},
      {"top 10 over one range", 1, [] { return Rules(TRule::CreateTopN(u"", -1, 1, false, 10, false, false)); },
       "01B0 01B1 087B"},
      {"top 10 over two ranges", 2, [] { return Rules(TRule::CreateTopN(u"", -1, 1, false, 10, false, false)); },
       "0879 087A"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsConditionalFormatWriterFixture f;
    f.Add(c.Ranges, c.Make());
    EXPECT_EQ(Ids(f.Write()), c.Ids);
  }
}

TEST(XlsConditionalFormatWriter, ARuleWithANumberFormatIsWrittenAsCF12) {
  TXlsConditionalFormatWriterFixture f;
  auto dxf = std::make_unique<TDXFRecord>();
  dxf->SetFormat(10, u"0.00%");
  f.Globals.DXFList->Add(std::move(dxf));
  auto rule = CellIs(u"=1", 1);
  rule->DxfId = 0;
  f.Add(1, Rules(std::move(rule)));
  EXPECT_EQ(Ids(f.Write()), "0879 087A");
}

TEST(XlsConditionalFormatWriter, LongRangeListsSplitOverHeadersWithConsecutiveIdentifiers) {
  TXlsConditionalFormatWriterFixture f;
  const int32_t per = TConditionalFormatDXF::MaxRangesPerRecord;
  f.Add(per + 2, Rules(CellIs(u"=1", 1)));
  f.Add(1, Rules(CellIs(u"=2", 2)));
  const std::vector<TRecord> r = f.Write();
  ASSERT_EQ(Ids(r), "01B0 01B1 01B0 01B1 01B0 01B1 087B 087B 087B");
  EXPECT_EQ(r[0].Word(12), per);
  EXPECT_EQ(r[2].Word(12), 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r[2 * i].Word(2), (i + 1) * 2);
    EXPECT_EQ(r[6 + i].Word(16), i + 1);  // each header gets its own CFEX
  }
}

TEST(XlsConditionalFormatWriter, ASavedRangeKeepsOnlyTheFormatsWithRangesInIt) {
  TXlsConditionalFormatWriterFixture f;
  f.Add(3, Rules(CellIs(u"=1", 1)));  // rows 0, 2, 4
  f.Add(0, Rules(CellIs(u"=2", 2)));
  f.Add(1, {});                        // a header without rules writes nothing
  const TXlsCellRange rows(2, 0, 4, 0);
  const std::vector<TRecord> r = f.Write(&rows);
  ASSERT_EQ(Ids(r), "01B0 01B1 087B");
  EXPECT_EQ(r[0].Word(12), 2);
  const TXlsCellRange none(100, 5, 200, 6);
  EXPECT_EQ(Ids(f.Write(&none)), "");
}

TEST(XlsConditionalFormatWriter, PendingEntriesHoldThreeSlotsOnly) {
  TPendingCFEx entry;
  TRule a(K::Expression, u"", -1, 1, false), b(K::Expression, u"", -1, 1, false);
  entry.SetRule(2, &a);
  EXPECT_EQ(entry.CFPos(&a), 2);
  EXPECT_EQ(entry.CFPos(&b), -1);
  EXPECT_EQ(entry.Clone()->CFPos(&a), 2);
  EXPECT_THROW(entry.SetRule(3, &b), std::exception);
  EXPECT_THROW(entry.SetRule(-1, &b), std::exception);
}

// What the loader reads back from the writer's records is what was written.
TEST(XlsConditionalFormatWriter, TheLoaderReadsTheWrittenRecordsBack) {
  TXlsConditionalFormatWriterFixture f;
  f.Add(1, Rules(CellIs(u"=4", 4), CellIs(u"=1", 1), CellIs(u"=3", 3), CellIs(u"=2", 2), Bar(5)));
  const std::vector<TRecord> records = f.Write();
  TConditionalFormatDXFList back;
  TXlsConditionalFormatLoader loader(back, f.Globals);
  for (const TRecord& r : records) {
    if (r.Id == 0x01B0 || r.Id == 0x0879) {
      TCondFmtRecord header(r.Id, r.Body, r.Id == 0x0879 ? 12 : 0);
      loader.StartNewCondFmt(header);
    } else if (r.Id == 0x01B1) loader.AddCF(TCFRecord(r.Id, r.Body), *f.Globals.Formats);
    else if (r.Id == 0x087A) loader.AddCF12(TCF12Record(r.Body), *f.Globals.Formats);
    else loader.AddCFEx(std::make_unique<TCFExRecord>(r.Body), *f.Globals.Formats);
  }
  loader.EndAllCondFmt(*f.Globals.Formats, *f.Globals.DXFList);
  ASSERT_EQ(back.Get_Count(), 1);
  const auto& rules = back.Get_Item(0)->Rules;
  ASSERT_EQ(rules.size(), 5u);
  // CF records come in priority order; the CF12 of the fourth and the bar follow.
  const int32_t priorities[] = {1, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rules[i]->Priority, priorities[i]) << i;
  EXPECT_EQ(rules[3]->Kind, K::CellIs);
  EXPECT_EQ(rules[4]->Kind, K::DataBar);
}

// What the records have no place for is left out with one trace entry per rule and property, when
// written only (sizing reports nothing).
TEST(XlsConditionalFormatWriter, PartsTheRecordsCannotHoldAreTracedOncePerRuleAndProperty) {
  struct TMessages : ISarvexTraceListener {
    std::vector<std::u16string> Texts;
    void OnError(const TSarvexErrorInfo& e) override {
      EXPECT_EQ(e.ErrorKind(), SarvexError::SaveMemberLeftOut);
      Texts.push_back(e.Message());
    }
  } messages;
  TSarvexTrace::TListenerScope scope(messages);
  TXlsConditionalFormatWriterFixture f;
  auto dxf = std::make_unique<TDXFRecord>();
  dxf->ApplyCellAlignment.HAlignment = true;
  dxf->ApplyLocked = true;
  f.Globals.DXFList->Add(std::move(dxf));
  auto rule = CellIs(u"=1", 1);
  rule->DxfId = 0;
  rule->Id = u"{00000000-0000-0000-0000-000000000001}";
  auto bar = Bar(2);
  bar->DataBarDef->Border = true;
  bar->DataBarDef->Values->Items(0).ValueType = TCfvoType::AutoMin;
  f.Add(1, Rules(std::move(rule), std::move(bar)));
  TXlsConditionalFormatWriter::TotalSize(f.List, &f.Globals, nullptr);
  EXPECT_TRUE(messages.Texts.empty());
  f.Write();
  ASSERT_EQ(messages.Texts.size(), 5u);
  // The DXFN block has places for a format's alignment and protection, which the writer does not
  // fill yet; the others have no BIFF8 form.
  const struct {
    const char* Part;
    const char* Reason;
  } parts[] = {{"rule identifier", "XLS has no place for it"},
               {"alignment", "Sarvex does not write it to XLS yet"},
               {"protection", "Sarvex does not write it to XLS yet"},
               {"data-bar border", "XLS has no place for it"},
               {"automatic minimum", "XLS has no place for it"}};
  for (size_t i = 0; i < 5; ++i) {
    const std::string text(messages.Texts[i].begin(), messages.Texts[i].end());
    EXPECT_NE(text.find(parts[i].Part), std::string::npos) << text;
    EXPECT_NE(text.find(parts[i].Reason), std::string::npos) << text;
  }
}
