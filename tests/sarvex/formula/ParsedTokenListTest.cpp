/*
 * Exercises the stored form of a formula: a list of tokens in postfix order, with the builder and
 * the function cache that supply the tokens. A list is read backwards from its end or forwards
 * from its start through one cursor, and edits act at that cursor. Two kinds of token meet in
 * these lists: plain ones that belong to the list, and shared ones, the operator singletons and
 * the tokens of a TFunctionCache, which must outlive any list that holds them. For that reason the
 * tests declare the cache ahead of the lists and builders that use it. The remaining tests cover
 * reference arithmetic, where rows and columns are 0-based and relative parts are signed offsets.
 */
#include <gtest/gtest.h>

#include <memory>

#include "../core/ErrorOf.h"
#include "FormulaWorkbook.h"
#include "TokenText.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/FunctionCache.h"
#include "sarvex/formula/ParsedTokenListBuilder.h"
#include "sarvex/formula/XlsFunction.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

// Takes over the plain tokens passed with new, while shared ones may be mixed in and stay with
// their owner. A plain token must therefore not be put into two lists.
std::unique_ptr<TParsedTokenList> ListOf(std::initializer_list<TBaseParsedToken*> tokens) {
  return std::make_unique<TParsedTokenList>(TParsedTokenList::TTokenArray(tokens));
}

// The returned token belongs to the cache, so callers never delete it. Asking again with the same
// name, id and argument count gives the same pointer, which several tests rely on.
TBaseParsedToken* Func(TFunctionCache& cache, const char16_t* name, uint8_t id, uint8_t args) {
  return TParsedTokenListBuilder::GetParsedFormula(id, TXlsFunction::GetData(name), args, &cache);
}

} // namespace

// ---- The list

TEST(ParsedTokenList, AbsentAndSingleTokenWalks) {
  // A default-made list has no token array at all. The cursor is then at both ends at once, and
  // moving to the last position leaves it at 0.
  TParsedTokenList absent;
  EXPECT_EQ(absent.Count(), 0);
  EXPECT_TRUE(absent.IsEmpty());
  EXPECT_TRUE(absent.Bof());
  EXPECT_TRUE(absent.Eof());
  absent.ResetPositionToLast();
  EXPECT_EQ(absent.SavePosition(), 0);
  // A clone of an absent list stays absent instead of gaining an empty array, and the two still
  // count as having the same tokens.
  std::unique_ptr<TParsedTokenList> clone(absent.Clone(false, nullptr));
  EXPECT_FALSE(clone->HasArray());
  EXPECT_TRUE(absent.SameTokens(clone.get()));
  EXPECT_THROW(absent.GetToken(0), ERangeError);

  // The cursor lies between tokens: with one token it is 1 after the reset to the end and 0 after
  // LightPop has stepped back over it. A further pop at the start throws instead of leaving the
  // range.
  auto one = ListOf({new TIntDataToken(7)});
  one->ResetPositionToLast();
  EXPECT_FALSE(one->Bof());
  EXPECT_EQ(TokenText(one->LightPop()), "7");
  EXPECT_TRUE(one->Bof());
  EXPECT_THROW(one->LightPop(), ERangeError);
  one->ResetPositionToStart();
  EXPECT_FALSE(one->Eof());
  EXPECT_EQ(TokenText(one->ForwardPop()), "7");
  EXPECT_TRUE(one->Eof());
}

TEST(ParsedTokenList, FlushStepsOverOneSubExpression) {
  // 1, 2, +, paren, 3, *  : flushing from the end steps over "3", then over "(1+2)".
  auto list = ListOf({new TIntDataToken(1), new TIntDataToken(2), TAddToken::Instance(), TParenToken::Instance(),
                      new TIntDataToken(3), TMulToken::Instance()});
  // The cursor starts at 6 and popping "*" makes it 5. The first Flush passes the single operand
  // at index 4. The second passes the parenthesis at 3, the plus at 2 and then its two operands,
  // and so ends at 0.
  list->ResetPositionToLast();
  list->LightPop(); // "*"
  list->Flush();
  EXPECT_EQ(list->SavePosition(), 4);
  list->Flush();
  EXPECT_EQ(list->SavePosition(), 0);
  EXPECT_TRUE(list->Bof());
}

TEST(ParsedTokenList, RemoveTokenFixesJumps) {
  // Jump tokens hold positions within the list, so taking out index 2 must move those that point
  // behind it: the goto targets 5 and 6 become 4 and 5, and the memory token's end goes from 6 to
  // 5. Otherwise they would point one token too far.
  auto list = ListOf({new TIntDataToken(0), new TAttrGotoToken(5), new TIntDataToken(2), new TIntDataToken(3),
                      new TAttrGotoToken(6), new TAttrOptChooseToken({1, 3, 6}), new TSimpleMemToken(0x26, 6)});
  list->MoveTo(2);
  list->RemoveToken();
  EXPECT_EQ(list->Count(), 6);
  EXPECT_EQ(static_cast<TAttrGotoToken*>(list->GetToken(1))->Target, 4);
  EXPECT_EQ(static_cast<TAttrGotoToken*>(list->GetToken(3))->Target, 5);
  EXPECT_EQ(static_cast<TAttrOptChooseToken*>(list->GetToken(4))->Targets, (std::vector<int32_t>{0, 2, 5}));
  EXPECT_EQ(static_cast<TSimpleMemToken*>(list->GetToken(5))->NextPosition, 5);
  EXPECT_EQ(TokenText(list->GetToken(2)), "3");
  // At Count the removal is refused and nothing changes.
  list->MoveTo(list->Count());
  // The cursor may stand at Count, one past the last token, where there is nothing to remove. The
  // unchanged count shows that the refusal comes before any edit.
  EXPECT_EQ(ErrorOf([&] { list->RemoveToken(); }), u"Sarvex: Internal Error.");
  EXPECT_EQ(list->Count(), 6);
}

TEST(ParsedTokenList, CloneSharesSharedTokensAndCopiesTheOthers) {
  TFunctionCache cache, other;
  auto list = ListOf({new TRefToken(0x44, 0, 0, false, false), Func(cache, u"SUM", 0x42, 1), TUnionToken::Instance(),
                      new TAttrOptChooseToken({1, 2})});
  // Within one workbook the clone may keep pointers to the function and the union operator, since
  // neither belongs to the list. The reference is plain, so it needs an object of its own or both
  // lists would free it.
  std::unique_ptr<TParsedTokenList> copy(list->Clone(false, nullptr));
  EXPECT_NE(copy->GetToken(0), list->GetToken(0));
  EXPECT_EQ(copy->GetToken(1), list->GetToken(1));
  EXPECT_EQ(copy->GetToken(2), list->GetToken(2));
  EXPECT_TRUE(copy->SameTokens(list.get()));
  // A copy of the choose jumps is fixed on its own.
  copy->MoveTo(0);
  // Removal rewrites jump targets in place. If the clone shared the choose token, editing the copy
  // would also shift the jumps of the original list.
  copy->RemoveToken();
  EXPECT_EQ(static_cast<TAttrOptChooseToken*>(list->GetToken(3))->Targets, (std::vector<int32_t>{1, 2}));
  // Into another workbook: its function token comes from that workbook's cache.
  std::unique_ptr<TParsedTokenList> moved(list->Clone(true, &other));
  // A token of the first cache must not end up in the other workbook, whose lifetime is separate.
  // The lookup by function index, id and argument count proves that the clone registered its token
  // there and did not make a loose one.
  EXPECT_NE(moved->GetToken(1), list->GetToken(1));
  TBaseFunctionToken* found = nullptr;
  EXPECT_TRUE(other.TryGetValue(SumFunctionIndex, 0x42, 1, found));
  EXPECT_EQ(moved->GetToken(1), found);
  // Dropping the lists leaves the shared tokens usable.
  list.reset();
  copy.reset();
  EXPECT_EQ(TokenText(moved->GetToken(1)), "func42 SUM/1");
  EXPECT_EQ(TUnionToken::Instance()->GetId(), 0x10);
}

TEST(ParsedTokenList, ArrayFormulaConvertAndUnshare) {
  // The array-formula token marks a list as an array formula when it stands first. Behind another
  // token it does not.
  EXPECT_TRUE(ListOf({new TExp_Token(1, 2)})->IsArrayFormula());
  EXPECT_FALSE(ListOf({new TIntDataToken(1), new TExp_Token(1, 2)})->IsArrayFormula());

  // Relative parts are offsets from the cell given to UnShare, absolute parts are taken as they
  // are. From cell 10,10 the offsets -1,2 give 9,12, and in the area only the first column is
  // relative, so 1 becomes 11. The ids change from the relative form to the plain one within the
  // same class, 4C to 44 and 4D to 45.
  auto list = ListOf({new TRefNToken(0x4C, -1, 2, false, false, 2), new TAreaNToken(0x4D, 1, 1, true, false, 2, 2, true, true, 2)});
  list->MoveTo(0);
  list->UnShare(10, 10, 2);
  EXPECT_EQ(TokenText(list->GetToken(0)), "ref44 9,12");
  list->MoveTo(1);
  list->UnShare(10, 10, 2);
  EXPECT_EQ(TokenText(list->GetToken(1)), "area45 $1,11:$2,$2");
  // UnShare leaves the cursor on the token it replaced, so this call acts on the same index. The
  // area gives way to a single-cell error reference with id 2A, keeping neither its coordinates
  // nor its class.
  list->ConvertTokenToErrRef();
  EXPECT_EQ(TokenText(list->GetToken(1)), "ref2a 0,0");
  list->MoveTo(0);
  // UnShare expects a relative reference under the cursor. A constant there fails the cast with an
  // exception.
  EXPECT_THROW(ListOf({new TIntDataToken(1)})->UnShare(0, 0, 2), std::bad_cast);
}

TEST(ParsedTokenList, BaseIds) {
  // Ids from 0x20 up carry their class in bits 0x20 and 0x40, and the base id folds the three
  // classes into the range 0x20 to 0x3F. So 0x64, 0x44 and 0x24 all give 0x24, while ids below
  // 0x20 have no class and stay as they are.
  const std::pair<int32_t, int32_t> cases[] = {{0x64, 0x24}, {0x44, 0x24}, {0x24, 0x24}, {0x41, 0x21},
                                               {0x19, 0x19}, {0x7B, 0x3B}, {0x5D, 0x3D}, {0x01, 0x01}};
  for (auto [id, base] : cases) EXPECT_EQ(CalcBaseToken(id), base) << id;
  EXPECT_EQ(TRefToken(0x64, 0, 0, false, false).GetBaseId(), 0x24);
  // A structured reference has no stored id, which is reported as -1.
  EXPECT_EQ(TStructRefToken(nullptr, false, 0, u"", u"", u"T", -1).GetBaseId(), -1);
}

// ---- References

TEST(ReferenceTokens, ErrorFormAndSameness) {
  // The error form keeps the class bits and the coordinates: 44 becomes 4A, and the row is still
  // 1. A second call must change nothing, because the same reference can be hit by more than one
  // deletion.
  TRefToken ref(0x44, 1, 2, false, false);
  ref.CreateInvalidRef();
  EXPECT_EQ(ref.Id, 0x4A);
  ref.CreateInvalidRef();
  EXPECT_EQ(ref.Id, 0x4A);
  EXPECT_EQ(ref.Row, 1);
  TArea3dToken area(0x7B, 3, 0, 0, true, true, 1, 1, true, true);
  area.CreateInvalidRef();
  EXPECT_EQ(area.Id, 0x7D);
  // The relative form 2C ends at the same error id 2A as a plain reference of its class, although
  // the step is downwards here.
  TRefNToken n(0x2C, 0, 0, false, false, 2);
  n.CreateInvalidRef();
  n.CreateInvalidRef();
  EXPECT_EQ(n.Id, 0x2A);
  TRef3dNToken n3(0x3A, 0, 0, 0, false, false, 2);
  n3.CreateInvalidRef();
  EXPECT_EQ(n3.Id, 0x3C);

  // Sameness covers the absolute flags as well as the position, so $ marks alone make two
  // references differ.
  TRefToken a(0x44, 1, 2, false, false), b(0x44, 1, 2, true, false), c(0x44, 1, 2, false, false);
  EXPECT_FALSE(a.Same(&b));
  EXPECT_TRUE(a.Same(&c));
  TRef3dToken a3(0x5A, 1, 1, 2, false, false);
  EXPECT_FALSE(a.Same(&a3)); // another class
}

TEST(ReferenceTokens, IncRowCol) {
  // With the check on, a delta of -3 from 10 means that 10 to 12 are gone: 11 turns into an error
  // and 13 becomes 10. The value 9 still moves to 6, so the caller must decide beforehand whether
  // a position is affected. With the check off, only leaving 0 to 1048575 is an error, as for 2 -
  // 3 or 1048574 + 2. An error keeps the old value.
  const struct {
    int32_t Value, DeletedFrom, Delta;
    bool CheckDeleted;
    int32_t Expected;
    bool Err;
  } cases[] = {
      {11, 10, -3, true, 11, true}, {13, 10, -3, true, 10, false}, {9, 10, -3, true, 6, false},
      {2, -1, -3, false, 2, true},  {5, -1, 3, false, 8, false},   {1048574, -1, 2, false, 1048574, true},
  };
  for (const auto& c : cases) {
    TRefToken t(0x24, c.Value, 0, false, false);
    t.IncRowCol(t.Row, c.DeletedFrom, c.Delta, 1048575, c.CheckDeleted);
    EXPECT_EQ(t.Row, c.Expected) << c.Value;
    EXPECT_EQ(t.IsErr(), c.Err) << c.Value;
  }
}

TEST(ReferenceTokens, DeleteRowsUnderAnArea) {
  const TXlsCellRange deleted(5, 0, 7, 10); // rows 5 .. 7
  // An end inside the deleted band is pulled to its edge and an end below it moves up by 3, so 6
  // to 12 becomes 5 to 9. An area wholly inside becomes an error and keeps its rows. An end on the
  // last row, 1048575, stays there, so a reference down to the sheet's end still reaches it.
  const struct {
    int32_t Row1, Row2;
    std::string Expected;
  } cases[] = {
      {3, 10, "area25 3,0:7,1"},
      {6, 12, "area25 5,0:9,1"},
      {5, 7, "area2b 5,0:7,1"},
      {2, 4, "area25 2,0:4,1"},
      {8, 1048575, "area25 5,0:1048575,1"},
  };
  for (const auto& c : cases) {
    TAreaToken a(0x25, c.Row1, 0, false, false, c.Row2, 1, false, false);
    a.DeleteRowsArea(0, -1, deleted);
    EXPECT_EQ(TokenText(&a), c.Expected) << c.Row1;
  }
}

TEST(ReferenceTokens, Wrapping) {
  // The last argument selects the grid size: 2 gives 1048576 rows, 1 gives 256 columns and 0 gives
  // 16384 rows. Plain wrapping yields a position on the grid. Signed wrapping yields the shorter
  // offset, so 600000 becomes 600000 - 1048576 = -448576, and an absolute row is left alone.
  EXPECT_EQ(TBaseRefToken::WrapRow(-1, 2), 1048575);
  EXPECT_EQ(TBaseRefToken::WrapRow(1048576, 2), 0);
  EXPECT_EQ(TBaseRefToken::WrapColumn(-1, 1), 255);
  EXPECT_EQ(TBaseRefToken::WrapRowSigned(600000, false, 2), -448576);
  EXPECT_EQ(TBaseRefToken::WrapRowSigned(600000, true, 2), 600000);
  EXPECT_EQ(TBaseRefToken::WrapColumnSigned(200, false, 1), -56);
  EXPECT_EQ(TBaseRefToken::WrapRowSigned(-8193, false, 0), 8191);
  // The lowest int cannot be negated without overflow, so wrapping must get by without that. It is
  // a multiple of 65536 and therefore gives 0.
  EXPECT_EQ(TBaseRefToken::WrapSigned(-2147483647 - 1, 65535), 0);
  // This type counts from 1, so a row of 0 means no cell.
  EXPECT_TRUE(TOneCellRef::Create(0, 3).IsEmpty());
  EXPECT_TRUE(TOneCellRef::Create(2, 3).IsCell(2, 3));
  EXPECT_FALSE(TOneCellRef::Create(2, 3).IsCell(3, 2));
}

TEST(ReferenceTokens, RelativeResolution) {
  // The offset is resolved against the row passed in: row 0 minus 1 wraps to the last row,
  // 1048575, and row 5 gives 4.
  TRefNToken up(0x2C, -1, 0, false, false, 2);
  EXPECT_EQ(up.GetRow1(0), 1048575);
  EXPECT_EQ(up.GetRow1(5), 4);
  TRefNToken absolute(0x2C, 7, 3, true, true, 2);
  EXPECT_EQ(absolute.GetRow1(100), 7);
  TAreaNToken area(0x4D, 0, 0, false, false, 1, 1, false, false, 2);
  // -524288 is the lowest signed offset on a grid of 1048576 rows and must be kept, not wrapped to
  // the other side.
  area.ArrangeRelativeRef(-524288, 1, 2);
  EXPECT_EQ(area.Row1, -524288);
  EXPECT_EQ(area.Col1, 1);
  std::unique_ptr<TBaseParsedToken> clone(area.Clone());
  EXPECT_TRUE(clone->Same(&area));
  EXPECT_NE(dynamic_cast<TAreaNToken*>(clone.get()), nullptr);
  // A relative reference into a sheet is placed for its cell like one of the same sheet, and keeps
  // its sheet and id.
  TRef3dNToken r3(0x5A, 4, -1, -2, false, false, 2);
  // The offsets -1,-2 seen from cell 5,5 give 4,3. The result is a new object that the caller
  // owns, and its type must no longer be the relative one, or the offsets would be applied again.
  std::unique_ptr<TBaseRefToken> placed(r3.UnShare(5, 5, 1));
  EXPECT_EQ(dynamic_cast<TRef3dNToken*>(placed.get()), nullptr);
  const auto* plain = dynamic_cast<TRef3dToken*>(placed.get());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Id, 0x5A);
  EXPECT_EQ(plain->Get_ExternSheet(), 4);
  EXPECT_EQ(plain->GetRow1(0), 4);
  EXPECT_EQ(plain->GetCol1(0), 3);
  // A plain reference has no offsets to place, so UnShare throws on it and the delete is never
  // reached.
  EXPECT_EQ(ErrorOf([&] { delete TRefToken(0x24, 0, 0, false, false).UnShare(0, 0, 2); }), u"Sarvex: Internal Error.");
}

// ---- Constants and names

TEST(DataTokens, ValuesAndSameness) {
  const std::u16string s255(255, u'x'), s256(256, u'x');
  // The limit of 255 characters applies only when the second argument asks for it. The third
  // argument is the formula text quoted in the message.
  EXPECT_NO_THROW(TStrDataToken(s255, true, u"=f"));
  EXPECT_EQ(ErrorOf([&] { TStrDataToken(s256, true, u"=f"); }),
            u"String constant \"" + s256 + u" in formula \"=f\" is too long. (max 255 chars)");
  EXPECT_NO_THROW(TStrDataToken(s256, false, u"=f"));
  TStrDataToken a(u"1", false, u""), b(u"1", false, u"");
  TNumDataToken one(1);
  EXPECT_TRUE(a.Same(&b));
  // The kind of constant counts too: the text "1" is not the number 1.
  EXPECT_FALSE(a.Same(&one));
  TIntDataToken i(5);
  std::unique_ptr<TBaseParsedToken> ic(i.Clone());
  EXPECT_TRUE(ic->Same(&i));
  TErrDataToken e(TVevFormulaErrorValue::ErrNA);
  EXPECT_EQ(e.GetData(), TVevFormulaErrorValue::ErrNA);
  TBoolDataToken t(true), f(false);
  EXPECT_FALSE(t.Same(&f));

  TNameXToken name(0x39, 4, 2);
  // A token that no cache shares changes its id in place and returns itself, so it needs no cache
  // here.
  EXPECT_EQ(name.SetId(0x59, nullptr), &name);
  EXPECT_EQ(name.Id, 0x59);
  EXPECT_EQ(name.NameIndex, 2);
  EXPECT_EQ(name.Get_ExternSheet(), 4);
  TNameXToken other(0x59, 5, 2);
  EXPECT_FALSE(name.Same(&other));
  TUnsupportedToken u(2, 0x18);
  std::unique_ptr<TBaseParsedToken> uc(u.Clone());
  EXPECT_NE(uc.get(), &u);
  EXPECT_TRUE(uc->Same(&u));
}

// ---- Shared tokens and the builder

TEST(TokenBuilder, OperatorsAreSharedAndUnknownIdsUnsupported) {
  const std::pair<uint8_t, const char*> ops[] = {{0x03, "+"},  {0x04, "-"},  {0x05, "*"},  {0x06, "/"},  {0x07, "^"},
                                                 {0x08, "&"},  {0x09, "<"},  {0x0A, "<="}, {0x0B, "="},  {0x0C, ">="},
                                                 {0x0D, ">"},  {0x0E, "<>"}, {0x12, "u+"}, {0x13, "u-"}, {0x14, "%"}};
  for (auto [id, text] : ops) {
    TBaseParsedToken* t = TParsedTokenListBuilder::GetParsedOp(id);
    // Operators carry no state of their own, so one object per id serves all lists, and IsStatic
    // tells a list not to free it.
    EXPECT_EQ(t, TParsedTokenListBuilder::GetParsedOp(id));
    EXPECT_TRUE(t->IsStatic());
    EXPECT_EQ(t->GetBaseId(), id);
    EXPECT_EQ(TokenText(t), text);
  }
  // Ids that GetParsedOp does not know, the reference operators 0F to 11 among them, give a new
  // token that the caller must free. The id is cast to int for the expected text because a uint8_t
  // would be printed as a character.
  for (uint8_t id : {0x0F, 0x10, 0x11, 0x01, 0x15}) {
    std::unique_ptr<TBaseParsedToken> t(TParsedTokenListBuilder::GetParsedOp(id));
    EXPECT_EQ(TokenText(t.get()), "unsup" + (std::ostringstream() << std::hex << int(id)).str());
    EXPECT_EQ(t->ArgCount, 2);
  }
}

TEST(TokenBuilder, ListsAndOwnership) {
  TFunctionCache cache;
  TParsedTokenListBuilder builder;
  std::unique_ptr<TParsedTokenList> empty(builder.ToParsedTokenList());
  EXPECT_TRUE(empty->IsEmpty());
  builder.Add(new TRefToken(0x44, 0, 0, false, false));
  builder.Add(Func(cache, u"ABS", 0x41, 1));
  builder.Add(TParenToken::Instance());
  EXPECT_EQ(builder.Get_Count(), 3);
  EXPECT_THROW(builder.Get_Item(3), EArgumentOutOfRangeException);
  EXPECT_THROW(builder.RemoveAt(-1), EArgumentOutOfRangeException);
  builder.RemoveAt(2);
  // This call hands the tokens over and empties the builder, so clearing or refilling the builder
  // afterwards cannot touch the list.
  std::unique_ptr<TParsedTokenList> list(builder.ToParsedTokenList());
  EXPECT_EQ(builder.Get_Count(), 0);
  EXPECT_EQ(ListText(*list), "ref44 0,0 | func41 ABS/1");
  builder.Add(TAddToken::Instance());
  builder.Add(Func(cache, u"ABS", 0x41, 1));
  builder.Clear(); // frees neither the operator nor the cached function
  EXPECT_EQ(TParsedTokenListBuilder::GetParsedOp(0x03), TAddToken::Instance());
  EXPECT_EQ(ListText(*list), "ref44 0,0 | func41 ABS/1");

  // A list over tokens the builder keeps.
  builder.Add(new TIntDataToken(3));
  // Here list and builder hold the same pointers. The view must let go of them before it is
  // deleted, or the 3 would be freed twice.
  TParsedTokenList* view = builder.ToParsedTokenListNoClear();
  view->ResetPositionToLast();
  EXPECT_EQ(TokenText(view->LightPop()), "3");
  view->ClearAndNotDestroy();
  delete view;
  EXPECT_EQ(TokenText(builder.Get_Item(0)), "3");
}

TEST(TokenBuilder, FunctionTokensAreSharedPerCallShape) {
  TFunctionCache cache, other;
  TBaseParsedToken* sum1 = Func(cache, u"SUM", 0x42, 1);
  EXPECT_EQ(Func(cache, u"SUM", 0x42, 1), sum1);
  EXPECT_NE(Func(cache, u"SUM", 0x42, 2), sum1);
  EXPECT_NE(Func(cache, u"SUM", 0x22, 1), sum1);
  // Three shapes were asked for: class 42 with one and with two arguments, and class 22 with one.
  // The repeated request added nothing.
  EXPECT_EQ(cache.FunctionCount(), 3);
  // Changing the class gives another shared token and leaves the first alone.
  TBaseParsedToken* abs41 = Func(cache, u"ABS", 0x41, 1);
  // Other formulas may hold the same pointer, so a class change cannot be made in place. Callers
  // have to store the returned token, which is the old one when the id stays the same.
  TBaseParsedToken* abs21 = abs41->SetId(0x21, &cache);
  EXPECT_NE(abs21, abs41);
  EXPECT_EQ(abs41->GetId(), 0x41);
  EXPECT_EQ(abs21->GetId(), 0x21);
  EXPECT_EQ(abs41->SetId(0x21, &cache), abs21);
  EXPECT_EQ(abs41->SetId(0x41, &cache), abs41);
  // Copies into another workbook come from its cache, once.
  TBaseParsedToken* copied = sum1->FullClone(&other);
  EXPECT_NE(copied, sum1);
  EXPECT_EQ(sum1->FullClone(&other), copied);
  EXPECT_TRUE(copied->Same(sum1));
  // A second token under one key is refused; indexes beyond the table still give tokens.
  EXPECT_THROW(TUnsupportedFunction(1, 0x42, TFunctionParams::Create(TXlsFunction::GetData(u"SUM"), &cache)),
               std::invalid_argument);
  bool found = false;
  // Index 611 may have no entry in the table, so the placeholder for unknown functions takes its
  // place and the builder still returns a token.
  const TCellFunctionData* data = TXlsFunction::GetData(611, found);
  if (!data) data = &TXlsFunction::GetUnknownFunction(611);
  EXPECT_NE(dynamic_cast<TUnsupportedFunction*>(TParsedTokenListBuilder::GetParsedFormula(0x42, data, 1, &cache)),
            nullptr);
  EXPECT_EQ(TAttrSumToken::Instance()->GetId(), 0x19);
  EXPECT_EQ(TAttrSumToken::Instance()->SetId(0x41, &cache), TAttrSumToken::Instance());
}

TEST(TokenBuilder, WhiteSpaceAndArrayConstants) {
  TFunctionCache cache;
  // A key out of range is refused before any token is made too.
  EXPECT_THROW(cache.GetAttrSpaceToken(0, -1, true), ERangeError);
  TAttrSpaceToken* a = cache.GetAttrSpaceToken(0, 3, false);
  EXPECT_EQ(cache.GetAttrSpaceToken(0, 3, false), a);
  EXPECT_NE(cache.GetAttrSpaceToken(0, 3, true), a);
  // The kind of white space must be a known one, and the count must fit in one byte, so 255 is the
  // most a single token can hold.
  EXPECT_THROW(cache.GetAttrSpaceToken(7, 0, false), ERangeError);
  EXPECT_THROW(cache.GetAttrSpaceToken(0, 256, false), ERangeError);

  auto row = [](std::initializer_list<TSingleFormulaValue> values) { return TSingleFormulaValueArray(values); };
  auto* a12 = new TArrayDataToken(0x60, std::make_shared<std::vector<TSingleFormulaValueArray>>(
                                            std::vector<TSingleFormulaValueArray>{row({1, 2})}));
  auto* b12 = new TArrayDataToken(0x40, std::make_shared<std::vector<TSingleFormulaValueArray>>(
                                            std::vector<TSingleFormulaValueArray>{row({1, 2})}));
  auto* col12 = new TArrayDataToken(0x60, std::make_shared<std::vector<TSingleFormulaValueArray>>(
                                              std::vector<TSingleFormulaValueArray>{row({1}), row({2})}));
  cache.AddArrayToken(a12);
  cache.AddArrayToken(b12);
  cache.AddArrayToken(col12);
  EXPECT_THROW(cache.AddArrayToken(a12), std::invalid_argument);
  // Sameness looks at the values and their shape, not at the id: the rows {1,2} match across
  // classes 60 and 40, while the column {1;2} does not match the row.
  EXPECT_TRUE(a12->Same(b12));
  EXPECT_FALSE(a12->Same(col12));
  // The class change adds a fourth token to the cache even though b12 already holds the same
  // values under 0x40. Array constants are thus not merged by content.
  TBaseParsedToken* changed = a12->SetId(0x40, &cache);
  EXPECT_NE(changed, a12);
  EXPECT_EQ(cache.ArrayTokenCount(), 4);
  // A list holding cached tokens leaves them to the cache.
  ListOf({a, a12, changed}).reset();
  EXPECT_EQ(a->Count, 3);
}

TEST(ReferenceTokens, ParseExternSheet) {
  TFormulaWorkbook wb;
  wb.ExternSheets = {{u"", 0, 1}, {u"Other.xlsx", 2, 2}};
  std::u16string file = u"x";
  int32_t s1 = 0, s2 = 0;
  // A return of 0xFF means no error, and any other value is a cell error code. Entry 0 is in this
  // workbook, so the file name is cleared and the 0-based sheets 0 and 1 come back as 1 and 2.
  EXPECT_EQ(TArea3dToken(0x3B, 0, 0, 0, true, true, 1, 1, true, true).ParseExternSheet(&wb, file, s1, s2), 0xFF);
  EXPECT_EQ(file, u"");
  EXPECT_EQ(s1, 1);
  EXPECT_EQ(s2, 2);
  // A book that is not open gives the #N/A code 2A and is reported as unsupported. Once it is in
  // OpenBooks, the same entry succeeds and returns the file name.
  EXPECT_EQ(TBaseParsedToken::ParseExternSheet(&wb, 1, file, s1, s2), 0x2A);
  EXPECT_EQ(file, u"");
  EXPECT_EQ(wb.Unsupported, (std::vector<std::string>{"4:Other.xlsx"}));
  wb.OpenBooks.insert(u"Other.xlsx");
  EXPECT_EQ(TBaseParsedToken::ParseExternSheet(&wb, 1, file, s1, s2), 0xFF);
  EXPECT_EQ(file, u"Other.xlsx");
  EXPECT_EQ(s1, 3);
}

// ---- The checked cast to the array-formula token

TEST(ParsedTokenList, CheckedCastFindsOnlyArrayFormulaTokens) {
  const std::unique_ptr<TBaseParsedToken> exp(new TExp_Token(3, 4));
  const std::unique_ptr<TBaseParsedToken> space(new TAttrSpaceToken(0, 1, false));
  const TBaseParsedToken* none = nullptr;

  // The cast returns the same object or null and does not throw, and null input gives null. The
  // assertion comes first because the next lines read through the pointer.
  const TExp_Token* found = TryCast<TExp_Token>::Convert(exp.get());
  ASSERT_EQ(found, exp.get());
  EXPECT_EQ(found->Row, 3);
  EXPECT_EQ(found->Col, 4);
  EXPECT_EQ(TryCast<TExp_Token>::Convert(space.get()), nullptr);
  EXPECT_EQ(TryCast<TExp_Token>::Convert(none), nullptr);
}
