// Formula text against an independent compiler of formula text to BIFF8 tokens, Debian's
// python3-xlwt: for a table of formulas the token sequences (ids by base, integers, reference
// coordinates with their relative flags, function indexes and argument counts) must agree, apart
// from the listed places where the two deliberately differ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FormulaWorkbook.h"
#include "MissingRequirement.h"
#include "TestTempDir.h"
#include "TokenText.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/formula/FormulaConvertInternalToBiff8.h"
#include "sarvex/formula/FormulaConvertTextToInternal.h"

using namespace sarvex;
using namespace sarvex::test;

namespace {

// Reads one formula a line, writes a line of the decoded tokens of xlwt's bytes, a tab and the
// bytes themselves in hex.
constexpr const char* CompileScript = R"PY(
import sys, struct
from xlwt import ExcelFormula
def decode(b):
    out, i = [], 0
    while i < len(b):
        t = b[i]; i += 1
        base = ((t | 0x20) & 0x3F) if t & 0x40 else (t & 0x3F)
        if base == 0x19:
            flags = b[i]; data = struct.unpack_from('<H', b, i + 1)[0]; i += 3
            if flags & 0x04: i += (data + 1) * 2
            if flags & 0x10: out.append('fv4/1')
        elif base == 0x1E: out.append('int%d' % struct.unpack_from('<H', b, i)[0]); i += 2
        elif base == 0x1F: out.append('num%g' % struct.unpack_from('<d', b, i)[0]); i += 8
        elif base == 0x17:
            n, fl = b[i], b[i + 1]; i += 2 + n * (2 if fl & 1 else 1); out.append('str')
        elif base in (0x1C, 0x1D): out.append('%x:%d' % (base, b[i])); i += 1
        elif base == 0x21: out.append('f%d' % struct.unpack_from('<H', b, i)[0]); i += 2
        elif base == 0x22:
            out.append('fv%d/%d' % (struct.unpack_from('<H', b, i + 1)[0] & 0x7FFF, b[i])); i += 3
        elif base == 0x24:
            r, c = struct.unpack_from('<HH', b, i); i += 4
            out.append('ref%d,%d,%d,%d' % (r, c & 0xFF, c >> 15 & 1, c >> 14 & 1))
        elif base == 0x25:
            r1, r2, c1, c2 = struct.unpack_from('<HHHH', b, i); i += 8
            out.append('area%d,%d,%d,%d,%d%d%d%d' % (r1, c1 & 0xFF, r2, c2 & 0xFF, c1 >> 15 & 1, c1 >> 14 & 1, c2 >> 15 & 1, c2 >> 14 & 1))
        else: out.append('%x' % base)
    return ' '.join(out)
with open(sys.argv[1]) as src, open(sys.argv[2], 'w') as dst:
    for line in src:
        text = line.rstrip('\n')
        try:
            rpn = ExcelFormula.Formula(text).rpn()[2:]
            dst.write(decode(rpn) + '\t' + rpn.hex(' ') + '\n')
        except Exception: dst.write('error\n')
)PY";

// Our tokens in the same words.
std::string Words(const TParsedTokenList& list) {
  std::string out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TBaseParsedToken* t = list.GetToken(i);
    std::ostringstream w;
    if (auto* f = dynamic_cast<const TBaseFunctionToken*>(t)) {
      if (t->GetBaseId() == 0x21)
        w << "f" << f->FuncData->Index();
      else
        w << "fv" << f->FuncData->Index() << "/" << f->ArgCount;
    } else if (auto* d = dynamic_cast<const TIntDataToken*>(t)) {
      w << "int" << d->GetData();
    } else if (auto* d = dynamic_cast<const TNumDataToken*>(t)) {
      w << "num" << d->GetData();
    } else if (dynamic_cast<const TStrDataToken*>(t)) {
      w << "str";
    } else if (auto* d = dynamic_cast<const TBoolDataToken*>(t)) {
      w << "1d:" << int(d->GetData());
    } else if (auto* d = dynamic_cast<const TErrDataToken*>(t)) {
      w << "1c:" << int(d->GetData());
    } else if (auto* a = dynamic_cast<const TAreaToken*>(t)) {
      w << "area" << a->Row1 << "," << a->Col1 << "," << a->Row2 << "," << a->Col2 << "," << !a->Row1Abs << !a->Col1Abs
        << !a->Row2Abs << !a->Col2Abs;
    } else if (auto* r = dynamic_cast<const TRefToken*>(t)) {
      w << "ref" << r->Row << "," << r->Col << "," << !r->RowAbs << "," << !r->ColAbs;
    } else {
      w << std::hex << t->GetBaseId();
    }
    if (!out.empty()) out += ' ';
    out += w.str();
  }
  return out;
}

// The table of formulas both tests compile.
const std::vector<std::string> Formulas = {
    "1+2*3", "(1+2)*3", "2^3^2", "-2^2", "50%", "1-2-3", "8/4*2", "\"a\"&\"b\"", "1=2", "1<>2", "1<=2",
    "1>=2", "1<2", "1>2", "1+2=3&4", "1.5", "70000", "TRUE", "FALSE", "A1", "$A$1", "A$1", "$B2", "A1:B2",
    "$A$1:B$2", "IV65536", "A1+B2*C3", "SUM(1,2)", "SUM(A1:B2)", "ABS(A1)", "SUM(A1:B2,C3)", "ROUND(1.5,0)", "PI()",
    "NOW()", "IF(A1>1,2,3)", "MAX(A1:A3)-MIN(A1:A3)", "COUNTIF(A1:A3,\">1\")", "-A1", "--A1", "A1%%",
    "LEN(\"abc\")&\"x\"", "INDEX(A1:B2,1,2)", "ROWS(A1:B2)", "MDETERM(A1:B2)", "SUMPRODUCT(A1:A3,B1:B3)",
};

// xlwt's lines for the formulas: decoded tokens, a tab, the bytes in hex.
std::vector<std::string> CompileWithXlwt() {
  morvaine::test::TTempDir dir;
  std::string input;
  for (const auto& f : Formulas) input += f + "\n";
  const auto source = dir.Write("formulas.txt", input);
  const auto script = dir.Write("compile.py", CompileScript);
  const auto result = dir.Path / "tokens.txt";
  if (std::system(("/usr/bin/python3 '" + script.string() + "' '" + source.string() + "' '" + result.string() + "'").c_str()) != 0)
    return {};
  std::ifstream in(result);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Field(const std::string& line, int index) {
  const auto tab = line.find('\t');
  if (index == 0) return line.substr(0, tab);
  return tab == std::string::npos ? std::string() : line.substr(tab + 1);
}

} // namespace

TEST(FormulaTextInterop, AgreesWithXlwtTokens) {
  if (std::system("/usr/bin/python3 -c 'from xlwt import ExcelFormula' > /dev/null 2>&1") != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlwt is not installed (apt-get install python3-xlwt)";
  const std::vector<std::string>& formulas = Formulas;
  const std::vector<std::string> lines = CompileWithXlwt();
  ASSERT_EQ(lines.size(), formulas.size());
  std::vector<std::string> theirs;
  for (const auto& line : lines) theirs.push_back(Field(line, 0));

  TFormulaWorkbook wb;
  const TVevConsts::TLimitsScope biff8Limits(1);
  // Attributes (the jumps of IF, SUM of one argument) are compared by what they stand for. xlwt
  // reads no repeated sign and keeps only one of repeated percent signs; both are read here.
  const std::set<std::string> deliberate = {"--A1", "A1%%"};
  int agreed = 0;
  for (size_t i = 0; i < formulas.size(); ++i) {
    const std::string& f = formulas[i];
    SCOPED_TRACE(f);
    TFormulaConvertTextToInternal c(&wb, 1, false, u"=" + std::u16string(f.begin(), f.end()), true);
    c.Parse();
    const std::string ours = Words(*c.GetTokens());
    if (deliberate.contains(f)) continue;
    EXPECT_EQ(ours, theirs[i]);
    agreed += ours == theirs[i];
  }
  EXPECT_GT(agreed, 35);
}

// Our BIFF8 bytes of the text reader's tokens against xlwt's bytes: equal apart from the listed
// places where the two compilers deliberately choose differently.
TEST(FormulaTextInterop, Biff8BytesAgreeWithXlwt) {
  if (std::system("/usr/bin/python3 -c 'from xlwt import ExcelFormula' > /dev/null 2>&1") != 0)
    MORVAINE_SKIP_MISSING() << "python3-xlwt is not installed (apt-get install python3-xlwt)";
  const std::vector<std::string> lines = CompileWithXlwt();
  ASSERT_EQ(lines.size(), Formulas.size());
  TFormulaWorkbook wb;
  const TVevConsts::TLimitsScope biff8Limits(1);
  // Besides the two above, the text reader writes SUM of one argument as a call rather than the
  // SUM attribute and IF without its jump attributes; it gives SUM's arguments the reference
  // class that the function's table asks for where xlwt gives C3 the value class, and calls of
  // IF and INDEX the value class where xlwt gives the reference class.
  const std::set<std::string> deliberate = {"--A1", "A1%%", "SUM(A1:B2)", "SUM(A1:B2,C3)", "IF(A1>1,2,3)",
                                            "INDEX(A1:B2,1,2)"};
  int agreed = 0;
  for (size_t i = 0; i < Formulas.size(); ++i) {
    const std::string& f = Formulas[i];
    SCOPED_TRACE(f);
    if (deliberate.contains(f)) continue;
    TFormulaConvertTextToInternal c(&wb, 1, false, u"=" + std::u16string(f.begin(), f.end()), true);
    c.Parse();
    auto tokens = c.GetTokens();
    int32_t cce = 0;
    const std::vector<uint8_t> bytes = TFormulaConvertInternalToBiff8::GetTokenData(&wb, *tokens, TFormulaType::Normal, cce);
    EXPECT_EQ(cce, static_cast<int32_t>(bytes.size()));
    std::string ours;
    char buf[4];
    for (uint8_t b : bytes) {
      snprintf(buf, sizeof buf, ours.empty() ? "%02x" : " %02x", b);
      ours += buf;
    }
    EXPECT_EQ(ours, Field(lines[i], 1));
    agreed += ours == Field(lines[i], 1);
  }
  EXPECT_GT(agreed, 35);
}
