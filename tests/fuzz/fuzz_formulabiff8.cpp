// Feeds arbitrary bytes to the BIFF8 formula reader. The first byte picks the options (relative
// mode, object formula, 3-D references to local sheets, BIFF8 limits, the kind of formula written
// back), the next two the length of the tokens; the rest is the formula with its extra data. A
// reading must give a token list or raise the library's own error; what was read must write, and
// what was written must read back and write again to the same bytes.
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/formula/FormulaConvertBiff8ToInternal.h"
#include "sarvex/formula/FormulaConvertInternalToBiff8.h"
#include "sarvex/formula/FormulaWorkbook.h"
#include "sarvex/formula/IReferences.h"
#include "sarvex/formula/ParsedTokenList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace sarvex;

namespace {

struct TEvenSheetsAreLocal : IReferences {
  bool IsLocalSheet(int32_t externSheet) const override { return externSheet % 2 == 0; }
};

std::unique_ptr<TParsedTokenList> ReadFormula(test::TFormulaWorkbook& wb, uint8_t options,
                                              std::span<const uint8_t> bytes, int32_t cce) {
  static const TEvenSheetsAreLocal local;
  auto c = TFormulaConvertBiff8ToInternal::Create();
  if (options & 0x04) c.ConvertLocal3dRefsToRefs(&local);
  bool subtotal = false;
  bool aggregate = false;
  return c.ParseRPN(&wb, 1, 1, bytes, 0, cce, (options & 0x01) != 0, (options & 0x02) != 0, &wb.Cache, subtotal,
                    aggregate);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 65536) return 0;
  const uint8_t options = data[0];
  const int32_t cce = data[1] | (data[2] << 8);
  // A copy of exactly the formula's bytes, so that any read past them is caught.
  const std::vector<uint8_t> bytes(data + 3, data + size);
  test::TFormulaWorkbook wb;
  wb.Names = {{u"Name", 0}, {u"_xlfn.IFERROR", 0}, {u"_xlfn.AGGREGATE", 0}, {u"_xlfn.NOSUCH", 0}};
  wb.AddInNames = {u"_xlfn.IFERROR", u"_xlfn.AGGREGATE", u"_xlfn.NOSUCH"};
  const TVevConsts::TLimitsScope limits((options & 0x08) ? 1 : 0);
  const auto kind = static_cast<TFormulaType>((options >> 4) % 5);
  std::unique_ptr<TParsedTokenList> tokens;
  try {
    tokens = ReadFormula(wb, options, bytes, cce);
  } catch (const ESarvexException&) {
    return 0;
  }
  std::vector<uint8_t> first;
  int32_t firstCce = 0;
  try {
    first = TFormulaConvertInternalToBiff8::GetTokenData(&wb, *tokens, kind, firstCce);
  } catch (const ESarvexException&) {
    return 0; // a token the kind of formula or the BIFF8 grid cannot hold
  }
  // What was written must read back and write again; an error on the way is the same fault.
  std::vector<uint8_t> second;
  int32_t secondCce = 0;
  try {
    auto again = ReadFormula(wb, options, first, firstCce);
    second = TFormulaConvertInternalToBiff8::GetTokenData(&wb, *again, kind, secondCce);
  } catch (const ESarvexException&) {
    std::abort();
  }
  if (second != first || secondCce != firstCce) std::abort();
  return 0;
}
