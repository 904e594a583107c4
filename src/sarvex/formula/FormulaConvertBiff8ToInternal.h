#pragma once
// Reads the bytes of a BIFF8 parsed formula (the tokens in reverse Polish order, followed by the
// extra data of their array constants and memory areas) into a token list.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class INameRecordList;
class IReferences;
class TFunctionCache;
class TParsedTokenList;

// Maps the byte positions of one formula's tokens to the indexes of the tokens read there, so
// that jump targets and memory extents, stored as byte distances, become token indexes.
class TTokenOffset : public TSarvexObject {
public:
  void Add(int32_t position, int32_t tokenIndex) { FMap[position] = tokenIndex; }
  // Raises adapter error 4 for a position where no token starts.
  int32_t Get_Item(int32_t position) const;
  // A token was taken out of the list: every later index drops by one.
  void RemovedToken(int32_t tokenIndex);
  std::vector<int32_t> Get_Keys() const;

private:
  std::map<int32_t, int32_t> FMap;
};

class TFormulaConvertBiff8ToInternal {
public:
  static TFormulaConvertBiff8ToInternal Create() { return TFormulaConvertBiff8ToInternal(); }

  // 3-D references to sheets of this workbook are then read as plain references.
  void ConvertLocal3dRefsToRefs(const IReferences* references) noexcept { FLocalReferences = references; }

  // Reads Length bytes of tokens from Start in Data; array constants and memory rectangles are
  // read from Data after them. Row and Col are the owning cell's (0-based; -1 for none) and only
  // name it in errors. Relative reads 3-D references as relative ones (shared formulas, names,
  // conditional formats, validations); ObjectFormula reads tTbl as an embedded object. Names
  // may be null; Cache must not be.
  std::unique_ptr<TParsedTokenList> ParseRPN(INameRecordList* names, int32_t row, int32_t col,
                                             std::span<const uint8_t> data, int32_t start, int32_t length,
                                             bool relative, bool objectFormula, TFunctionCache* cache,
                                             bool& hasSubtotal, bool& hasAggregate);
  std::unique_ptr<TParsedTokenList> ParseRPN(INameRecordList* names, int32_t row, int32_t col,
                                             std::span<const uint8_t> data, int32_t start, int32_t length,
                                             bool relative, TFunctionCache* cache);
  // Where the extra data the last ParseRPN read ended: the end of its tokens when they have none,
  // and when the formula could not be read.
  int32_t ExtraEnd() const noexcept { return FExtraEnd; }

private:
  class TRpnReader;
  // Reads a function token whose operand starts at Operand: a fixed-argument call (its
  // function must be known) or a variable-argument call (an unknown index is kept; SUBTOTAL
  // is marked; a user-defined call naming "_xlfn." and a known function becomes that function).
  // Returns the operand's size.
  static int32_t Evaluate(TRpnReader& reader, uint8_t id, int32_t operand);

  bool FRelative = false;
  bool FObjectFormula = false;
  TFunctionCache* FCache = nullptr;
  const IReferences* FLocalReferences = nullptr;
  int32_t FExtraEnd = 0;
};

} // namespace sarvex
