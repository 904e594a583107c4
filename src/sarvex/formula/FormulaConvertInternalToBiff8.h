#pragma once
// Writes a token list as the bytes of a BIFF8 parsed formula: the tokens in reverse Polish order,
// then the extra data of their array constants and memory areas.
#include <cstdint>
#include <vector>

namespace sarvex {

class INameRecordList;
class TParsedTokenList;
class TStructRefToken;
struct TXlsCellRange;

// BIFF8 has no structured references: each is written as the 3-D area it denotes, or as a 3-D
// area error when it denotes none. Both forms take the same bytes, so sizes need no resolver.
class IStructRefAreas {
public:
  virtual ~IStructRefAreas() = default;
  // The EXTERNSHEET index and 0-based area of the reference; false when it does not resolve,
  // with externSheet an index the error area may name.
  virtual bool Resolve(TStructRefToken& token, int32_t& externSheet, TXlsCellRange& area) = 0;
};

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
  // alone. Names may be null: future functions then point at name 0. Without structRefs a
  // structured reference is written as an area error on EXTERNSHEET 0. Moves Tokens' position.
  static std::vector<uint8_t> GetTokenData(INameRecordList* names, TParsedTokenList& tokens, TFormulaType kind,
                                           int32_t& rpnLength, IStructRefAreas* structRefs = nullptr);
};

} // namespace sarvex
