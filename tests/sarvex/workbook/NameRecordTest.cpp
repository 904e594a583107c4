// Defined names: NAME and NAMECMT bodies read and written, the name list's lookups by text and
// scope, its lazily kept positions, comments, add-in names and scopes that follow sheets.
#include <gtest/gtest.h>

#include "../core/ErrorOf.h"
#include "../records/WrittenRecord.h"
#include "sarvex/formula/XlsNamedRange.h"
#include "sarvex/workbook/NameRecord.h"
#include "sarvex/workbook/NameRecordList.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/records/SaveData.h"

using namespace sarvex;
using sarvex::test::Written;
using sarvex::test::XlsErrorOf;

namespace {

std::vector<uint8_t> Cat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The leading 0 is the flag byte for one-byte characters. Each char16_t is cut to its low byte, so
// this helper only suits texts up to 0xFF; the UTF-16 case below spells out its bytes by hand.
std::vector<uint8_t> Chars(std::u16string_view text) {
  std::vector<uint8_t> out{0};
  for (char16_t c : text) out.push_back(static_cast<uint8_t>(c));
  return out;
}

// A NAME body: options, shortcut, name, formula, sheet index and optional texts.
std::vector<uint8_t> NameBody(int options, uint8_t shortcut, std::u16string_view name, const std::vector<uint8_t>& formula,
                              int sheetIndex, std::vector<std::u16string> texts = {u"", u"", u"", u""}) {
  // The fixed part takes 14 bytes: options at 0-1, shortcut at 2, name length at 3, formula length
  // at 4-5, sheet index at 8-9 and the four text lengths at 10-13. Two-byte values go low byte
  // first. The tests below patch and read these offsets directly, so the layout must stay in step
  // with them.
  std::vector<uint8_t> body{static_cast<uint8_t>(options), static_cast<uint8_t>(options >> 8), shortcut,
                            static_cast<uint8_t>(name.size()), static_cast<uint8_t>(formula.size()),
                            static_cast<uint8_t>(formula.size() >> 8), 0, 0, static_cast<uint8_t>(sheetIndex),
                            static_cast<uint8_t>(sheetIndex >> 8)};
  for (const auto& t : texts) body.push_back(static_cast<uint8_t>(t.size()));
  body = Cat({body, Chars(name), formula});
  // An empty text leaves only its zero length in the fixed part. Writing Chars(u"") for it would
  // add a stray flag byte and shift the texts that follow.
  for (const auto& t : texts)
    if (!t.empty()) body = Cat({body, Chars(t)});
  return body;
}

// Takes the size from bytes 2-3 of the record header, so the result is the body of the first
// record only, even when a comment record was written after it.
std::vector<uint8_t> BodyOf(const std::vector<uint8_t>& written) {
  const size_t size = written[2] | (written[3] << 8);
  return std::vector<uint8_t>(written.begin() + 4, written.begin() + 4 + static_cast<std::ptrdiff_t>(size));
}

// Eleven bytes long, which is the formula length NameBody stores for it.
const std::vector<uint8_t> Area3d{0x3B, 0, 0, 0, 0, 9, 0, 0, 0, 1, 0};

} // namespace

TEST(NameRecord, NameBodiesReadAndWriteBackUnchanged) {
  const std::vector<std::vector<uint8_t>> bodies{
      NameBody(0, 0, u"Rate", Area3d, 0),
      NameBody(0x0020, 0, u"\x06", Area3d, 3),                                     // print area of sheet 3
      NameBody(0x0001, 'k', u"Hidden", {0x1C, 0x17}, 0),                           // shortcut key
      NameBody(0, 0, u"Texts", Area3d, 1, {u"menu", u"", u"help", u"status"}),     // optional texts
      NameBody(0, 0, u"Arr", {0x20, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0x2A}, 0),       // extra data after the tokens
  };
  for (const auto& body : bodies) {
    auto name = TNameRecord::CreateFromBiff8(0x0018, body);
    const std::vector<uint8_t> written = Written(*name);
    EXPECT_EQ(BodyOf(written), body);
    // The four extra bytes are the record header. The equality also shows that no second record
    // follows a name without a comment.
    EXPECT_EQ(written.size(), body.size() + 4);
  }
  auto print = TNameRecord::CreateFromBiff8(0x0018, bodies[1]);
  EXPECT_EQ(print->Get_Name(), u"\x06");
  EXPECT_TRUE(print->Get_IsBuiltIn());
  // The sheet index in the body is 1-based with 0 for the workbook, while the scope is 0-based
  // with -1 for the workbook: 3 is read as 2 here, and 0 as -1 for the bare name below.
  EXPECT_EQ(print->Get_ScopeSheet(), 2);
  EXPECT_TRUE(print->Get_HasFormulaData());
  auto texts = TNameRecord::CreateFromBiff8(0x0018, bodies[3]);
  EXPECT_EQ(texts->Get_CustomMenu(), u"menu");
  EXPECT_EQ(texts->Get_Description(), u"");
  EXPECT_EQ(texts->Get_HelpTopic(), u"help");
  EXPECT_EQ(texts->Get_StatusBar(), u"status");
  EXPECT_EQ(TNameRecord::CreateFromBiff8(0x0018, bodies[2])->Get_Shortcut(), u"k");

  // A body that ends right after the name has no formula.
  auto bare = TNameRecord::CreateFromBiff8(0x0018, NameBody(0, 0, u"Bare", {}, 0));
  EXPECT_FALSE(bare->Get_HasFormulaData());
  EXPECT_EQ(bare->Get_ScopeSheet(), -1);
}

// Each body breaks a different length, so that every read has to check its own bounds. The plain
// one has 14 + 5 + 11 = 30 bytes, which a name of 40 characters or a formula of 200 bytes would
// overrun.
TEST(NameRecord, CountsPastTheBodyAreRefused) {
  std::vector<uint8_t> longName = NameBody(0, 0, u"Rate", Area3d, 0);
  longName[3] = 40;
  std::vector<uint8_t> longFormula = NameBody(0, 0, u"Rate", Area3d, 0);
  longFormula[4] = 200;
  std::vector<uint8_t> longText = NameBody(0, 0, u"Rate", Area3d, 0, {u"m", u"", u"", u""});
  // Byte 10 is the length of the first optional text. The text has one character, so 90 runs past
  // the end although the name and formula before it still fit.
  longText[10] = 90;
  // Thirteen bytes are one short of the fixed part, so this body fails before any of its lengths
  // can be used.
  for (const auto& body : {longName, longFormula, longText, std::vector<uint8_t>(13)})
    EXPECT_THROW(TNameRecord::CreateFromBiff8(0x0018, body), ERangeError);
  // The two lengths after the first 12 bytes are 4 for the name, which is right, and 50 for the
  // comment, of which only the five characters of "short" are there.
  std::vector<uint8_t> comment = Cat({{0x94, 0x08, 0, 0}, std::vector<uint8_t>(8), {4, 0, 50, 0}, Chars(u"Rate"),
                                      Chars(u"short")});
  EXPECT_THROW(TNameCmtRecord{comment}, ERangeError);
}

TEST(NameRecord, FieldsAreWrittenByTheirRules) {
  // Shortcuts: one letter only.
  for (const auto& [shortcut, expected] : std::vector<std::pair<std::u16string, uint8_t>>{
           {u"k", 'k'}, {u"K", 'K'}, {u"kk", 0}, {u"5", 0}, {u"", 0}}) {
    // Byte 2 of the body is the shortcut. Two letters, a digit or an empty text are written as 0
    // rather than refused, and a letter keeps its case.
    auto name = TNameRecord::Create(0x0018, nullptr, 0, u"N", shortcut, -1, u"", u"", u"", u"", u"");
    EXPECT_EQ(BodyOf(Written(*name))[2], expected) << static_cast<int>(expected);
  }
  auto local = TNameRecord::Create(0x0018, nullptr, 0, u"N", u"", 2, u"", u"", u"", u"", u"");
  // Byte 8 is the low byte of the 1-based sheet index: scope 2 is written as 3, and scope -1 as 0.
  EXPECT_EQ(BodyOf(Written(*local))[8], 3);
  auto global = TNameRecord::CreateTempName(u"N", -1);
  EXPECT_EQ(BodyOf(Written(*global))[8], 0);
  // A name with characters above 0xFF is written as UTF-16.
  auto wide = TNameRecord::CreateTempName(u"\u0100b", -1);
  // The length byte counts characters, not bytes: 2 here, though the text takes four bytes. The
  // flag byte 1 announces two-byte characters, low byte first, so 0x0100 becomes 0, 1.
  EXPECT_EQ(BodyOf(Written(*wide)), Cat({{0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 'b', 0}}));
  // The length has a single byte, so 255 is the longest name it can hold. Creating the longer name
  // succeeds; the error comes when it is written.
  auto tooLong = TNameRecord::CreateTempName(std::u16string(256, u'a'), -1);
  EXPECT_EQ(sarvex::test::ErrorOf([&] { Written(*tooLong); }), u"The name cannot have more than 255 characters.");
}

TEST(NameRecord, CommentsAreWrittenAsNameCmtRecordsUpTo255Characters) {
  auto name = TNameRecord::CreateTempName(u"Rate", -1);
  name->Set_Comment(std::u16string(255, u'c'));
  const std::vector<uint8_t> written = Written(*name);
  const auto records = sarvex::test::Records(written);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].first, 0x0894);
  // The second record starts after the first one's 4-byte header and body; the further 4 below
  // skips its own header.
  const size_t cmt = 4 + static_cast<size_t>(records[0].second);
  const std::vector<uint8_t> body(written.begin() + static_cast<std::ptrdiff_t>(cmt) + 4, written.end());
  EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + 16),
            (std::vector<uint8_t>{0x94, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 255, 0}));
  // The body is read from its repeated record id onwards, the same form the hand-made comment
  // bodies in these tests have.
  TNameCmtRecord back(body);
  EXPECT_EQ(back.Name, u"Rate");
  EXPECT_EQ(back.Comment, std::u16string(255, u'c'));

  // The setter accepts the longer text without complaint. The limit is met only at saving, with
  // the same message as for a name that is too long.
  name->Set_Comment(std::u16string(300, u'c'));
  EXPECT_EQ(sarvex::test::ErrorOf([&] {
              sarvex::test::TRecordingStream s;
              TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
              name->SaveToStream(s, saveData, 0);
            }),
            u"The name cannot have more than 255 characters.");
}

// Both kinds count as add-in names, but only the one created with true carries a formula. Having a
// formula therefore cannot be used to tell add-in names from others.
TEST(NameRecord, AddinNamesAndNameChanges) {
  auto withError = TNameRecord::CreateAddin(u"F", true);
  EXPECT_EQ(withError->Get_OptionFlags(), 0x000B);
  EXPECT_TRUE(withError->Get_IsAddin());
  EXPECT_TRUE(withError->Get_HasFormulaData());
  auto without = TNameRecord::CreateAddin(u"F", false);
  EXPECT_EQ(without->Get_OptionFlags(), 0x000E);
  EXPECT_TRUE(without->Get_IsAddin());
  EXPECT_FALSE(without->Get_HasFormulaData());
  EXPECT_FALSE(TNameRecord::CreateTempName(u"F", -1)->Get_IsAddin());

  auto name = TNameRecord::CreateTempName(u"Total", -1);
  // A text that differs only in case leaves the stored one as it was; a really different text
  // replaces it.
  name->Set_Name(u"TOTAL");
  EXPECT_EQ(name->Get_Name(), u"Total");
  name->Set_Name(u"Sum");
  EXPECT_EQ(name->Get_Name(), u"Sum");

  // Only the formula is left out: the option flags stay 0x000B, whereas an add-in name created
  // without a formula has 0x000E.
  auto copy = withError->CopyWithoutFormulaData();
  EXPECT_FALSE(copy->Get_HasFormulaData());
  EXPECT_EQ(copy->Get_OptionFlags(), 0x000B);
  std::unique_ptr<TBaseRecord> full = withError->DoCopyTo(nullptr);
  EXPECT_EQ(Written(*full), Written(*withError));

  auto scoped = TNameRecord::CreateTempName(u"S", 3);
  // Four sheets inserted at 2 lie before scope 3, which becomes 3 + 4 = 7. The next insertion, at
  // 8, lies behind the scope and leaves it alone.
  scoped->ArrangeInsertSheets(2, 4);
  EXPECT_EQ(scoped->Get_ScopeSheet(), 7);
  scoped->ArrangeInsertSheets(8, 4);
  EXPECT_EQ(scoped->Get_ScopeSheet(), 7);
  // 7 + 65530 = 65537 no longer fits the two bytes a NAME body has for the sheet, so the move is
  // refused.
  EXPECT_EQ(XlsErrorOf([&] { scoped->ArrangeInsertSheets(0, 65530); }), XlsErr{51});
}

TEST(NameRecordList, NamesAreFoundByTextAndScopeWithoutRegardToCase) {
  TNameRecordList list;
  list.Add(TNameRecord::CreateTempName(u"Total", 0));
  list.Add(TNameRecord::CreateTempName(u"TOTAL", -1));
  list.Add(TNameRecord::CreateTempName(u"Rate", 1));
  EXPECT_EQ(list.GetNamePos(-1, u"total"), 1);
  EXPECT_EQ(list.GetNamePos(0, u"total"), 0);
  // GetNamePos takes the scope literally: sheet 1 has no such name, and the workbook's one is not
  // offered instead. Falling back is left to GetNamedRangeIndex.
  EXPECT_EQ(list.GetNamePos(1, u"total"), -1);
  EXPECT_TRUE(list.NameAlreadyExistsInLocal(1, u"RATE"));
  EXPECT_EQ(list.GetName(1, u"rate"), list.Get_Item(2));
  // 1-based sheets; the workbook name when the sheet has none of its own.
  EXPECT_EQ(list.GetNamedRangeIndex(u"total", 1, true), 0);
  EXPECT_EQ(list.GetNamedRangeIndex(u"total", 2, true), 1);
  EXPECT_EQ(list.GetNamedRangeIndex(u"total", 2, false), -1);
  EXPECT_EQ(list.GetNamedRangeIndex(u"rate", 1, true), -1);

  // Positions after removals in the middle are renumbered when a lookup needs them.
  list.Delete(0);
  EXPECT_FALSE(list.Cache().PositionsValid);
  EXPECT_EQ(list.GetNamePos(1, u"Rate"), 1);
  EXPECT_TRUE(list.Cache().PositionsValid);
  // An addition at the end moves no other name, so the positions stay valid and the new name gets
  // its own at once.
  list.Add(TNameRecord::CreateTempName(u"Zed", -1));
  EXPECT_TRUE(list.Cache().PositionsValid);
  EXPECT_EQ(list.Get_Item(2)->Position, 2);

  std::vector<int32_t> seen;
  list.Add(TNameRecord::CreateTempName(u"zed", 4));
  // Process meets the names of this text in all scopes, and returning false lets it go on to the
  // next. The test sorts what it saw so as not to depend on the order of the visits.
  list.Process(u"ZED", [&](int32_t p) {
    seen.push_back(p);
    return false;
  });
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 3}));

  std::unique_ptr<TNameRecord> again = TNameRecord::CreateTempName(u"RATE", 1);
  int32_t position = -1;
  // The pointer is taken by reference. When the name exists, the caller keeps its record and
  // position tells where the existing one is; the same text in another scope counts as new and is
  // added at the end.
  EXPECT_FALSE(list.AddNameIfNotExists(again, position));
  EXPECT_EQ(position, 1);
  EXPECT_NE(again, nullptr);
  std::unique_ptr<TNameRecord> fresh = TNameRecord::CreateTempName(u"RATE", 2);
  EXPECT_TRUE(list.AddNameIfNotExists(fresh, position));
  EXPECT_EQ(position, 4);
  // The list holds five names here, so valid positions are 0 to 4.
  EXPECT_EQ(XlsErrorOf([&] { list.Delete(9); }), XlsErr{31});
  EXPECT_EQ(XlsErrorOf([&] { list.ClearName(-1); }), XlsErr{31});
}

TEST(NameRecordList, CommentsGoToTheFirstNameOfTheirTextWithoutOne) {
  TNameRecordList list;
  // No name exists yet, so this comment has nowhere to go. It is not kept for later either: the
  // first Rate ends up with "first", not "x".
  list.AddComment(std::make_unique<TNameCmtRecord>(
      Cat({{0x94, 0x08, 0, 0}, std::vector<uint8_t>(8), {4, 0, 1, 0}, Chars(u"Rate"), Chars(u"x")})));
  list.Add(TNameRecord::CreateTempName(u"Rate", -1));
  list.Add(TNameRecord::CreateTempName(u"Rate", 1));
  const auto comment = [](std::u16string_view text) {
    return std::make_unique<TNameCmtRecord>(Cat({{0x94, 0x08, 0, 0}, std::vector<uint8_t>(8),
                                                 {4, 0, static_cast<uint8_t>(text.size()), 0}, Chars(u"RATE"),
                                                 Chars(text)}));
  };
  list.AddComment(comment(u"first"));
  list.AddComment(comment(u"second"));
  // Both names have a comment by now, so the third finds no place and changes neither of them.
  list.AddComment(comment(u"third"));
  EXPECT_EQ(list.Get_Item(0)->Get_Comment(), u"first");
  EXPECT_EQ(list.Get_Item(1)->Get_Comment(), u"second");
}

TEST(NameRecordList, AddinNamesAreSharedAndClearedNamesKeepTheirPlace) {
  TNameRecordList list;
  list.Add(TNameRecord::CreateTempName(u"myfunc", -1));
  // The ordinary name of the same text is not reused, so the add-in name gets a place of its own.
  // The second call finds that one whatever its case, and its other flag value makes no new entry.
  EXPECT_EQ(list.AddAddin(u"MyFunc", true), 1);
  EXPECT_EQ(list.AddAddin(u"MYFUNC", false), 1);
  EXPECT_EQ(list.Get_Count(), 2);
  // Clearing drops the formula but keeps the entry, because formulas refer to names by position
  // and removing it would shift the names behind it.
  list.ClearName(1);
  EXPECT_EQ(list.Get_Count(), 2);
  EXPECT_FALSE(list.Get_Item(1)->Get_HasFormulaData());
  EXPECT_EQ(list.Get_Item(1)->Get_Name(), u"MyFunc");
  EXPECT_TRUE(list.Get_Item(1)->Get_IsAddin());
}

TEST(NameRecordList, ScopesThatMoveKeepWorkbookNamesUnique) {
  TNameRecordList list;
  list.Add(TNameRecord::CreateTempName(u"Data", -1));
  list.Add(TNameRecord::CreateTempName(u"ref?0_Data", -1));
  list.Add(TNameRecord::CreateTempName(u"Data", 2));
  list.Add(TNameRecord::CreateTempName(u"Other", 3));
  // Moving the scope through the list keeps its lookups in step: scope 3 becomes 5, and the name
  // is found there at its old position.
  list.ArrangeInsertSheets(*list.Get_Item(3), 0, 2);
  EXPECT_EQ(list.GetNamePos(5, u"Other"), 3);
  // A sheet name that becomes a workbook name gets a text no workbook name has.
  TNameRecord& data = *list.Get_Item(2);
  // The scope is set on the record itself, so the cache has to be told afterwards. "Data" and
  // "ref?0_Data" are both taken in the workbook, which makes "ref?1_Data" the first free text.
  data.Set_ScopeSheet(-1);
  list.Cache().AdaptSheetChanged(&data);
  EXPECT_EQ(data.Get_Name(), u"ref?1_Data");
  EXPECT_EQ(list.GetNamePos(-1, u"REF?1_DATA"), 2);
  EXPECT_EQ(list.GetNamePos(-1, u"Data"), 0);
}

TEST(NameRecordList, NamedRangesAreAddedOrReplacedAndBuiltInNamesDropTheCountry) {
  TWorkbookGlobals globals;
  // The record is here only to be watched: it must survive the ordinary names and be gone after
  // the built-in one.
  globals.Country = std::make_unique<TCountryRecord>(0x008C, std::vector<uint8_t>{1, 0, 1, 0});
  TNameRecordList& list = *globals.Names;
  const auto range = [](std::u16string name, int32_t nameSheet) {
    TXlsNamedRange r;
    r.Name = std::move(name);
    r.NameSheetIndex = nameSheet;
    return r;
  };
  // Names without a formula text and without a workbook object are not parsed.
  TXlsNamedRange empty = range(u"Rate", 0);
  empty.RangeFormula = u" ";
  EXPECT_EQ(list.AddName(empty, nullptr, &globals), 0);
  // The same name in the same scope is replaced in place, so the position is 0 again and the count
  // stays 1.
  EXPECT_EQ(list.AddName(empty, nullptr, &globals), 0);
  EXPECT_EQ(list.Get_Count(), 1);
  TXlsNamedRange invalid = range(u"1bad", 0);
  invalid.RangeFormula = u" ";
  // A new name may not start with a digit. ReplaceName makes the same check even though position 0
  // exists.
  EXPECT_EQ(XlsErrorOf([&] { list.AddName(invalid, nullptr, &globals); }), XlsErr{55});
  EXPECT_EQ(XlsErrorOf([&] { list.ReplaceName(0, invalid, nullptr, &globals); }), XlsErr{55});
  EXPECT_EQ(XlsErrorOf([&] { list.ReplaceName(3, empty, nullptr, &globals); }), XlsErr{31});
  // An invalid text that already exists is replaced.
  list.Add(TNameRecord::CreateTempName(u"1bad", -1));
  EXPECT_EQ(list.AddName(invalid, nullptr, &globals), 1);
  EXPECT_NE(globals.Country, nullptr);
  TXlsNamedRange print = range(u"\x06", 1);
  print.RangeFormula = u" ";
  // NameSheetIndex is 1-based with 0 for the workbook, so 1 gives scope 0. The built-in text also
  // sets option 0x20 without the caller asking for it.
  EXPECT_EQ(list.AddName(print, nullptr, &globals), 2);
  EXPECT_EQ(list.Get_Item(2)->Get_OptionFlags() & 0x20, 0x20);
  EXPECT_EQ(list.Get_Item(2)->Get_ScopeSheet(), 0);
  EXPECT_EQ(globals.Country, nullptr);
}

TEST(NameRecordList, FormulaReadersReachNamesByPosition) {
  TNameRecordList list;
  list.Add(TNameRecord::CreateTempName(u"Rate", -1));
  list.Add(TNameRecord::CreateAddin(u"MyFunc", false));
  EXPECT_EQ(list.Get_NameCount(), 2);
  EXPECT_EQ(list.GetNameText(1), u"MyFunc");
  EXPECT_FALSE(list.GetNameIsAddin(0));
  EXPECT_TRUE(list.GetNameIsAddin(1));
  // Two names make 2 the first position past the end, which raises an error instead of giving an
  // empty text.
  EXPECT_EQ(XlsErrorOf([&] { list.GetNameText(2); }), XlsErr{31});
  EXPECT_FALSE(list.Get_RecoverInvalidFormulas());
  EXPECT_EQ(list.Get_RecoveryFileName(), u"");
}
