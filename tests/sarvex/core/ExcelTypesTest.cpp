/*
 * Checks how TExcelTypes reduces cell and formula values to simpler ones: to a number with its
 * kind and error code, or to a value that a cell may hold. The conversions take a flag for the
 * date system, where true selects the one starting in 1904, whose serials are 1462 lower.
 */
#include "sarvex/core/ExcelTypes.h"

#include <gtest/gtest.h>

namespace sarvex {
namespace {

TEST(ExcelTypesTest, GetNumberFromObject) {
  struct Case {
    const char* Name;
    TCellValue Value;
    double Number;
    TCellContentKind Kind;
    int32_t Error;
  };
  // Text gives 1 unless it is empty, and a formula gives 0 even though its stored result is 2. The
  // error code is 255 for everything that is not an error.
  const Case cases[] = {
      {"text", TCellValue(u"abc"), 1, TCellContentKind::StringValue, 255},
      {"empty text", TCellValue(u""), 0, TCellContentKind::StringValue, 255},
      {"true", TCellValue(true), 1, TCellContentKind::Boolean, 255},
      {"false", TCellValue(false), 0, TCellContentKind::Boolean, 255},
      {"error", TCellValue(TVevFormulaErrorValue::ErrDiv0), 0, TCellContentKind::Error, 7},
      {"number", TCellValue(2.5), 2.5, TCellContentKind::Number, 255},
      {"empty", TCellValue(), 0, TCellContentKind::Empty, 255},
      {"date-time", TCellValue::CreateDateTime(45000), 45000, TCellContentKind::Number, 255},
      {"formula", TCellValue(TFormula::Create(u"=1+1", TSingleFormulaValue(2.0))), 0, TCellContentKind::Formula, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCellContentKind kind{};
    // Starts at 0 so that the expected 255 proves the function writes the code for ordinary values
    // too.
    int32_t error = 0;
    EXPECT_EQ(TExcelTypes::GetNumberFromObject(c.Value, kind, error), c.Number);
    EXPECT_EQ(kind, c.Kind);
    EXPECT_EQ(error, c.Error);
  }
}

TEST(ExcelTypesTest, ConvertToAllowedObject) {
  // Date-times become serials of the date system.
  EXPECT_EQ(TExcelTypes::ConvertToAllowedObject(TCellValue::CreateDateTime(45000), false), TCellValue(45000.0));
  // 45000 - 1462 = 43538.
  EXPECT_EQ(TExcelTypes::ConvertToAllowedObject(TCellValue::CreateDateTime(45000), true), TCellValue(43538.0));
  const TCellValue formula(TFormula::Create(u"=A1", TSingleFormulaValue(3.0)));
  EXPECT_EQ(TExcelTypes::ConvertToAllowedObject(formula, false), formula);
  EXPECT_EQ(TExcelTypes::ConvertToAllowedObject(TCellValue(u"x"), true), TCellValue(u"x"));

  // Arrays give their top-left element, or nothing without rows.
  TFormulaValue array(2, 3);
  array.SetItems(0, 0, TSingleFormulaValue(u"top-left"));
  // Fills the opposite corner, so that picking the wrong element would give 9 or an empty value.
  array.SetItems(1, 2, TSingleFormulaValue(9.0));
  const TSingleFormulaValue first = TExcelTypes::ConvertToAllowedObject(array, false);
  ASSERT_TRUE(first.IsString());
  EXPECT_EQ(first.AsString(), u"top-left");
  EXPECT_TRUE(TExcelTypes::ConvertToAllowedObject(TFormulaValue(TFormulaValueArray2{}), false).IsEmpty());
  EXPECT_TRUE(TExcelTypes::ConvertToAllowedObject(TFormulaValue(0, 0), false).IsEmpty());

  // A missing argument becomes the number 0, unlike an array without rows, which becomes empty.
  const TSingleFormulaValue missing = TExcelTypes::ConvertToAllowedObject(TFormulaValue::MissingArg(), false);
  ASSERT_TRUE(missing.IsNumber());
  EXPECT_EQ(missing.AsNumber(), 0);
  // Serial 1462 is the first day of the 1904 system, so 1462 - 1462 = 0.
  const TSingleFormulaValue date = TExcelTypes::ConvertToAllowedObject(TFormulaValue::CreateDateTime(1462), true);
  ASSERT_TRUE(date.IsNumber());
  EXPECT_EQ(date.AsNumber(), 0);
  EXPECT_TRUE(TExcelTypes::ConvertToAllowedObject(TSingleFormulaValue(true), false).IsBoolean());
}

} // namespace
} // namespace sarvex
