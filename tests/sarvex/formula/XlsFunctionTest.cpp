/*
 * Checks the function descriptor table that TXlsFunction serves: lookups by name, by worksheet
 * index and by macro command number, which must lead to one shared descriptor per function.
 * Expected values stand in literal tables, and sweeps over the index range and over
 * WorksheetFunctionRows compare totals and name sets with them, so a changed row shows up even
 * when no case names it. Further tests cover the misses: a null result with a cleared flag, an
 * exception, or a placeholder descriptor made on request. Lookups return pointers or references
 * into shared storage, and several tests compare addresses to prove that.
 */
#include "sarvex/formula/XlsFunction.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"

using namespace sarvex;

namespace {

// Narrows each UTF-16 unit to one char, which would garble anything beyond ASCII. That is enough
// here, because the result goes into failure messages and not into a comparison.
std::string Utf8(std::u16string_view s) { return std::string(s.begin(), s.end()); } // ASCII names only

// One expected descriptor. Min and Max bound the argument count, and Max is the value under the
// default limits, since an older limits scope lowers it.
struct TFunctionCase {
  std::u16string_view Name;
  int32_t Index, Min, Max;
  TFmReturnType Returns;
  bool Volatile, KeepArrayArgs, IsFuture, FutureInXlsx;
};

// One-letter names keep the tables below narrow. They match the letters used in the parameter
// class strings, where "V" stands for a Value parameter.
constexpr auto V = TFmReturnType::Value;
constexpr auto R = TFmReturnType::Ref;
constexpr auto A = TFmReturnType::Array;

} // namespace

TEST(XlsFunction, DescriptorsByName) {
  const TFunctionCase cases[] = {
      {u"SUM", 4, 0, 255, V, false, false, false, false},
      {u"COUNT", 0, 0, 255, V, false, false, false, false},
      {u"IF", 1, 2, 3, R, false, false, false, false},
      {u"VLOOKUP", 102, 3, 4, V, false, false, false, false},
      {u"INDEX", 29, 2, 4, R, false, false, false, false},
      {u"OFFSET", 78, 3, 5, R, true, false, false, false},
      {u"NOW", 74, 0, 0, V, true, false, false, false},
      {u"SUBTOTAL", 344, 2, 255, V, false, false, false, false},
      {u"USER.DEFINED", 255, 0, 255, V, false, false, false, false},
      {u"CONCATENATE", 336, 0, 255, V, false, false, false, false},
      {u"TYPE", 86, 1, 1, V, false, true, false, false},
      {u"REGISTER", 149, 1, 32, V, false, true, false, false},
      {u"RATE", 60, 3, 6, V, false, false, false, false},
      {u"MMULT", 165, 2, 2, A, false, false, false, false},
      {u"IFERROR", 480, 2, 2, V, false, false, true, false},
      {u"AVERAGEIFS", 484, 3, 255, V, false, false, true, false},
      {u"AGGREGATE", 515, 3, 255, V, false, false, true, true},
      {u"MUNIT", 596, 1, 1, A, false, false, true, true},
      {u"CEILING.MATH", 609, 1, 3, V, false, false, true, true},
      {u"FLOOR.MATH", 610, 1, 3, V, false, false, true, true},
  };
  // The trace puts the function name into each failure below. The null check is an ASSERT because
  // the following lines dereference the pointer.
  for (const TFunctionCase& c : cases) {
    SCOPED_TRACE(Utf8(c.Name));
    const TCellFunctionData* f = TXlsFunction::GetData(c.Name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Name(), c.Name);
    EXPECT_EQ(f->Index(), c.Index);
    EXPECT_EQ(f->MinArgCount(), c.Min);
    EXPECT_EQ(f->MaxArgCount(), c.Max);
    EXPECT_EQ(f->ReturnType(), c.Returns);
    EXPECT_EQ(f->Volatile(), c.Volatile);
    EXPECT_EQ(f->KeepArrayArgs(), c.KeepArrayArgs);
    EXPECT_EQ(f->IsFuture(), c.IsFuture);
    EXPECT_EQ(f->FutureInXlsx(), c.FutureInXlsx);
  }
  // Names are matched exactly: callers upper-case and strip the future prefix first; macro
  // commands are known by number only.
  for (std::u16string_view absent : {u"sum", u"Sum", u"_xlfn.IFERROR", u"BEEP", u"", u"SUMX", u"SU", u"NOSUCH"})
    EXPECT_EQ(TXlsFunction::GetData(absent), nullptr) << Utf8(absent);
}

// Walks the index range and asks for the same function by three routes. Name and index must agree
// in both directions, so two rows can't share a name without failing here.
TEST(XlsFunction, EveryRowIsFoundByNameAndByIndex) {
  int found = 0;
  // Begins at -1 and includes FunctionIndexCount itself, so the sweep also tries a value beyond
  // the low end and the count as an index.
  for (int32_t index = -1; index <= FunctionIndexCount; ++index) {
    // Starts as true so that a miss has to clear it; a lookup that left the flag alone would fail
    // on the first gap.
    bool isThere = true;
    const TCellFunctionData* f = TXlsFunction::GetData(index, isThere);
    EXPECT_EQ(isThere, f != nullptr);
    if (!f) continue;
    ++found;
    EXPECT_EQ(f->Index(), index);
    // Compares addresses, not contents: an equal copy would not do. The one-argument overload
    // below must refer to the same object too.
    EXPECT_EQ(TXlsFunction::GetData(f->Name()), f) << Utf8(f->Name());
    EXPECT_EQ(&TXlsFunction::GetData(index), f);
  }
  // Adding or removing a worksheet function changes this total, so it has to be updated together
  // with the rows.
  EXPECT_EQ(found, 431);
  // Gaps inside the numbering and values around its edges. For example, 479 and 485 enclose the
  // block from IFERROR at 480 to AVERAGEIFS at 484, and 611 follows FLOOR.MATH at 610. 0x7FFF lies
  // just below 0x8000, where descriptors begin again with the macro commands.
  for (int32_t index : {-1, 103, 104, 110, 333, 368, 479, 485, 511, 576, 602, 607, 611, 623, 624, 0x7FFF}) {
    bool isThere = true;
    EXPECT_EQ(TXlsFunction::GetData(index, isThere), nullptr) << index;
    EXPECT_FALSE(isThere) << index;
  }
}

TEST(XlsFunction, MissingIndexRaisesParameterOutOfRange) {
  // The last value is 32786, the index form of macro command 18, which does not exist. Its message
  // still quotes the worksheet range 0 - 623.
  for (int32_t index : {103, 624, -1, 0x8000 + 18}) {
    try {
      // The overload without a flag has no way to report a miss except by throwing. Reaching the
      // next line therefore means failure, and the loop still goes on to the remaining indexes.
      TXlsFunction::GetData(index);
      ADD_FAILURE() << index;
    } catch (const ESarvexCoreException& e) {
      EXPECT_EQ(e.Code(), VevErr::ParameterNotInRange);
      const std::string number = std::to_string(index);
      EXPECT_EQ(e.Message(), u"Invalid value for parameter \"Function id\": " + std::u16string(number.begin(), number.end()) +
                                 u" is not on the range 0 - 623");
    }
  }
}

// Collects the names of reference, array and volatile functions and compares whole sets, so a
// function wrongly added to a class fails just as one that is missing from it.
TEST(XlsFunction, ClassesAndVolatility) {
  const std::set<std::u16string> returnsRef = {u"IF",       u"INDEX",    u"OFFSET", u"ABSREF",
                                               u"RELREF",   u"ARGUMENT", u"CHOOSE", u"INDIRECT"};
  const std::set<std::u16string> returnsArray = {u"LINEST",    u"TREND",    u"LOGEST", u"GROWTH",   u"TRANSPOSE",
                                                 u"MINVERSE", u"MMULT",    u"FREQUENCY", u"MUNIT"};
  const std::set<std::u16string> isVolatile = {
      u"RAND",     u"NOW",     u"OFFSET",    u"CELL",    u"INDIRECT", u"TODAY",         u"CANCEL.KEY",
      u"FOR",      u"WHILE",   u"BREAK",     u"NEXT",    u"INITIATE", u"REQUEST",       u"POKE",
      u"EXECUTE",  u"TERMINATE", u"RESTART", u"HELP",    u"GET.BAR",  u"GET.CELL",      u"GET.WORKSPACE",
      u"GET.WINDOW", u"GET.DOCUMENT", u"ELSE", u"ELSE.IF", u"END.IF", u"FOR.CELL"};
  std::set<std::u16string> seenRef, seenArray, seenVolatile;
  for (const TFunctionRow& row : WorksheetFunctionRows) {
    // Goes through the lookup instead of reading the row, so the classes and flags tested are
    // those of the finished descriptor.
    const TCellFunctionData* f = TXlsFunction::GetData(row.Name);
    ASSERT_NE(f, nullptr);
    if (f->ReturnType() == TFmReturnType::Ref) seenRef.insert(f->Name());
    if (f->ReturnType() == TFmReturnType::Array) seenArray.insert(f->Name());
    if (f->Volatile()) seenVolatile.insert(f->Name());
  }
  EXPECT_EQ(seenRef, returnsRef);
  EXPECT_EQ(seenArray, returnsArray);
  EXPECT_EQ(seenVolatile, isVolatile);
}

// Asks for parameter classes beyond the written pattern. SUMIFS starts with R and then repeats the
// pair R, V: positions 1, 3 and 5 give R, positions 2, 4 and 6 give V. NPV has no group, so its
// last letter R repeats from position 1 on.
TEST(XlsFunction, ParamTypeRepeatsTheLastLetterOrTheGroup) {
  struct TCase {
    std::u16string_view Function;
    std::vector<TFmReturnType> Expected; // positions 0, 1, ...
  } cases[] = {
      {u"SUMIFS", {R, R, V, R, V, R, V}},
      {u"COUNTIFS", {R, V, R, V, R}},
      {u"IFS", {V, R, V, R, V}},
      {u"IF", {V, R, R, R}},
      {u"NPV", {V, R, R, R, R}},
      {u"PI", {V, V, V}},
      {u"SUM", {R, R, R}},
      {u"MDETERM", {A, A}},
      {u"INDEX", {R, V, V, V, V}},
  };
  for (const auto& c : cases) {
    const TCellFunctionData* f = TXlsFunction::GetData(c.Function);
    ASSERT_NE(f, nullptr);
    // Positions may exceed what the function accepts: IF takes at most 3 arguments and PI none,
    // yet position 3 of IF and position 0 of PI still get a class instead of an error.
    for (size_t i = 0; i < c.Expected.size(); ++i)
      EXPECT_EQ(f->ParamType(static_cast<int32_t>(i)), c.Expected[i]) << Utf8(c.Function) << " argument " << i;
  }
  // Class strings no row has: a stray letter, an empty group, nothing at all.
  for (std::u16string_view bad : {u"VX", u"V()", u"", u"V("}) {
    // Built directly, since the class string is checked when a position is asked for and these
    // strings can't be reached through a lookup.
    const TCellFunctionData f(1000, u"X", 0, 255, true, V, std::u16string(bad));
    try {
      // Four positions are tried because the fault need not show at the first: in "VX" position 0
      // is a good V and the stray letter comes at position 1.
      for (int32_t i = 0; i < 4; ++i) f.ParamType(i);
      ADD_FAILURE() << Utf8(bad);
    } catch (const ESarvexCoreException& e) {
      // A malformed class string counts as an internal error, unlike an index out of range, which
      // is reported as a bad parameter.
      EXPECT_EQ(e.Code(), VevErr::InternalError);
      EXPECT_EQ(e.Message(), u"Sarvex: Internal Error.");
    }
  }
}

TEST(XlsFunction, OlderLimitsCapTheArgumentCountAt30) {
  {
    // The older limits hold for this block. They lower a maximum and never raise one: SUM drops
    // from 255 to 30 and REGISTER from 32 to 30, while IF keeps 3.
    const TVevConsts::TLimitsScope older(1);
    EXPECT_EQ(TXlsFunction::GetData(u"SUM")->MaxArgCount(), 30);
    EXPECT_EQ(TXlsFunction::GetData(u"IF")->MaxArgCount(), 3);
    EXPECT_EQ(TXlsFunction::GetData(u"REGISTER")->MaxArgCount(), 30);
  }
  // The same lookup gives 255 again after the scope ends, so the cap must not be stored for good
  // in the shared descriptor.
  EXPECT_EQ(TXlsFunction::GetData(u"SUM")->MaxArgCount(), 255);
}

TEST(XlsFunction, FutureFunctionsCarryThePrefixedName) {
  EXPECT_EQ(TXlsFunction::GetData(u"IFERROR")->FutureName(), u"_xlfn.IFERROR");
  EXPECT_EQ(TXlsFunction::GetData(u"CEILING.MATH")->FutureName(), u"_xlfn.CEILING.MATH");
  EXPECT_EQ(TXlsFunction::GetData(u"STDEV.S")->FutureName(), u"_xlfn.STDEV.S");
  EXPECT_EQ(TXlsFunction::GetData(u"SUM")->FutureName(), u"");
  bool found = false;
  // Index 0x8000 is macro command 0, BEEP. Macro commands and unknown functions have an empty
  // future name, like ordinary worksheet functions.
  EXPECT_EQ(TXlsFunction::GetData(0x8000, found)->FutureName(), u"");
  EXPECT_EQ(TXlsFunction::GetUnknownFunction(103).FutureName(), u"");

  std::set<std::u16string> notInXlsx;
  int futures = 0;
  for (const TFunctionRow& row : WorksheetFunctionRows) {
    const TCellFunctionData* f = TXlsFunction::GetData(row.Name);
    if (!f->IsFuture()) continue;
    ++futures;
    // Future functions may lie only in these two index ranges; a new one numbered elsewhere fails
    // here.
    EXPECT_TRUE((f->Index() >= 480 && f->Index() <= 484) || (f->Index() >= 512 && f->Index() <= 610));
    EXPECT_EQ(f->FutureName(), u"_xlfn." + f->Name());
    if (!f->FutureInXlsx()) notInXlsx.insert(f->Name());
  }
  EXPECT_EQ(futures, 89);
  // These five carry a prefixed name although FutureInXlsx is false, so a non-empty FutureName
  // does not by itself mean that the flag is set.
  EXPECT_EQ(notInXlsx, (std::set<std::u16string>{u"IFERROR", u"COUNTIFS", u"SUMIFS", u"AVERAGEIF", u"AVERAGEIFS"}));
}

// Macro commands are reached by plain number or by that number plus MacroCommandBit. Trailing
// spaces, as in "WORKSPACE ", belong to the expected names and must not be trimmed.
TEST(XlsFunction, MacroCommandsByNumber) {
  struct TCase {
    int32_t Number;
    const char16_t* Name; // null: no command
  } cases[] = {{0, u"BEEP"},         {17, u"RUN"},  {18, nullptr}, {95, u"WORKSPACE "}, {495, u"VIEW.DELETE "},
               {808, u"HIDEALL.INKANNOTS"}, {809, nullptr}, {-1, nullptr}, {123, nullptr}, {324, u"VBAActivate"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Number);
    bool found = true;
    const TCellFunctionData* f = TXlsFunction::GetDataMacro(c.Number, found);
    EXPECT_EQ(found, c.Name != nullptr);
    // A negative number is left out, because MacroCommandBit - 1 would fall below the macro range
    // and no longer stand for a command.
    if (c.Number >= 0) {
      // Starts as the opposite of the expected answer, so the lookup has to write the flag for
      // hits as well as for misses.
      bool viaIndex = !found;
      EXPECT_EQ(TXlsFunction::GetData(MacroCommandBit + c.Number, viaIndex), f);
      EXPECT_EQ(viaIndex, found);
    }
    if (!c.Name) {
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Name(), c.Name);
    EXPECT_EQ(f->Index(), MacroCommandBit + c.Number);
    EXPECT_EQ(f->MinArgCount(), 0);
    EXPECT_EQ(f->MaxArgCount(), 255);
    EXPECT_EQ(f->ReturnType(), TFmReturnType::Value);
    // Commands share one loose shape: 0 to 255 arguments, Value throughout, no flags set.
    EXPECT_EQ(f->ParamTypes(), u"V");
    EXPECT_FALSE(f->Volatile() || f->KeepArrayArgs() || f->IsFuture() || f->FutureInXlsx());
  }
  int commands = 0;
  for (int32_t n = 0; n < MacroCommandCount; ++n) {
    bool found = false;
    commands += TXlsFunction::GetDataMacro(n, found) != nullptr;
  }
  // Fewer than the slots tried, since numbers such as 18 and 123 have no command.
  EXPECT_EQ(commands, 396);
}

TEST(XlsFunction, UnknownIndexesGetOneDescriptorEach) {
  const TCellFunctionData& f = TXlsFunction::GetUnknownFunction(103);
  // A second request returns the same address, so callers may hold on to the reference and compare
  // descriptors by pointer.
  EXPECT_EQ(&TXlsFunction::GetUnknownFunction(103), &f);
  EXPECT_EQ(f.Name(), u"Unknown103");
  EXPECT_EQ(f.Index(), 103);
  EXPECT_EQ(f.MinArgCount(), 0);
  EXPECT_EQ(f.MaxArgCount(), 255);
  EXPECT_EQ(f.ParamType(7), TFmReturnType::Value);
  EXPECT_EQ(f.ReturnType(), TFmReturnType::Value);
  EXPECT_FALSE(f.Volatile() || f.IsFuture());
  EXPECT_EQ(TXlsFunction::GetUnknownFunction(-7).Name(), u"Unknown-7");

  // Threads racing for one new index all get the same descriptor.
  std::vector<const TCellFunctionData*> got(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element of a vector sized beforehand, so the results need no lock.
  // Index 4711 is first asked for here, which makes creation itself the contested step.
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&got, i] { got[i] = &TXlsFunction::GetUnknownFunction(4711); });
  // Joining comes before the comparison; it makes the threads' writes visible and keeps got alive
  // while they run.
  for (std::thread& t : threads) t.join();
  for (const TCellFunctionData* p : got) EXPECT_EQ(p, got[0]);
}

// The first row is complete and the second has an empty name. The message must quote 77, the index
// of the faulty row, and not its position in the table.
TEST(XlsFunction, RowWithoutNameRaisesError38) {
  const TFunctionRow rows[] = {{4, u"SUM", 0, 255, u"R", TFmReturnType::Value, 0},
                               {77, u"", 1, 1, u"R", TFmReturnType::Value, 0}};
  try {
    TXlsFunction::CreateFuncsByName(rows);
    FAIL();
  } catch (const ESarvexCoreException& e) {
    EXPECT_EQ(e.Message(), u"Function with index 77 is not defined. Verify your localized copy of FunctionNames.resx");
  }
}
