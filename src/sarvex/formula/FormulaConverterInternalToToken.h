#pragma once
// Stored formulas as public tokens, and back. Both directions agree: a stored formula converted
// to public tokens and back gives the same tokens (external names, user-defined calls and empty
// strings included).
#include <cstdint>
#include <memory>
#include <string>

#include "sarvex/formula/Token.h"

namespace sarvex {

class TExcelFile;
class TParsedTokenList;
class TBaseFunctionToken;
class IFormulaGlobals;

class TFormulaConverterInternalToToken {
public:
  // The public form of tokens stored in xls; globals (may be null) name external names.
  static std::shared_ptr<ITokenList> Convert(TExcelFile* xls, TParsedTokenList& tokens,
                                             const IFormulaGlobals* globals = nullptr);
  // The name a call is written under and its argument count; a user-defined call has no name of
  // its own here (its first operand names it) and one argument less.
  static std::u16string GetFuncName(const TBaseFunctionToken& token, int32_t& argumentCount, bool useFutureNames,
                                    bool& isUserDefined);
};

class TFormulaConverterTokenToInternal {
public:
  // The stored form of public tokens for xls. Tokens off the grid, calls with too many
  // arguments and lists that do not form one formula are refused, and nothing is returned.
  static std::unique_ptr<TParsedTokenList> Convert(TExcelFile* xls, const ITokenList& tokens);

private:
  class TBuilder;
  // Adds the call: a name the function table does not know is a user-defined function the
  // workbook knows (its name becomes the first operand); a future function ensures its add-in
  // name. Unknown names raise "Function not found", 255 or more arguments the argument error.
  static void AddFunction(TBuilder& builder, const TTokenFunction& token);
};

} // namespace sarvex
