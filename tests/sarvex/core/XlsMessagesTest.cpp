/*
 * Checks the message table, the exceptions built from it, the limits that follow a version switch,
 * and a small generation counter. An error code selects a text, arguments fill its placeholders,
 * and the exception carries both the code and the finished text. Several codes are given as bare
 * numbers, so renumbering them would break these tests.
 */
#include "sarvex/core/XlsMessages.h"

#include <gtest/gtest.h>

#include "sarvex/core/VevConsts.h"

namespace sarvex {
namespace {

// The double spaces, trailing spaces and stray quote belong to the expected texts; tidying a
// message makes this fail.
TEST(XlsMessages, TextsKeepTheirExactSpacingAndPlaceholders) {
  EXPECT_EQ(XlsMessages::GetString(XlsErr::ErrSheet), u"Sheet");
  EXPECT_EQ(XlsMessages::GetString(XlsErr{8}), u"Formula at Row {0}, column {1}  is not supported. Token Id: 0x{2:X2}");
  EXPECT_EQ(XlsMessages::GetString(XlsErr{56}), u"Can't find the ObjectPath \"{0}\". ");
  EXPECT_EQ(XlsMessages::GetString(XlsErr{63}),
            u"The file is not on any on the formats supported by Sarvex (Excel 2 or newer, pxl, text or xlsx).\" ");
  EXPECT_EQ(XlsMessages::GetString(XlsErr{72}), u"There are too many cell formats in this file. ");
  EXPECT_EQ(XlsMessages::GetString(XlsErr{97}),
            u"The number of columns for table \"{0}\" is different from the number of columns in the table range.");
  EXPECT_EQ(XlsMessages::GetString(XlsErr::ErrInvalidFormat), u"The file has an invalid format.");
}

TEST(XlsMessages, ArgumentsAreFormattedOnlyWhenGiven) {
  // Without arguments the placeholders come back unfilled.
  EXPECT_EQ(XlsMessages::GetString(XlsErr::ErrTooManyEntries),
            u"Too many entries for this kind of record ({0} out of a maximum of {1})");
  EXPECT_EQ(XlsMessages::GetString(XlsErr::ErrTooManyEntries, {300, 256}),
            u"Too many entries for this kind of record (300 out of a maximum of 256)");
  EXPECT_EQ(XlsMessages::GetString(XlsErr{3}, {0x1A2B}), u"Record with ID 0x1A2B is invalid");
  EXPECT_EQ(XlsMessages::GetString(XlsErr::ErrMissingPart, {u"a.xlsx", u"/xl/workbook.xml"}),
            u"The file \"a.xlsx\" doesn't contain the part \"/xl/workbook.xml\".");
}

TEST(XlsMessages, ThrowExceptionCarriesCodeAndText) {
  try {
    // The values fill row, column and token in that order; X2 pads token 1 to two hex digits,
    // giving 01.
    XlsMessages::ThrowException(XlsErr::ErrBadFormula, {5, 3, 1});
    FAIL();
  } catch (const ESarvexXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), XlsErr::ErrBadFormula);
    EXPECT_EQ(e.Message(), u"Formula at Row 5, column 3  is not supported. Token Id: 0x01");
    EXPECT_STREQ(e.what(), "Formula at Row 5, column 3  is not supported. Token Id: 0x01");
  }
  const ETokenException token(u"t", XlsErr::ErrBadToken, 0x3C);
  // Reading through the base reference shows that the message is available to handlers that catch
  // the general type.
  const ESarvexException& base = token;
  EXPECT_EQ(base.Message(), u"t");
  EXPECT_EQ(token.Token(), 0x3C);
  EXPECT_EQ(token.ErrorCode(), XlsErr::ErrBadToken);
}

TEST(XlsConsts, LimitsFollowTheOlderLimitsSwitch) {
  EXPECT_EQ(XlsConsts::Get_MaxRowHeight(), 8192);
  EXPECT_EQ(XlsConsts::Get_MaxXFDefs(), 65535);
  {
    // The switch lasts as long as this object, so the closing brace brings the limit back to
    // 65535.
    TVevConsts::TLimitsScope older(1);
    EXPECT_EQ(XlsConsts::Get_MaxXFDefs(), 4000);
  }
  {
    // Value 2 leaves the limit at 65535, unlike value 1.
    TVevConsts::TLimitsScope other(2);
    EXPECT_EQ(XlsConsts::Get_MaxXFDefs(), 65535);
  }
  EXPECT_EQ(XlsConsts::Get_MaxXFDefs(), 65535);
}

TEST(TCopiedGen, PushAndIncrement) {
  TCopiedGen a = TCopiedGen::Create(7);
  TCopiedGen::Push(a);
  // Push starts a new level: the generation falls from 7 to 0 and the level rises to 1.
  EXPECT_EQ(a.Generation, 0);
  EXPECT_EQ(a.Level, 1);
  // Both have generation 0, so the level alone makes them differ.
  EXPECT_NE(a, TCopiedGen::Create(0));
  TCopiedGen b = TCopiedGen::Create(-1);
  EXPECT_EQ(b.Generation, -1);
  // Starting from -1, one increment lands on generation 0 without touching the level.
  TCopiedGen::IncGeneration(b);
  EXPECT_EQ(b, TCopiedGen::Create(0));
  EXPECT_EQ(TCopiedGen{}, TCopiedGen::Create(0));
}

} // namespace
} // namespace sarvex
