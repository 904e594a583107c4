/*
 * Checks that the two RTTI functions turn numeric shape and object types into their names, and
 * that a number without a name gives an empty string.
 */
#include <gtest/gtest.h>

#include "sarvex/styles/ShapeType.h"

using namespace sarvex;

TEST(ShapeTypeTest, ShapeNames) {
  struct Case {
    int32_t value;
    std::u16string_view name;
  };
  // The numbering has gaps (203 to 999, 1005, 1048, 4094 are probed), and the cast lets such
  // values reach the function.
  const Case cases[] = {
      {0, u"NotPrimitive"}, {5, u"IsocelesTriangle"}, {101, u"UturnArrow"}, {202, u"TextBox"}, {1000, u"LineInv"},
      {1004, u"Dodecagon"}, {1006, u"Star6"},         {1047, u"Trapezoid2007"}, {4095, u"Nil"},
      {203, u""},           {999, u""},               {1005, u""},         {1048, u""},        {4094, u""},
      {-1, u""},            {4096, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(TShapeTypeRTTI(static_cast<TShapeType>(c.value)), c.name) << c.value;
  EXPECT_EQ(static_cast<int32_t>(TShapeType::TextBox), 202);
  EXPECT_EQ(static_cast<int32_t>(TShapeType::Star6), 1006);
}

TEST(ShapeTypeTest, ObjectNames) {
  struct Case {
    int32_t value;
    std::u16string_view name;
  };
  // Here -1 has a name of its own, while as a shape type it has none.
  const Case cases[] = {{-1, u"Undefined"}, {0, u"Group"},       {11, u"CheckBox"}, {25, u"Comment"},
                        {30, u"MicrosoftOfficeDrawing"}, {10, u""}, {21, u""},   {26, u""}, {31, u""}};
  for (const auto& c : cases) EXPECT_EQ(TObjectTypeRTTI(static_cast<TObjectType>(c.value)), c.name) << c.value;
}
