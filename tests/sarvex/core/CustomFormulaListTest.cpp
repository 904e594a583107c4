/*
 * Checks a list of user functions that can be found by name or by display name, ignoring case, and
 * that owns what is added to it. Containers are moved in, and a counter raised and lowered by the
 * test function's constructor and destructor shows when the list lets go of them.
 */
#include "sarvex/core/CustomFormulaList.h"

#include <gtest/gtest.h>

namespace sarvex {

// With a fixed underlying type this declaration is enough to value-initialise the enum in Make; no
// enumerator is needed.
enum class TUserDefinedFunctionLocation : int32_t;

namespace {

struct TCountedFunction : TUserDefinedFunction {
  TCountedFunction(std::u16string displayName, std::u16string name, int* alive)
      : TUserDefinedFunction(std::move(displayName), std::move(name)), Alive(alive) {
    ++*Alive;
  }
  ~TCountedFunction() override { --*Alive; }
  TFormulaValue Evaluate(TUdfEventArgs&, std::span<const TFormulaValue>) override { return TFormulaValue(1.0); }
  int* Alive;
};

std::unique_ptr<TUserDefinedFunctionContainer> Make(std::u16string displayName, std::u16string name, int* alive) {
  return std::make_unique<TUserDefinedFunctionContainer>(
      TUserDefinedFunctionLocation{}, std::make_unique<TCountedFunction>(std::move(displayName), std::move(name), alive));
}

TEST(CustomFormulaListTest, LooksUpByNameAndDisplayName) {
  int alive = 0;
  TCustomFormulaList list;
  list.Add(Make(u"Bonus", u"_xll.Bonus", &alive));
  list.Add(Make(u"TAX", u"TAX", &alive));

  EXPECT_EQ(list.GetValue(u"_XLL.BONUS")->Function().DisplayName(), u"Bonus"); // case ignored
  // GetValue searches names only, so a display name finds nothing.
  EXPECT_EQ(list.GetValue(u"Bonus"), nullptr);
  EXPECT_EQ(list.GetValueFromDisplayName(u"bonus")->Function().Name(), u"_xll.Bonus");
  EXPECT_EQ(list.GetValueFromDisplayName(u"tax")->Function().Name(), u"TAX");
  EXPECT_EQ(list.GetValueFromDisplayName(u"_xll.Bonus"), nullptr);
  EXPECT_EQ(list.GetValueFromDisplayName(u"none"), nullptr);

  // A duplicate name fails and leaves the list as it was.
  EXPECT_THROW(list.Add(Make(u"Other", u"tax", &alive)), std::invalid_argument);
  // B2 is a new name and only the display name clashes. The lookup of B2 below proves that no
  // half-made entry remains.
  EXPECT_THROW(list.Add(Make(u"BONUS", u"B2", &alive)), std::invalid_argument);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetValue(u"B2"), nullptr);
  // The two refused functions have been destroyed already.
  EXPECT_EQ(alive, 2);

  EXPECT_FALSE(list.Remove(u"Bonus"));
  EXPECT_TRUE(list.Remove(u"_xll.bonus"));
  EXPECT_EQ(list.GetValueFromDisplayName(u"Bonus"), nullptr);
  EXPECT_EQ(alive, 1);
  list.Clear();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(list.Count(), 0);
}

} // namespace
} // namespace sarvex
