// Conditional formats through the workbook object: every rule kind added, read back, replaced,
// removed and cleared; the checks and messages of bad formats; formats following inserted,
// deleted, copied and moved cells and copied sheets; the refusals while the writers and the XLS
// reader of formats are missing; and the xls-dump lines of a sheet's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../tools/CondFmtDump.h"
#include "MissingRequirement.h"
#include "CondFmtKinds.h"
#include "WorkbookFixtures.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/condfmt/ConditionalFormat.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"

using namespace sarvex;
using sarvex::test::AllKinds;
using sarvex::test::Cfvo;
using sarvex::test::Filled;

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsFileCondFmtTest {

namespace {

std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexException& e) {
    return e.what();
  }
  return {};
}

void ExpectSameFormat(const TConditionalFormat& got, const TConditionalFormat& want) {
  EXPECT_EQ(got.Ranges, want.Ranges);
  EXPECT_EQ(got.Pivot, want.Pivot);
  ASSERT_EQ(got.Rules.size(), want.Rules.size());
  for (size_t i = 0; i < want.Rules.size(); ++i)
    EXPECT_TRUE(got.Rules[i]->Equals(want.Rules[i].get())) << "rule " << i;
}

TConditionalFormat Greater(std::vector<TXlsCellRange> ranges, std::u16string formula, int32_t priority = 1) {
  return TConditionalFormat(std::move(ranges),
                            {TConditionalCellIsRule_Create(priority, false, TConditionType::GreaterThan,
                                                           std::move(formula), u"")},
                            false);
}

std::vector<TXlsCellRange> RangesOf(TXlsFile& xls, int32_t index) { return xls.GetConditionalFormat(index)->Ranges; }

} // namespace

TEST(XlsFileCondFmt, EveryKindIsAddedReadBackReplacedRemovedAndCleared) {
  TXlsFile xls;
  xls.NewFile(2);
  const std::vector<IConditionalFormatRulePtr> rules = AllKinds();
  ASSERT_EQ(rules.size(), 18u);
  // One format per kind, and one holding them all.
  for (size_t i = 0; i < rules.size(); ++i)
    xls.AddConditionalFormat(TConditionalFormat({TXlsCellRange(1, int32_t(i) + 1, 20, int32_t(i) + 1)}, {rules[i]},
                                                false));
  const TConditionalFormat all({TXlsCellRange(1, 30, 5, 32), TXlsCellRange(8, 30, 8, 30)}, rules, true);
  xls.AddConditionalFormat(all);
  ASSERT_EQ(xls.Get_ConditionalFormatCount(), 19);
  for (size_t i = 0; i < rules.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameFormat(*xls.GetConditionalFormat(int32_t(i) + 1),
                     TConditionalFormat({TXlsCellRange(1, int32_t(i) + 1, 20, int32_t(i) + 1)}, {rules[i]}, false));
  }
  ExpectSameFormat(*xls.GetConditionalFormat(19), all);
  // Equal differential formats are stored once.
  const int32_t dxfCount = test::ModelOf(xls).Globals->DXFList->Get_Count();
  xls.AddConditionalFormat(TConditionalFormat({TXlsCellRange(40, 1, 40, 1)}, {rules[0]}, false));
  EXPECT_EQ(test::ModelOf(xls).Globals->DXFList->Get_Count(), dxfCount);

  // The caller's objects may change afterwards; the stored format does not.
  std::static_pointer_cast<TConditionalExpressionRule>(rules[0])->Set_Formula(u"=FALSE");
  EXPECT_EQ(std::static_pointer_cast<TConditionalExpressionRule>(xls.GetConditionalFormat(1)->Rules[0])->Get_Formula(),
            u"=MOD(ROW(),2)=0");

  const TConditionalFormat replacement = Greater({TXlsCellRange(3, 3, 4, 4)}, u"=100");
  xls.SetConditionalFormat(2, replacement);
  ExpectSameFormat(*xls.GetConditionalFormat(2), replacement);
  xls.RemoveConditionalFormat(1);
  EXPECT_EQ(xls.Get_ConditionalFormatCount(), 19);
  ExpectSameFormat(*xls.GetConditionalFormat(1), replacement);
  // Formats belong to the active sheet.
  xls.Set_ActiveSheet(2);
  EXPECT_EQ(xls.Get_ConditionalFormatCount(), 0);
  xls.Set_ActiveSheet(1);
  xls.ClearConditionalFormatsInSheet();
  EXPECT_EQ(xls.Get_ConditionalFormatCount(), 0);
}

TEST(XlsFileCondFmt, BadFormatsGiveTheirMessagesAndStoreNothing) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.AddConditionalFormat(Greater({TXlsCellRange(1, 1, 2, 2)}, u"=1"));
  const int32_t maxRow = TVevConsts::Get_Max_Rows() + 1, maxCol = TVevConsts::Get_Max_Columns() + 1;
  auto noneIcons = TConditionalIconSetRule_Create(1, u"");
  auto twoValueScale = TConditionalColorScaleRule_Create(1, u"");
  twoValueScale->Get_FormatDef()->ValuesAndColors->Values->Add(Cfvo(TCfvoType::Min, u""));
  twoValueScale->Get_FormatDef()->ValuesAndColors->Values->Add(Cfvo(TCfvoType::Max, u""));
  twoValueScale->Get_FormatDef()->ValuesAndColors->Colors->Add(TExcelColor::FromArgb(0xFF000000));
  struct TCase {
    TConditionalFormat Format;
    std::string Text;
  };
  const std::vector<TCase> cases = {
      {TConditionalFormat({}, {TConditionalUniqueValuesRule_Create(1, false)}, false), "There are no ranges."},
      {TConditionalFormat({TXlsCellRange(1, 1, 1, 1)}, {}, false), "There are no rules."},
      {Greater({TXlsCellRange(1, 1, 1, 1)}, u"=1", 0), "Priority must be bigger than 0."},
      {Greater({TXlsCellRange(3, 1, 2, 1)}, u"=1"), "One range has the top bigger than the bottom."},
      {TConditionalFormat({TXlsCellRange(1, 1, 1, 1)}, {noneIcons}, false),
       "You can't specify an iconset of none. An iconset of none can only be used in custom icons."},
      {TConditionalFormat({TXlsCellRange(1, 1, 1, 1)}, {twoValueScale}, false),
       "The number of colors in the color scale must be the same as the number of values."},
      // The workbook's own range checks come first.
      {Greater({TXlsCellRange(1, 0, 1, 1)}, u"=1"), "Invalid column index: \"0\""},
      {Greater({TXlsCellRange(1, 1, maxRow + 1, 1)}, u"=1"), "Invalid row index: \"" + std::to_string(maxRow + 1) + "\""},
      {Greater({TXlsCellRange(1, 1, 1, maxCol + 1)}, u"=1"), "Invalid column index: \"" + std::to_string(maxCol + 1) + "\""},
      {Greater({TXlsCellRange::Null()}, u"=1"), "Invalid range: \"nil\". A valid range is for example A1:A2"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Message([&] { xls.AddConditionalFormat(c.Format); }), c.Text);
    EXPECT_EQ(Message([&] { xls.SetConditionalFormat(1, c.Format); }), c.Text);
  }
  // A formula the parser rejects gives its message.
  EXPECT_FALSE(Message([&] { xls.AddConditionalFormat(Greater({TXlsCellRange(1, 1, 1, 1)}, u"=1+(")); }).empty());
  EXPECT_EQ(xls.Get_ConditionalFormatCount(), 1);
  ExpectSameFormat(*xls.GetConditionalFormat(1), Greater({TXlsCellRange(1, 1, 2, 2)}, u"=1"));

  for (const int32_t index : {0, 2})
    EXPECT_EQ(Message([&] { xls.GetConditionalFormat(index); }),
              "Invalid value for parameter \"ConditionalFormatIndex\": " + std::to_string(index) +
                  " is not on the range 1 - 1");
  EXPECT_THROW(xls.RemoveConditionalFormat(2), EArgumentOutOfRangeException);
  TXlsFile closed;
  EXPECT_EQ(Message([&] { closed.AddConditionalFormat(Greater({TXlsCellRange(1, 1, 1, 1)}, u"=1")); }),
            "There is no open file.");
}

TEST(XlsFileCondFmt, FormatsFollowInsertedDeletedCopiedAndMovedCells) {
  TXlsFile xls;
  xls.NewFile(2);
  xls.AddConditionalFormat(Greater({TXlsCellRange(2, 2, 4, 2)}, u"=$D$1"));
  auto top = TConditionalTopNRule_Create(2, false, 3, false, false);
  xls.AddConditionalFormat(TConditionalFormat({TXlsCellRange(2, 5, 4, 5)}, {top}, false));

  // Two rows inserted above row 3: the first range grows, the second as well; $D$1 stays.
  xls.InsertAndCopyRange(TXlsCellRange(3, 1, 4, 1), 3, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  EXPECT_EQ(RangesOf(xls, 1), std::vector<TXlsCellRange>{TXlsCellRange(2, 2, 6, 2)});
  EXPECT_EQ(RangesOf(xls, 2), std::vector<TXlsCellRange>{TXlsCellRange(2, 5, 6, 5)});
  // One row above everything: the reference follows.
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  EXPECT_EQ(std::static_pointer_cast<TConditionalCellIsRule>(xls.GetConditionalFormat(1)->Rules[0])->Get_Formula1(),
            u"=$D$2");

  // Copying the cells of column B onto column H extends the cell-is format; the top 3 copied to
  // column J forms a format of its own in front of its source.
  xls.InsertAndCopyRange(TXlsCellRange(3, 2, 7, 2), 3, 8, 1, TVevInsertMode::InsertShiftRight);
  EXPECT_EQ(xls.Get_ConditionalFormatCount(), 2);
  xls.InsertAndCopyRange(TXlsCellRange(3, 5, 7, 5), 3, 10, 1, TVevInsertMode::InsertShiftRight);
  ASSERT_EQ(xls.Get_ConditionalFormatCount(), 3);
  EXPECT_EQ(RangesOf(xls, 2), std::vector<TXlsCellRange>{TXlsCellRange(3, 10, 7, 10)});

  // Moving the copy carries it; deleting its column removes it.
  xls.MoveRange(TXlsCellRange(1, 10, 10, 10), 1, 12, TVevInsertMode::RepeatDown, false);
  EXPECT_EQ(RangesOf(xls, 2), std::vector<TXlsCellRange>{TXlsCellRange(3, 12, 7, 12)});
  xls.DeleteRange(TXlsCellRange(1, 12, 1, 12), TVevInsertMode::InsertWholeColumns);
  EXPECT_EQ(xls.Get_ConditionalFormatCount(), 2);

  // A copied sheet takes copies of the formats.
  xls.InsertAndCopySheets(1, 2, 1);
  xls.Set_ActiveSheet(2);
  ASSERT_EQ(xls.Get_ConditionalFormatCount(), 2);
  ExpectSameFormat(*xls.GetConditionalFormat(2), [&] {
    xls.Set_ActiveSheet(1);
    TConditionalFormat f = *xls.GetConditionalFormat(2);
    xls.Set_ActiveSheet(2);
    return f;
  }());
}

namespace {

// Every kind over one range each, and all together over two ranges.
void AddEveryKind(TXlsFile& xls, const std::vector<IConditionalFormatRulePtr>& rules) {
  for (size_t i = 0; i < rules.size(); ++i)
    xls.AddConditionalFormat(TConditionalFormat({TXlsCellRange(1, int32_t(i) + 1, 10, int32_t(i) + 1)}, {rules[i]}, false));
  xls.AddConditionalFormat(TConditionalFormat({TXlsCellRange(20, 1, 30, 2), TXlsCellRange(40, 4, 41, 4)}, rules, false));
}

} // namespace

// Every kind returns from an XLS save: over one range each (kinds without a BIFF8 condition as
// formulas of their templates), and all together over two ranges (as CF12 records).
TEST(XlsFileCondFmt, EveryKindReturnsFromAnXlsSave) {
  TXlsFile xls;
  xls.NewFile(1);
  // AllKinds holds a "does not contain" rule whose text is a cell reference.
  AddEveryKind(xls, AllKinds());
  morvaine::runtime::TMemoryStream out;
  xls.Save(out, TFileFormats::Xls);
  TXlsFile back;
  out.SetPosition(0);
  back.Open(out);
  ASSERT_EQ(back.Get_ConditionalFormatCount(), xls.Get_ConditionalFormatCount());
  // Rules in priority order: the CF12 records of a format come after its CF records.
  const auto byPriority = [](TConditionalFormat f) {
    std::stable_sort(f.Rules.begin(), f.Rules.end(),
                     [](const auto& a, const auto& b) { return a->Get_Priority() < b->Get_Priority(); });
    return f;
  };
  for (int32_t f = 1; f <= xls.Get_ConditionalFormatCount(); ++f) {
    SCOPED_TRACE("format " + std::to_string(f));
    ExpectSameFormat(byPriority(*back.GetConditionalFormat(f)), byPriority(*xls.GetConditionalFormat(f)));
  }
}

TEST(XlsFileCondFmt, EveryKindReturnsFromAnXlsxSave) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.XlsxWriter = &BuiltInXlsxWriter();
  const std::vector<IConditionalFormatRulePtr> rules = AllKinds();
  AddEveryKind(xls, rules);
  morvaine::runtime::TMemoryStream out;
  xls.Save(out, TFileFormats::Xlsx);
  TXlsFile back;
  back.XlsxReader = &BuiltInXlsxReader();
  out.SetPosition(0);
  back.Open(out);
  // Rules by priority (the save made them distinct), each with its format's ranges: rules that
  // only the x14 extension holds come back as a format of their own over the same ranges.
  const auto byPriority = [](TXlsFile& file) {
    std::map<int32_t, TConditionalFormat> rules;
    for (int32_t f = 1; f <= file.Get_ConditionalFormatCount(); ++f) {
      const TConditionalFormat format = *file.GetConditionalFormat(f);
      for (const IConditionalFormatRulePtr& rule : format.Rules)
        rules.emplace(rule->Get_Priority(), TConditionalFormat(format.Ranges, {rule}, format.Pivot));
    }
    return rules;
  };
  const std::map<int32_t, TConditionalFormat> want = byPriority(xls), got = byPriority(back);
  ASSERT_EQ(want.size(), rules.size() * 2);
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [priority, format] : want) {
    SCOPED_TRACE("priority " + std::to_string(priority));
    ASSERT_EQ(got.count(priority), 1u);
    ExpectSameFormat(got.at(priority), format);
  }
}

TEST(XlsFileCondFmt, DumpPrintsOneLinePerRuleInXlsxWords) {
  TXlsFile xls;
  xls.NewFile(1);
  const std::vector<IConditionalFormatRulePtr> rules = AllKinds();
  xls.AddConditionalFormat(Greater({TXlsCellRange(1, 1, 20, 1), TXlsCellRange(2, 4, 4, 4)}, u"=10"));
  xls.AddConditionalFormat(TConditionalFormat({TXlsCellRange(3, 2, 5, 2)}, {rules[2], rules[5], rules[8]}, false));
  std::string out;
  morvaine::test::DumpConditionalFormats(test::ModelOf(xls), out);
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < out.size();) {
    const size_t end = out.find('\n', pos);
    lines.push_back(out.substr(pos, end - pos));
    pos = end + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << out;
  EXPECT_EQ(lines[0],
            "{\"kind\":\"cfrule\",\"sheet\":0,\"format\":0,\"ranges\":\"A1:A20 D2:D4\",\"priority\":1,"
            "\"stopIfTrue\":false,\"type\":\"cellIs\",\"operator\":\"greaterThan\",\"formula1\":\"10\","
            "\"formula2\":null,\"fillFg\":null,\"fillBg\":null,\"fontColor\":null,\"bold\":null,\"italic\":null,"
            "\"form\":\"2006\"}");
  EXPECT_EQ(lines[1],
            "{\"kind\":\"cfrule\",\"sheet\":0,\"format\":1,\"ranges\":\"B3:B5\",\"priority\":3,\"stopIfTrue\":false,"
            "\"type\":\"colorScale\",\"operator\":null,\"formula1\":null,\"formula2\":null,\"fillFg\":null,"
            "\"fillBg\":null,\"fontColor\":null,\"bold\":null,\"italic\":null,"
            "\"thresholds\":[\"min\",\"percentile 50\",\"max\"],"
            "\"colors\":[\"rgb:FFF8696B\",\"rgb:FFFFEB84\",\"rgb:FF63BE7B\"],\"form\":\"2006\"}");
  EXPECT_EQ(lines[2],
            "{\"kind\":\"cfrule\",\"sheet\":0,\"format\":1,\"ranges\":\"B3:B5\",\"priority\":6,\"stopIfTrue\":false,"
            "\"type\":\"top10\",\"operator\":null,\"formula1\":null,\"formula2\":null,\"fillFg\":\"rgb:FF0000FF\","
            "\"fillBg\":\"indexed:10\",\"fontColor\":null,\"bold\":true,\"italic\":false,"
            "\"rank\":10,\"bottom\":true,\"percent\":true,\"form\":\"2006\"}");
  EXPECT_NE(lines[3].find("\"type\":\"containsText\""), std::string::npos);
  EXPECT_NE(lines[3].find("\"text\":\"abc\""), std::string::npos);
}

// On a sample workbook: every kind stored and read back, and a rule referring to another sheet
// follows rows inserted and deleted there.
TEST(XlsFileCondFmt, ASampleWorkbookTakesFormatsThatFollowItsOtherSheets) {
  TXlsFile xls;
  if (!test::OpenSample(xls, "poi-3dFormulas.xls")) MORVAINE_SKIP_MISSING() << "corpus sample missing";
  const TConditionalFormat all({TXlsCellRange(1, 1, 9, 3)}, AllKinds(), false);
  xls.Set_ActiveSheet(1);
  xls.AddConditionalFormat(all);
  xls.AddConditionalFormat(Greater({TXlsCellRange(2, 2, 4, 2)}, u"='S2'!$B$3"));
  ExpectSameFormat(*xls.GetConditionalFormat(1), all);

  xls.Set_ActiveSheet(2);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 1, 1, 1, TVevInsertMode::InsertWholeRows, 2);
  xls.Set_ActiveSheet(1);
  const auto formula = [&] {
    return std::static_pointer_cast<TConditionalCellIsRule>(xls.GetConditionalFormat(2)->Rules[0])->Get_Formula1();
  };
  EXPECT_EQ(formula(), u"='S2'!$B$5");
  EXPECT_EQ(RangesOf(xls, 2), std::vector<TXlsCellRange>{TXlsCellRange(2, 2, 4, 2)});
  xls.Set_ActiveSheet(2);
  xls.DeleteRange(TXlsCellRange(1, 1, 1, 1), TVevInsertMode::InsertWholeRows);
  xls.Set_ActiveSheet(1);
  EXPECT_EQ(formula(), u"='S2'!$B$4");
  ExpectSameFormat(*xls.GetConditionalFormat(1), all);
}

} // namespace file_XlsFileCondFmtTest
