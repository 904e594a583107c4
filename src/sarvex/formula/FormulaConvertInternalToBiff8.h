#pragma once
// Writes a token list as the bytes of a BIFF8 parsed formula: the tokens in reverse Polish order,
// then the extra data of their array constants and memory areas.
#include <cstdint>
#include <vector>

namespace sarvex {

class INameRecordList;
class TParsedTokenList;

// What a formula belongs to; it decides which tokens may be written (the others become #N/A).
enum class TFormulaType : int32_t {
  Normal = 0,         // cell, shared, array and drawing-object formulas
  Name = 1,           // defined names
  DataValidation = 2, // data validation
  CondFmt = 3,        // conditional formats
  Chart = 4,          // chart series links
};

class TFormulaConvertInternalToBiff8 {
public:
  TFormulaConvertInternalToBiff8() = delete;

  // The bytes of Tokens (tokens, then extra data) and, in RpnLength, the length of the tokens
  // alone. Names may be null: future functions then point at name 0. Moves Tokens' position.
  static std::vector<uint8_t> GetTokenData(INameRecordList* names, TParsedTokenList& tokens, TFormulaType kind,
                                           int32_t& rpnLength);
};

} // namespace sarvex
