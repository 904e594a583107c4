// The worksheet-function table against the function list of an independent reader, Debian's
// python3-xlrd: ids, names, argument limits (at the BIFF8 limit of 30) and argument and result
// classes must agree, apart from the listed differences where this table deliberately differs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "TestTempDir.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/formula/XlsFunction.h"
#include "MissingRequirement.h"

using namespace sarvex;

namespace {

constexpr const char* DumpScript = R"PY(
import sys, xlrd.formula as f
with open(sys.argv[1], 'w') as out:
    for index, d in sorted(f.func_defs.items()):
        name, lo, hi, _flags, _known, ret, args = d
        out.write('%d\t%s\t%d\t%d\t%s\t%s\n' % (index, name, lo, hi, ret, args or '-'))
)PY";

TFmReturnType ClassOf(char c) {
  return c == 'R' ? TFmReturnType::Ref : c == 'A' ? TFmReturnType::Array : TFmReturnType::Value;
}

} // namespace

TEST(FunctionTableInterop, AgreesWithXlrdFunctionList) {
  if (std::system("/usr/bin/python3 -c 'import xlrd.formula' > /dev/null 2>&1") != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlrd is not installed (apt-get install python3-xlrd)";
  morvaine::test::TTempDir dir;
  const auto script = dir.Write("dump.py", DumpScript);
  const auto list = dir.Path / "functions.tsv";
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script.string() + "' '" + list.string() + "'").c_str()), 0);

  const TVevConsts::TLimitsScope biff8Limits(1); // the list gives BIFF8's limit of 30 arguments
  std::set<std::string> differences;
  std::ifstream in(list);
  int compared = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    int32_t index = 0, lo = 0, hi = 0;
    std::string name, ret, args;
    fields >> index >> name >> lo >> hi >> ret >> args;
    ASSERT_FALSE(fields.fail()) << line;
    ++compared;
    const std::string id = std::to_string(index);
    bool found = false;
    const TCellFunctionData* f = TXlsFunction::GetData(index, found);
    if (!f) {
      differences.insert(id + " absent");
      continue;
    }
    if (f->Name() != std::u16string(name.begin(), name.end())) differences.insert(id + " name");
    if (f->MinArgCount() != lo) differences.insert(id + " min");
    if (f->MaxArgCount() != hi) differences.insert(id + " max");
    if (f->ReturnType() != ClassOf(ret[0])) differences.insert(id + " returns");
    // Class strings are compared by what they mean for each argument position.
    const TCellFunctionData theirs(index, u"", lo, hi, true, TFmReturnType::Value, std::u16string(args.begin(), args.end()));
    for (int32_t pos = 0; pos < std::max(hi, f->MaxArgCount()); ++pos)
      if (f->ParamType(pos) != theirs.ParamType(pos)) {
        differences.insert(id + " classes");
        break;
      }
  }
  EXPECT_GT(compared, 250);
  const std::set<std::string> deliberate = {
      // IF and CHOOSE give the reference of the branch they pick.
      "1 returns", "100 returns",
      // FIXED takes its number alone; the decimals are optional.
      "14 min",
      // Index 92 is the chart-series function SERIES (4 or 5 value arguments); SERIESSUM is an
      // add-in function with no BIFF8 index of its own.
      "92 name", "92 max", "92 classes",
      // GETPIVOTDATA takes field and item pairs after its first two arguments, all as values.
      "358 max", "358 classes",
      // PHONETIC reads the reference it is given.
      "360 classes",
      // The Thai text functions and RTD have no row of their own.
      "368 absent", "369 absent", "370 absent", "371 absent", "372 absent", "373 absent", "374 absent", "375 absent",
      "376 absent", "377 absent", "378 absent", "379 absent"};
  EXPECT_EQ(differences, deliberate);
}
