/*
 * Checks the values that formulas produce, from one typed value, through the wrapper that holds
 * either a direct value or a shared two-dimensional array, to the formula record with its text and
 * span. The tests pin exact texts and exception messages, so a change of wording in the library
 * fails here. Address texts need sheet names, which a small workbook derived from the fake
 * supplies.
 */
#include "sarvex/core/FormulaValue.h"

#include <gtest/gtest.h>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/FakeWorkbook.h"
#include "sarvex/core/SarvexFormatSettings.h"

namespace sarvex {
namespace {

// Sheet names are fixed by number, so the expected address texts do not depend on the Sheets list
// of the base class.
class TSheetNames : public test::TFakeWorkbook {
public:
  int32_t GetSheetIndex(std::u16string_view, bool) override { return -1; }
  std::u16string GetSheetName(int32_t sheet) override { return sheet == 1 ? u"Sheet1" : u"Other"; }
  TExcelFile* GetSupportingFile(std::u16string_view) override { return nullptr; }
};

// Returns the exception's message so that a test can compare the whole text. An exception not
// derived from std::exception passes through to the test framework.
std::string What(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

TEST(TSingleFormulaValue, KindsAccessorsAndWrongType) {
  // Both hold 1.0 and differ only in kind. That is enough to make them unequal, and a date is not
  // accepted where a number is asked for.
  const TSingleFormulaValue number(1.0), date = TSingleFormulaValue::CreateDateTime(1.0);
  EXPECT_FALSE(number == date);
  EXPECT_FALSE(date.IsNumber());
  EXPECT_EQ(What([&] { (void)date.AsNumber(); }), "Formula value is of type DateTime and should be of type Number");
  EXPECT_EQ(What([&] { (void)number.AsString(); }),
            "Formula value is of type Number and should be of type StringValue");
  EXPECT_THROW((void)number.AsString(), ESarvexCoreException);
  EXPECT_EQ(TSingleFormulaValue(u"x").AsString(), u"x");
  EXPECT_TRUE(TSingleFormulaValue(true).AsBoolean());
  EXPECT_EQ(TSingleFormulaValue(TVevFormulaErrorValue::ErrNA).AsError(), TVevFormulaErrorValue::ErrNA);
  EXPECT_EQ(TSingleFormulaValue(int64_t{-3}).AsInt32(), -3);
  // 3e10 lies above the int32 maximum of 2147483647, so the conversion must throw instead of
  // wrapping.
  EXPECT_THROW((void)TSingleFormulaValue(3e10).AsInt32(), ERangeError);
  // An omitted argument counts as a value although its text is empty; a truly empty value does
  // not.
  EXPECT_TRUE(TSingleFormulaValue::MissingArg().HasValue());
  EXPECT_FALSE(TSingleFormulaValue::Empty().HasValue());
  TSingleFormulaValue cleared(u"text");
  cleared.ClearValue();
  EXPECT_TRUE(cleared.IsEmpty());
  EXPECT_TRUE(cleared == TSingleFormulaValue());
}

TEST(TSingleFormulaValue, AddressEquality) {
  TSheetNames book;
  const TAddress a = TAddress::Create(&book, 1, 1, 1), b = TAddress::Create(&book, 1, 3, 3);
  EXPECT_TRUE(TSingleFormulaValue(a, b, false) == TSingleFormulaValue(a, b, false));
  // The first address is the same, but one address and a list of two are different values.
  EXPECT_FALSE(TSingleFormulaValue(a) == TSingleFormulaValue(a, b, false));
  // The flag marks the pair as a range or as separate cells and takes part in equality.
  EXPECT_FALSE(TSingleFormulaValue(a, b, true) == TSingleFormulaValue(a, b, false));
  // The workbook belongs to an address's identity: the same sheet, row and column without one is
  // another address.
  EXPECT_FALSE(TSingleFormulaValue(a) == TSingleFormulaValue(TAddress::Create(nullptr, 1, 1, 1)));
  EXPECT_TRUE(TAddress::Null().IsNull());
  // A file name alone keeps an address from being null, even with -1 for sheet, row and column.
  EXPECT_FALSE(TAddress::Create(nullptr, u"x.xlsx", -1, -1, -1).IsNull());
}

TEST(TSingleFormulaValue, Texts) {
  TSheetNames book;
  const TAddress a1 = TAddress::Create(&book, 1, 1, 1), b2 = TAddress::Create(&book, 1, 2, 2),
                 c3 = TAddress::Create(&book, 1, 3, 3);
  // With the flag true the two addresses are joined by a colon as a range; with false they are
  // listed with a comma.
  EXPECT_EQ(TSingleFormulaValue(a1, b2, true).AsCellRangeString(), u"Sheet1!A1:Sheet1!B2");
  EXPECT_EQ(TSingleFormulaValue(a1, c3, false).AsCellAddressString(), u"Sheet1!A1, Sheet1!C3");
  // As ranges the addresses are taken two by two: A1 with B2, then C3 with C3. The second pair is
  // one cell but is still written in full.
  auto list = std::make_shared<const std::vector<TAddress>>(std::vector<TAddress>{a1, b2, c3, c3});
  EXPECT_EQ(TSingleFormulaValue(list, true).ToStringInvariant(), u"Sheet1!A1:Sheet1!B2, Sheet1!C3:Sheet1!C3");
  // The first two arguments are sheets 1 to 3, and the last two are row 4 and column 3, which
  // gives C4 as the far corner.
  const TSingleFormulaValue range(TXls3DRange::Create(1, 3, 1, 1, 4, 3));
  EXPECT_EQ(range.AsRange3DString(), u"[1:3!A1:C4");
  EXPECT_EQ(range.AsRange3D(), TXls3DRange::Create(1, 3, 1, 1, 4, 3));
  // The text is the first number divided by the second: 3 / 2 gives 1.5. A zero divisor gives the
  // error text, not a NaN.
  EXPECT_EQ(TSingleFormulaValue(TAverageValue::Create(0, 0)).ToStringInvariant(), u"#DIV/0!");
  EXPECT_EQ(TSingleFormulaValue(TAverageValue::Create(3, 2)).ToStringInvariant(), u"1.5");
  EXPECT_EQ(TSingleFormulaValue(true).ToStringInvariant(), u"TRUE");
  EXPECT_EQ(TSingleFormulaValue(TVevFormulaErrorValue::ErrDiv0).ToStringInvariant(), u"#DIV/0!");
  EXPECT_EQ(TSingleFormulaValue::MissingArg().ToStringInvariant(), u"");
  // ToString follows the settings passed in, here with a German decimal comma, while
  // ToStringInvariant keeps the point.
  auto de = TSarvexFormatSettings::CreateCurrent("de_DE");
  EXPECT_EQ(TSingleFormulaValue(1.25).ToString(*de), u"1,25");
  EXPECT_EQ(TSingleFormulaValue(1.25).ToStringInvariant(), u"1.25");
}

TEST(TFormulaValue, StorageAndAccessors) {
  auto items = FormulaValueArrayCreate(1, 1);
  (*items)[0][0] = TSingleFormulaValue(4.0);
  // A 1 by 1 array is both an array and a single value, so the kind tests and accessors look
  // through to its one item.
  const TFormulaValue oneByOne(items);
  EXPECT_TRUE(oneByOne.IsArray());
  EXPECT_TRUE(oneByOne.IsNumber());
  EXPECT_TRUE(oneByOne.IsSingleValue());
  EXPECT_EQ(oneByOne.AsNumber(), 4.0);

  const TFormulaValue text(u"abc");
  EXPECT_TRUE(text.IsString());
  EXPECT_FALSE(text.IsArray());
  EXPECT_EQ(What([&] { (void)text.AsNumber(); }), "Wrong formula type.");
  EXPECT_EQ(What([&] { (void)TFormulaValue(2.0).AsString(); }), "Formula value is an array. Expecting simple type.");
  EXPECT_EQ(What([&] { (void)TFormulaValue(2, 2).AsNumber(); }), "Formula value is an array. Expecting simple type.");
  EXPECT_EQ(What([&] { (void)TFormulaValue(2.0).GetLength(2); }), "Dimension must be 0 or 1");

  // Relies on the implicit conversion from TFormulaValue to TSingleFormulaValue, which must keep
  // the error kind.
  const TSingleFormulaValue single = TFormulaValue(TVevFormulaErrorValue::ErrRef);
  EXPECT_EQ(single.AsError(), TVevFormulaErrorValue::ErrRef);
  EXPECT_TRUE(static_cast<TSingleFormulaValue>(TFormulaValue()).IsEmpty());
  EXPECT_TRUE(TFormulaValue(TSingleFormulaValue::CreateDateTime(5)).IsDateTime());
  EXPECT_EQ(TFormulaValue(TSingleFormulaValue(u"s")).AsString(), u"s");
  // The fraction is cut off, not rounded: 3.9 gives 3.
  EXPECT_EQ(TFormulaValue(3.9).AsInt32(), 3);
  // An empty value has no array at all, whereas a direct value is wrapped in one that is one
  // column wide.
  EXPECT_EQ(TFormulaValue().AsArray(), nullptr);
  EXPECT_EQ(GetArrayLength(TFormulaValue(true).AsArray(), 1), 1);
  // A direct value is returned even for indexes 7 and 9, which would be out of range in a small
  // array.
  EXPECT_EQ(TFormulaValue(true).GetItems(7, 9).AsBoolean(), true);
}

TEST(TFormulaValue, ArrayShapesAndItems) {
  // A null array measures as one row with no columns, and cloning null below builds exactly that
  // shape.
  EXPECT_EQ(GetArrayLength(nullptr, 0), 1);
  EXPECT_EQ(GetArrayLength(nullptr, 1), 0);
  // An array without rows still reports 1 by 1, so code that loops over the lengths visits one
  // item and has to cope with an empty value.
  const TFormulaValue noRows(std::make_shared<std::vector<TSingleFormulaValueArray>>());
  EXPECT_EQ(noRows.GetLength(0), 1);
  EXPECT_EQ(noRows.GetLength(1), 1);
  EXPECT_TRUE(noRows.IsEmpty());
  const auto clone = FormulaValueArrayClone(nullptr);
  ASSERT_EQ(clone->size(), 1u);
  EXPECT_TRUE((*clone)[0].empty());

  TFormulaValue grid(2, 2);
  grid.SetItems(0, 0, 1.0);
  grid.SetItems(0, 1, 2.0);
  grid.SetItems(1, 0, 3.0);
  grid.SetItems(1, 1, 4.0);
  // The first index is the row, so each inner pair of brackets is one row.
  EXPECT_EQ(grid.ToStringInvariant(), u"{(1, 2), (3, 4)}");
  EXPECT_EQ(noRows.ToStringInvariant(), u"{}");
  // Valid indexes in a 2 by 2 grid are 0 and 1; writing at 2 throws and does not enlarge the
  // array.
  EXPECT_THROW(grid.SetItems(2, 0, 1.0), ERangeError);
  EXPECT_THROW((void)grid.GetItems(0, -1), ERangeError);

  // Arrays are shared; a clone is private.
  TFormulaValue shared(grid.AsArray());
  TFormulaValue priv(FormulaValueArrayClone(grid.AsArray()));
  // AsArray hands out the same storage, so this write shows up in grid but not in the clone, which
  // keeps 1.
  shared.SetItems(0, 0, 9.0);
  EXPECT_EQ(grid.GetItems(0, 0).AsNumber(), 9.0);
  EXPECT_EQ(priv.GetItems(0, 0).AsNumber(), 1.0);

  TFormulaValue direct(5.0);
  // Writing item (0, 0) of a direct value replaces the value itself, kind included.
  direct.SetItems(0, 0, TSingleFormulaValue(u"now text"));
  EXPECT_TRUE(direct.IsString());
}

TEST(TFormulaValue, EqualityAndToDouble) {
  EXPECT_TRUE(TFormulaValue(1.0) == TFormulaValue(1.0));
  EXPECT_FALSE(TFormulaValue(1.0) == TFormulaValue::CreateDateTime(1.0));
  EXPECT_TRUE(TFormulaValue(u"a") == TFormulaValue(u"a"));
  EXPECT_FALSE(TFormulaValue(u"a") == TFormulaValue(u"A"));
  // Not symmetric: an array with an empty first item equals a direct value only on the left.
  const TFormulaValue emptyFirst(1, 1);
  EXPECT_TRUE(emptyFirst == TFormulaValue(7.0));
  EXPECT_FALSE(TFormulaValue(7.0) == emptyFirst);
  // Both arrays hold two empty items, so only the shape tells them apart.
  EXPECT_FALSE(TFormulaValue(1, 2) == TFormulaValue(2, 1));

  const auto& inv = TSarvexFormatSettings::Invariant();
  // Starts at -1 so that a result of 0 shows that the method wrote to it.
  double v = -1;
  EXPECT_TRUE(TFormulaValue(u"1,234.5").TryToDouble(v, false, inv));
  EXPECT_EQ(v, 1234.5);
  EXPECT_FALSE(TFormulaValue::CreateDateTime(3).TryToDouble(v, false, inv));
  // A failed conversion resets the output to 0; the 1234.5 from the call before does not survive.
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(TFormulaValue(true).TryToDouble(v, false, inv));
  EXPECT_EQ(v, 1);
  // The flag decides about an empty item: it fails to convert with false and succeeds with true.
  EXPECT_FALSE(TFormulaValue(FormulaValueArrayCreate(1, 1)).TryToDouble(v, false, inv));
  EXPECT_TRUE(TFormulaValue(FormulaValueArrayCreate(1, 1)).TryToDouble(v, true, inv));
}

} // namespace
} // namespace sarvex

#include "sarvex/core/Formula.h"

namespace sarvex {
namespace {

TEST(TFormula, SpansAndEquality) {
  // A zero-initialised span must read as an ordinary single cell, so the getters report 1 where
  // nothing was set.
  const TFormulaSpan zero{};
  EXPECT_EQ(zero.Get_RowSpan(), 1);
  EXPECT_EQ(zero.Get_ColSpan(), 1);
  EXPECT_TRUE(zero.Get_IsTopLeft());
  EXPECT_TRUE(zero.Get_IsOneCell());
  TFormulaSpan span = TFormulaSpan::Create(3, 2, false);
  EXPECT_EQ(span.Get_RowSpan(), 3);
  EXPECT_EQ(span.Get_ColSpan(), 2);
  EXPECT_FALSE(span.Get_IsTopLeft());
  EXPECT_FALSE(span.Get_IsOneCell());
  // A row span of 0 counts as one row, so with one column the span is a single cell, although it
  // was created as not top left.
  span.Set_RowSpan(0);
  span.Set_ColSpan(1);
  EXPECT_TRUE(span.Get_IsOneCell());

  // Results are left out of equality: 3.0 and x differ, yet the formulas are equal. The text is
  // compared with case, and the span counts too.
  EXPECT_TRUE(TFormula::Create(u"=A1+1", 3.0) == TFormula::Create(u"=A1+1", u"x"));
  EXPECT_FALSE(TFormula::Create(u"=a1+1") == TFormula::Create(u"=A1+1"));
  EXPECT_FALSE(TFormula::Create(u"=A1", {}, TFormulaSpan::Create(2, 1, true)) == TFormula::Create(u"=A1"));
  EXPECT_TRUE(TFormula::Null().Text.empty());
}

} // namespace
} // namespace sarvex
