// BIFF8 formula bytes to tokens and back: the decoding of each kind of token, jumps and memory
// extents as token indexes, array constants and memory rectangles in the extra data, future
// functions through their "_xlfn." names, the tokens each kind of formula may hold, and bad
// input, which ends in the library's errors without reading outside the bytes given.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FormulaWorkbook.h"
#include "TokenText.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/AttrToken.h"
#include "sarvex/formula/BaseFunctionToken.h"
#include "sarvex/formula/DataToken.h"
#include "sarvex/formula/FormulaConvertBiff8ToInternal.h"
#include "sarvex/formula/FormulaConvertInternalToBiff8.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"
#include "sarvex/formula/IReferences.h"
#include "sarvex/formula/NameToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/formula/RefNToken.h"
#include "sarvex/formula/StaticToken.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::istringstream in(text);
  for (std::string b; in >> b;) out.push_back(static_cast<uint8_t>(std::stoi(b, nullptr, 16)));
  return out;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char buf[4];
  for (uint8_t b : bytes) {
    snprintf(buf, sizeof buf, out.empty() ? "%02x" : " %02x", b);
    out += buf;
  }
  return out;
}

std::unique_ptr<TParsedTokenList> Read(TFormulaWorkbook& wb, const std::vector<uint8_t>& bytes, int32_t cce,
                                       bool relative = false, const IReferences* local = nullptr) {
  auto c = TFormulaConvertBiff8ToInternal::Create();
  c.ConvertLocal3dRefsToRefs(local);
  return c.ParseRPN(&wb, 4, 2, bytes, 0, cce, relative, &wb.Cache);
}

std::unique_ptr<TParsedTokenList> Read(TFormulaWorkbook& wb, const std::vector<uint8_t>& bytes) {
  return Read(wb, bytes, static_cast<int32_t>(bytes.size()));
}

std::string Write(TFormulaWorkbook& wb, TParsedTokenList& tokens, TFormulaType kind = TFormulaType::Normal,
                  int32_t* rpnLength = nullptr) {
  int32_t cce = 0;
  const auto bytes = TFormulaConvertInternalToBiff8::GetTokenData(&wb, tokens, kind, cce);
  if (rpnLength) *rpnLength = cce;
  return ToHex(bytes);
}

std::unique_ptr<TParsedTokenList> Parse(TFormulaWorkbook& wb, std::u16string_view text) {
  TFormulaConvertTextToInternal c(&wb, 1, false, u"=" + std::u16string(text), true);
  c.Parse();
  return std::unique_ptr<TParsedTokenList>(c.GetTokens().release());
}

template <class T> const T& At(const TParsedTokenList& list, int32_t i) {
  const auto* t = dynamic_cast<const T*>(list.GetToken(i));
  EXPECT_NE(t, nullptr) << "token " << i;
  return *t;
}

XlsErr AdapterError(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESarvexXlsAdapterException& e) {
    return e.ErrorCode();
  }
  ADD_FAILURE() << "no adapter error";
  return XlsErr::ErrInternal;
}

} // namespace

TEST(FormulaBiff8Read, ClassBitsSelectTheBaseButStayInTheId) {
  TFormulaWorkbook wb;
  // 0x44 and 0x64 read like tRef; 0x83 reads as tAdd.
  auto list = Read(wb, Hex("44 01 00 02 c0 64 03 00 04 00 83"));
  ASSERT_EQ(list->Count(), 3);
  const auto& a = At<TRefToken>(*list, 0);
  EXPECT_EQ(a.GetId(), 0x44);
  EXPECT_EQ(a.Row, 1);
  EXPECT_EQ(a.Col, 2);
  EXPECT_FALSE(a.RowAbs);
  EXPECT_FALSE(a.ColAbs);
  const auto& b = At<TRefToken>(*list, 1);
  EXPECT_EQ(b.GetId(), 0x64);
  EXPECT_TRUE(b.RowAbs && b.ColAbs);
  EXPECT_EQ(list->GetToken(2)->GetId(), 0x03);
  EXPECT_EQ(Write(wb, *list), "44 01 00 02 c0 64 03 00 04 00 03");
}

TEST(FormulaBiff8Read, ConstantsAndTheirQuirks) {
  TFormulaWorkbook wb;
  // tBool 2 is FALSE; an error byte stays as it is; tInt is unsigned; tStr compressed and wide.
  auto list = Read(wb, Hex("1d 02 1d 01 1c 07 1e ff ff 1f 00 00 00 00 00 00 f8 3f 17 02 00 61 62 17 01 01 a9 03 16"));
  ASSERT_EQ(list->Count(), 8);
  EXPECT_FALSE(At<TBoolDataToken>(*list, 0).GetData());
  EXPECT_TRUE(At<TBoolDataToken>(*list, 1).GetData());
  EXPECT_EQ(At<TErrDataToken>(*list, 2).GetData(), TVevFormulaErrorValue::ErrDiv0);
  EXPECT_EQ(At<TIntDataToken>(*list, 3).GetData(), 65535.0);
  EXPECT_EQ(At<TNumDataToken>(*list, 4).GetData(), 1.5);
  EXPECT_EQ(At<TStrDataToken>(*list, 5).GetData(), u"ab");
  EXPECT_EQ(At<TStrDataToken>(*list, 6).GetData(), u"\u03a9");
  EXPECT_EQ(list->GetToken(7), TMissingArgDataToken::Instance());
  EXPECT_EQ(Write(wb, *list), "1d 00 1d 01 1c 07 1e ff ff 1f 00 00 00 00 00 00 f8 3f 17 02 00 61 62 17 01 01 a9 03 16");
}

TEST(FormulaBiff8Read, LastRowAndColumnFollowTheGrid) {
  TFormulaWorkbook wb;
  const auto bytes = Hex("24 ff ff ff 00");
  {
    auto list = Read(wb, bytes);
    EXPECT_EQ(At<TRefToken>(*list, 0).Row, 1048575);
    EXPECT_EQ(At<TRefToken>(*list, 0).Col, 16383);
    EXPECT_EQ(Write(wb, *list), "24 ff ff ff 00");
  }
  const TVevConsts::TLimitsScope biff8Limits(1);
  auto list = Read(wb, bytes);
  EXPECT_EQ(At<TRefToken>(*list, 0).Row, 65535);
  EXPECT_EQ(At<TRefToken>(*list, 0).Col, 255);
}

TEST(FormulaBiff8Read, RelativeTokensHoldSignedOffsets) {
  TFormulaWorkbook wb;
  // tRefN row 0xFFFF with the row-relative bit is -1; column byte 0xFE relative is -2. tAreaN
  // with absolute coordinates keeps positions; in relative mode tRef3d becomes relative too.
  const auto bytes = Hex("2c ff ff fe c0 2d 01 00 02 00 03 00 04 00 3a 00 00 fe ff 01 80");
  auto list = Read(wb, bytes, static_cast<int32_t>(bytes.size()), true);
  ASSERT_EQ(list->Count(), 3);
  const auto& n = At<TRefNToken>(*list, 0);
  EXPECT_EQ(n.Row, -1);
  EXPECT_EQ(n.Col, -2);
  const auto& area = At<TAreaNToken>(*list, 1);
  EXPECT_EQ(area.Row1, 1);
  EXPECT_EQ(area.Row2, 2);
  EXPECT_EQ(area.Col1, 3);
  EXPECT_EQ(area.Col2, 4);
  const auto& r3 = At<TRef3dNToken>(*list, 2);
  EXPECT_EQ(r3.Row, -2);
  EXPECT_EQ(r3.Col, 1);
  EXPECT_TRUE(r3.ColAbs);
  EXPECT_EQ(Write(wb, *list), ToHex(bytes));
}

TEST(FormulaBiff8Read, LocalThreeDReferencesBecomePlainOnes) {
  struct TLocal : IReferences {
    bool IsLocalSheet(int32_t externSheet) const override { return externSheet == 1; }
  } local;
  TFormulaWorkbook wb;
  auto list = Read(wb, Hex("5a 01 00 02 00 03 c0 3b 00 00 01 00 02 00 03 00 04 00 7d 01 00 01 00 02 00 03 00 04 00"),
                   29, false, &local);
  ASSERT_EQ(list->Count(), 3);
  const auto& r = At<TRefToken>(*list, 0);
  EXPECT_EQ(typeid(r), typeid(TRefToken));
  EXPECT_EQ(r.GetId(), 0x44);
  EXPECT_EQ(typeid(*list->GetToken(1)), typeid(TArea3dToken));
  EXPECT_EQ(typeid(*list->GetToken(2)), typeid(TAreaToken));
  EXPECT_EQ(list->GetToken(2)->GetId(), 0x6B);
}

// =IF(A1,1,2): tRef, tAttrIf, tInt, tAttrGoto, tInt, tAttrGoto, tFuncVar IF/3 (as Excel writes it).
TEST(FormulaBiff8Read, JumpsBecomeTokenIndexesAndGoBackToBytes) {
  TFormulaWorkbook wb;
  const std::string bytes = "24 00 00 00 c0 19 02 07 00 1e 01 00 19 08 0a 00 1e 02 00 19 08 03 00 42 03 01 00";
  auto list = Read(wb, Hex(bytes));
  ASSERT_EQ(list->Count(), 7);
  EXPECT_EQ(At<TAttrOptIfToken>(*list, 1).Target, 4);
  EXPECT_EQ(typeid(*list->GetToken(3)), typeid(TAttrGotoToken));
  EXPECT_EQ(At<TAttrGotoToken>(*list, 3).Target, 7); // the end of the formula
  EXPECT_EQ(At<TAttrGotoToken>(*list, 5).Target, 7);
  EXPECT_EQ(Write(wb, *list), bytes);
}

TEST(FormulaBiff8Read, ChooseTargetsAndMemoryExtents) {
  TFormulaWorkbook wb;
  // CHOOSE(1,2,3) with its jump table, inside a tMemFunc that covers the whole call.
  const std::string bytes =
      "29 1f 00 1e 01 00 19 04 02 00 06 00 0d 00 14 00 1e 02 00 19 08 0a 00 1e 03 00 19 08 03 00 42 03 64 00";
  auto list = Read(wb, Hex(bytes));
  ASSERT_EQ(list->Count(), 8);
  EXPECT_EQ(At<TMemFuncToken>(*list, 0).NextPosition, 8);
  EXPECT_EQ(At<TAttrOptChooseToken>(*list, 2).Targets, (std::vector<int32_t>{3, 5, 7}));
  EXPECT_EQ(Write(wb, *list), bytes);
}

TEST(FormulaBiff8Read, ExtraDataIsTakenInTokenOrder) {
  TFormulaWorkbook wb;
  // {1} + {"x"} then a tMemArea with two rectangles; the extra data follows the 30 bytes of tokens.
  const std::string rpn = "20 00 00 00 00 00 00 00 60 00 00 00 00 00 00 00 03 26 00 00 00 00 06 00 24 00 00 00 c0 15";
  const std::string extra = "00 00 00 01 00 00 00 00 00 00 f0 3f 00 00 00 02 01 00 00 78 "
                            "02 00 00 00 01 00 00 00 02 00 05 00 06 00 07 00 08 00";
  auto list = Read(wb, Hex(rpn + " " + extra), 30);
  ASSERT_EQ(list->Count(), 6);
  EXPECT_EQ((*At<TArrayDataToken>(*list, 0).Data)[0][0].AsNumber(), 1.0);
  EXPECT_EQ((*At<TArrayDataToken>(*list, 1).Data)[0][0].AsString(), u"x");
  const auto& mem = At<TMemAreaToken>(*list, 3);
  ASSERT_EQ(mem.Ranges->size(), 2u);
  EXPECT_EQ((*mem.Ranges)[1], (TRefRange{5, 7, 6, 8}));
  EXPECT_EQ(mem.NextPosition, 6);
  int32_t cce = 0;
  EXPECT_EQ(Write(wb, *list, TFormulaType::Normal, &cce), rpn + " " + extra);
  EXPECT_EQ(cce, 30);
}

TEST(FormulaBiff8Read, ArrayValuesOfEveryKind) {
  TFormulaWorkbook wb;
  // {1,"a";TRUE,#N/A}: the boolean byte 2 reads as TRUE inside an array.
  auto list = Read(wb, Hex("40 00 00 00 00 00 00 00 01 01 00 01 00 00 00 00 00 00 f0 3f 02 01 00 00 61 "
                           "04 02 00 00 00 00 00 00 00 10 2a 00 00 00 00 00 00 00"),
                   8);
  const auto& data = *At<TArrayDataToken>(*list, 0).Data;
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0][1].AsString(), u"a");
  EXPECT_TRUE(data[1][0].AsBoolean());
  EXPECT_EQ(data[1][1].AsError(), TVevFormulaErrorValue::ErrNA);
  EXPECT_EQ(Write(wb, *list), "40 00 00 00 00 00 00 00 01 01 00 01 00 00 00 00 00 00 f0 3f 02 01 00 00 61 "
                              "04 01 00 00 00 00 00 00 00 10 2a 00 00 00 00 00 00 00");
}

TEST(FormulaBiff8Read, FutureFunctionsLoseTheirNameToken) {
  TFormulaWorkbook wb;
  wb.Names = {{u"Other", 0}, {u"_xlfn.IFERROR", 0}, {u"_xlfn.NOSUCHFUNCTION", 0}};
  wb.AddInNames = {u"_xlfn.IFERROR", u"_xlfn.NOSUCHFUNCTION"};
  // =IFERROR(A1,0): tName 2, tRef, tInt, tFuncVar 3 args id 255.
  const std::string bytes = "23 02 00 00 00 24 00 00 00 c0 1e 00 00 42 03 ff 00";
  bool subtotal = true, aggregate = true;
  auto c = TFormulaConvertBiff8ToInternal::Create();
  const auto data = Hex(bytes);
  auto list = c.ParseRPN(&wb, 0, 0, data, 0, 17, false, false, &wb.Cache, subtotal, aggregate);
  EXPECT_FALSE(subtotal);
  EXPECT_FALSE(aggregate);
  ASSERT_EQ(list->Count(), 3);
  const auto& f = At<TBaseFunctionToken>(*list, 2);
  EXPECT_EQ(f.FuncData->Name(), u"IFERROR");
  EXPECT_EQ(f.ArgCount, 2);
  EXPECT_EQ(Write(wb, *list), bytes);

  // An "_xlfn." name that is no known function stays a user-defined call.
  auto unknown = Read(wb, Hex("23 03 00 00 00 1e 00 00 42 02 ff 00"));
  EXPECT_EQ(unknown->Count(), 3);
  EXPECT_EQ(At<TBaseFunctionToken>(*unknown, 2).FuncData->Index(), 255);

  // The name is the whole first argument; white space around it does not count.
  auto spaced = Read(wb, Hex("23 02 00 00 00 19 40 00 01 24 00 00 00 c0 1e 00 00 42 03 ff 00"));
  EXPECT_EQ(At<TBaseFunctionToken>(*spaced, spaced->Count() - 1).FuncData->Name(), u"IFERROR");
  // A first argument that only starts with the name, here COUNT(_xlfn.IFERROR,A1), stays the
  // argument of a user-defined call, and writes back as read.
  const std::string nested = "23 02 00 00 00 24 00 00 00 c0 42 02 00 00 42 01 ff 00";
  auto udf = Read(wb, Hex(nested));
  ASSERT_EQ(udf->Count(), 4);
  EXPECT_EQ(At<TBaseFunctionToken>(*udf, 3).FuncData->Index(), 255);
  EXPECT_EQ(Write(wb, *udf), nested);
  // A fixed-count call among the arguments, whose count the operands decide once the whole
  // formula is read, leaves the name the whole first argument: =IFERROR(A1,COUNT()) as when the
  // call's count is written out.
  auto late = Read(wb, Hex("63 02 00 00 00 24 00 00 00 c0 21 00 00 42 03 ff 00"));
  ASSERT_EQ(late->Count(), 3);
  EXPECT_EQ(At<TBaseFunctionToken>(*late, 2).FuncData->Name(), u"IFERROR");
  const std::string lateBytes = Write(wb, *late);
  EXPECT_EQ(lateBytes, "23 02 00 00 00 24 00 00 00 c0 22 00 00 00 42 03 ff 00");
  EXPECT_EQ(Write(wb, *Read(wb, Hex(lateBytes))), lateBytes);
  // So does a fixed-count call of the user-defined function itself, which calls IFERROR through
  // its first argument once its count is known.
  auto open = Read(wb, Hex("23 02 00 00 00 42 00 ff 00 14 42 01 ff 00 21 ff 00"));
  ASSERT_EQ(open->Count(), 4);
  EXPECT_EQ(At<TBaseFunctionToken>(*open, 3).FuncData->Name(), u"IFERROR");
  const std::string openBytes = Write(wb, *open);
  EXPECT_EQ(Write(wb, *Read(wb, Hex(openBytes))), openBytes);

  // SUBTOTAL and AGGREGATE are reported.
  wb.Names.push_back({u"_xlfn.AGGREGATE", 0});
  wb.AddInNames.push_back(u"_xlfn.AGGREGATE");
  const auto agg = Hex("23 04 00 00 00 1e 09 00 1e 06 00 25 00 00 01 00 00 c0 00 c0 42 04 ff 00 "
                       "1e 09 00 25 00 00 01 00 00 c0 00 c0 42 02 58 01");
  c.ParseRPN(&wb, 0, 0, agg, 0, static_cast<int32_t>(agg.size()), false, false, &wb.Cache, subtotal, aggregate);
  EXPECT_TRUE(subtotal);
  EXPECT_TRUE(aggregate);
}

TEST(FormulaBiff8Read, EmptyFormulaGivesAnEmptyList) {
  TFormulaWorkbook wb;
  auto list = Read(wb, {}, 0);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(Write(wb, *list), "");
}

TEST(FormulaBiff8Read, BadInputRaisesTheReadersErrors) {
  struct TCase {
    const char* What;
    std::string Bytes;
    int32_t Cce;
    XlsErr Error;
  };
  const std::vector<TCase> cases = {
      {"cce past the bytes", "24 00 00 00 c0", 9, XlsErr::ErrBadFormula},
      {"operand past the cce", "24 00 00 00 c0 1f 00 00", 8, XlsErr::ErrBadFormula},
      {"string past the cce", "17 05 00 61 62", 5, XlsErr::ErrBadFormula},
      {"wide string past the cce", "17 02 01 61 00 62", 6, XlsErr::ErrBadFormula},
      {"unknown ptg 0x18", "18 00", 2, XlsErr::ErrBadFormula},
      {"unknown ptg 0x30", "30", 1, XlsErr::ErrBadFormula},
      {"ptg 0", "00", 1, XlsErr::ErrBadFormula},
      {"tFunc id not in the table", "21 ff 7f", 3, XlsErr::ErrBadFormula},
      {"array data cut", "20 00 00 00 00 00 00 00 01 01 00 01 00 00", 8, XlsErr::ErrBadFormula},
      {"array counts the data cannot hold", "20 00 00 00 00 00 00 00 ff ff ff 01", 8, XlsErr::ErrBadFormula},
      {"array value of an unknown type", "20 00 00 00 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 00", 8,
       XlsErr::ErrBadToken},
      {"memory rectangles cut", "26 00 00 00 00 00 00 ff ff 00 00", 7, XlsErr::ErrBadFormula},
      {"choose table past the cce", "19 04 ff ff 00 00", 6, XlsErr::ErrBadFormula},
      {"white space of no known kind", "19 40 07 01 1e 01 00", 7, XlsErr::ErrBadFormula},
      {"jump into a token", "19 08 01 00 1e 01 00", 7, XlsErr::ErrExcelInvalid},
      {"jump past the end", "19 02 40 00", 4, XlsErr::ErrExcelInvalid},
      {"memory extent past the end", "29 09 00 1e 01 00", 6, XlsErr::ErrExcelInvalid},
      {"a call counting more arguments than it has", "1e 01 00 1d 00 42 04 66 00", 9, XlsErr::ErrBadFormula},
      {"an operator short of an operand", "1e 01 00 03", 4, XlsErr::ErrBadFormula},
  };
  TFormulaWorkbook wb;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // A copy of exactly the bytes given, so that any read past them is caught by the sanitizers.
    const std::vector<uint8_t> bytes = Hex(c.Bytes);
    EXPECT_EQ(AdapterError([&] { Read(wb, bytes, c.Cce); }), c.Error);
  }
  // The message names the 1-based cell and the token.
  try {
    Read(wb, Hex("18"), 1);
    FAIL();
  } catch (const ESarvexXlsAdapterException& e) {
    EXPECT_STREQ(e.what(), "Formula at Row 5, column 3  is not supported. Token Id: 0x18");
  }
}

TEST(FormulaBiff8Read, RecoveryReadsAnUnreadableFormulaAsEmpty) {
  struct TListener : ISarvexTraceListener {
    std::vector<std::u16string> Messages;
    void OnError(const TSarvexErrorInfo& info) override { Messages.push_back(info.Message()); }
  } listener;
  TFormulaWorkbook wb;
  wb.RecoverInvalidFormulas = true;
  const TSarvexTrace::TListenerScope scope(listener);
  auto list = Read(wb, Hex("1e 01 00 18"), 4);
  EXPECT_TRUE(list->HasArray());
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(listener.Messages, std::vector<std::u16string>{u"The file has an invalid formula."});
  // A bad array type is not recovered.
  EXPECT_EQ(AdapterError([&] { Read(wb, Hex("20 00 00 00 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 00"), 8); }),
            XlsErr::ErrBadToken);
}

// Gnumeric writes ERROR and JExcelAPI INDEX with the fixed-count token, which says no count: the
// operands decide it where only one count leaves the formula one value, and the call is then a
// variable-count one, so that it writes back with its count.
TEST(FormulaBiff8Read, FixedCountCallsOfVariableCountFunctionsTakeTheirCountFromTheOperands) {
  struct TCase {
    const char* What;
    std::string Bytes;
    std::string Tokens; // empty: refused
    std::string Written;
  };
  const std::vector<TCase> cases = {
      {"INDEX at the end takes every operand", "25 00 00 09 00 00 00 01 00 1e 03 00 1e 02 00 41 1d 00",
       "area25 $0,$0:$9,$1 | 3 | 2 | func42 INDEX/3",
       "25 00 00 09 00 00 00 01 00 1e 03 00 1e 02 00 42 03 1d 00"},
      {"the tokens that follow decide", "1e 05 00 1e 01 00 61 54 00 03", "5 | 1 | func62 ERROR/1 | +",
       "1e 05 00 1e 01 00 62 01 54 00 03"},
      {"inside a variable-count call", "1e 01 00 1e 02 00 41 54 00 22 02 04 00", "1 | 2 | func42 ERROR/1 | func22 SUM/2", ""},
      {"two calls that could share the operands either way", "1e 01 00 1e 02 00 41 54 00 41 54 00", "", ""},
      {"fewer operands than the function needs", "1e 01 00 41 1d 00", "", ""},
      {"more operands than the function takes", "1e 01 00 1e 01 00 1e 01 00 41 54 00", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TFormulaWorkbook wb;
    if (c.Tokens.empty()) {
      EXPECT_EQ(AdapterError([&] { Read(wb, Hex(c.Bytes)); }), XlsErr::ErrBadFormula);
      continue;
    }
    auto list = Read(wb, Hex(c.Bytes));
    EXPECT_EQ(ListText(*list), c.Tokens);
    if (!c.Written.empty()) EXPECT_EQ(Write(wb, *list), c.Written);
  }
  // Each call read so is reported.
  struct TListener : ISarvexTraceListener {
    std::vector<std::u16string> Messages;
    void OnError(const TSarvexErrorInfo& info) override { Messages.push_back(info.Message()); }
  } listener;
  TFormulaWorkbook wb;
  const TSarvexTrace::TListenerScope scope(listener);
  Read(wb, Hex("1e 01 00 41 54 00"));
  EXPECT_EQ(listener.Messages,
            std::vector<std::u16string>{u"The formula at row 5, column 3 calls ERROR, which takes a variable count of "
                                        u"arguments, with a fixed-count token: it is read as a call with 1 argument."});
}

TEST(FormulaBiff8Write, KindsOfFormulaRefuseSomeTokens) {
  TFormulaWorkbook wb;
  wb.Sheets = {u"Sheet1", u"Sheet2"};
  // A name holding a plain reference writes #N/A in its place.
  auto name = Parse(wb, u"A1+1");
  EXPECT_EQ(Write(wb, *name, TFormulaType::Name), "1c 2a 1e 01 00 03");
  // A chart link keeps its 3-D references but not the call or a number.
  auto chart = Parse(wb, u"SUM(Sheet2!A1:B2,Sheet2!C3)+1.5");
  const std::string written = Write(wb, *chart, TFormulaType::Chart);
  EXPECT_EQ(written.substr(0, 2), "3b");
  EXPECT_NE(written.find("1c 2a 1c 2a 1c 2a"), std::string::npos) << written;
  // Validations and conditional formats take 3-D areas; only a validation takes a 3-D cell.
  auto area3d = Parse(wb, u"SUM(Sheet2!A1:B2)");
  EXPECT_EQ(Write(wb, *area3d, TFormulaType::DataValidation).substr(0, 2), "3b");
  EXPECT_EQ(Write(wb, *area3d, TFormulaType::CondFmt).substr(0, 2), "3b");
  auto ref3d = Parse(wb, u"Sheet2!A1+1");
  EXPECT_EQ(Write(wb, *ref3d, TFormulaType::DataValidation).substr(0, 2), "5a");
  EXPECT_EQ(Write(wb, *ref3d, TFormulaType::CondFmt).substr(0, 5), "1c 2a");

  // A refused token without a value of its own (here a shared-formula pointer) is left out rather
  // than made a value: the call after it keeps its arguments, so the bytes read back the same
  // and a name token in front does not turn it into a future function.
  wb.Names = {{u"Other", 0}, {u"_xlfn.IFERROR", 0}};
  wb.AddInNames = {u"_xlfn.IFERROR"};
  auto pointer = Read(wb, Hex("2a 00 00 00 00 63 02 00 00 00 01 00 00 00 00 1e 00 40 42 03 ff 00"));
  const std::string once = Write(wb, *pointer, TFormulaType::Name);
  EXPECT_EQ(once, "1c 2a 63 02 00 00 00 1e 00 40 42 03 ff 00");
  EXPECT_EQ(Write(wb, *Read(wb, Hex(once)), TFormulaType::Name), once);
  // A formula left with no token reads #REF!.
  EXPECT_EQ(Write(wb, *Read(wb, Hex("01 00 00 00 00")), TFormulaType::Name), "1c 2a");
}

TEST(FormulaBiff8Write, RowsAndColumnsBeyondBiff8) {
  TFormulaWorkbook wb;
  TParsedTokenList last({new TRefToken(0x24, 1048575, 16383, true, true)});
  EXPECT_EQ(Write(wb, last), "24 ff ff ff 00");
  TParsedTokenList far({new TRefToken(0x24, 69999, 0, true, true)});
  EXPECT_EQ(AdapterError([&] { Write(wb, far); }), XlsErr{49});
  TParsedTokenList wide({new TRefToken(0x24, 0, 300, true, true)});
  EXPECT_EQ(AdapterError([&] { Write(wb, wide); }), XlsErr{50});
  // An error reference is clamped instead.
  TParsedTokenList err({new TRefToken(0x2A, 69999, 300, true, true)});
  EXPECT_EQ(Write(wb, err), "2a ff ff ff 00");
  TParsedTokenList offset({new TRefNToken(0x2C, 40000, 0, false, true, 2)});
  EXPECT_EQ(AdapterError([&] { Write(wb, offset); }), XlsErr{49});
}

TEST(FormulaBiff8Write, ConstantsTooLargeForBiff8) {
  TFormulaWorkbook wb;
  TParsedTokenList text({new TStrDataToken(std::u16string(256, u'x'), false, u"")});
  EXPECT_THROW(Write(wb, text), ESarvexException);
  auto wideArray = std::make_shared<std::vector<TSingleFormulaValueArray>>(1, TSingleFormulaValueArray(257, 1.0));
  auto* token = new TArrayDataToken(0x20, wideArray);
  wb.Cache.AddArrayToken(token);
  TParsedTokenList array({token});
  try {
    Write(wb, array);
    FAIL();
  } catch (const ESarvexException& e) {
    EXPECT_STREQ(e.what(), "Invalid array column length: \"257\" Columns on an array must be between 1 and 256.");
  }
  // The row count is stored in a word, whatever the current grid allows.
  auto tall = std::make_shared<std::vector<TSingleFormulaValueArray>>(65537, TSingleFormulaValueArray(1, 1.0));
  auto* tallToken = new TArrayDataToken(0x20, tall);
  wb.Cache.AddArrayToken(tallToken);
  TParsedTokenList tallArray({tallToken});
  try {
    Write(wb, tallArray);
    FAIL();
  } catch (const ESarvexException& e) {
    EXPECT_STREQ(e.what(), "Invalid array row length: \"65537\" Rows on an array must be between 1 and 65536.");
  }
  // Array strings are cut to 255 characters.
  auto longText = std::make_shared<std::vector<TSingleFormulaValueArray>>(
      1, TSingleFormulaValueArray{TSingleFormulaValue(std::u16string(300, u'y'))});
  auto* textToken = new TArrayDataToken(0x20, longText);
  wb.Cache.AddArrayToken(textToken);
  TParsedTokenList textArray({textToken});
  int32_t cce = 0;
  EXPECT_EQ(TFormulaConvertInternalToBiff8::GetTokenData(&wb, textArray, TFormulaType::Normal, cce).size(),
            8u + 3 + 1 + 3 + 255);
}

TEST(FormulaBiff8Write, MemoryTokensAndStructuredReferences) {
  TFormulaWorkbook wb;
  // A tMemErr keeps its error code: #REF! does not come back as #NULL!.
  auto list = Read(wb, Hex("27 17 00 00 00 05 00 24 00 00 00 c0"));
  EXPECT_EQ(At<TMemErrToken>(*list, 0).ErrorCode, 0x17);
  EXPECT_EQ(Write(wb, *list), "27 17 00 00 00 05 00 24 00 00 00 c0");
}

TEST(FormulaBiff8Write, FutureFunctionsGetTheirAddInNames) {
  TFormulaWorkbook wb;
  wb.Names = {{u"Plain", 0}, {u"_xlfn.IFERROR", 0}, {u"_XLFN.STDEV.S", 0}};
  wb.AddInNames = {u"_xlfn.IFERROR", u"_XLFN.STDEV.S"};
  // Each call gets its own name token; the second insertion sees the first one's shift, and the
  // IF jumps around them stay right.
  auto list = Parse(wb, u"IF(A1,IFERROR(1,2),STDEV.S(3,4))");
  const std::string bytes = Write(wb, *list);
  auto back = Read(wb, Hex(bytes));
  EXPECT_TRUE(back->SameTokens(list.get())) << bytes;
  EXPECT_NE(bytes.find("23 02 00 00 00 1e 01 00 1e 02 00 42 03 ff 00"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("23 03 00 00 00 1e 03 00 1e 04 00 42 03 ff 00"), std::string::npos) << bytes;
  // Without the add-in name the call cannot be written.
  wb.AddInNames = {u"_xlfn.IFERROR"};
  try {
    Write(wb, *list);
    FAIL();
  } catch (const ESarvexException& e) {
    EXPECT_STREQ(e.what(), "Can't find named range \"_xlfn.STDEV.S\"");
  }
}

TEST(FormulaBiff8Write, TokensWithoutABiff8FormAreInternalErrors) {
  TFormulaWorkbook wb;
  for (int32_t id : {0x18, 0x30, 0x21, 0x19}) {
    SCOPED_TRACE(id);
    TParsedTokenList list({new TUnsupportedToken(0, id)});
    EXPECT_EQ(AdapterError([&] { Write(wb, list); }), XlsErr::ErrInternal);
  }
}
