#pragma once
// The one place where the references inside a stored formula are read from and written to their
// BIFF8 form and rewritten when the workbook around the formula changes.
#include <cstdint>
#include <memory>
#include <span>

#include "sarvex/formula/FormulaConvertInternalToBiff8.h"
#include "sarvex/formula/ParsedTokenList.h"

namespace sarvex {

class IDataStream;
class INameRecordList;
class TFunctionCache;

class TTokenManipulator {
public:
  TTokenManipulator() = delete;

  // ---- BIFF8 form: creating a token list from its bytes, its size and writing it ----

  // Reads a formula of a cell, shared formula, array formula, name or chart link (see
  // TFormulaConvertBiff8ToInternal::ParseRPN) and tells whether it calls SUBTOTAL or AGGREGATE.
  static std::unique_ptr<TParsedTokenList> CreateFromBiff8(INameRecordList* names, int32_t row, int32_t col,
                                                           TFunctionCache* cache, bool relative,
                                                           std::span<const uint8_t> data, int32_t start,
                                                           int32_t length, bool& hasSubtotal, bool& hasAggregate);
  // Reads a drawing object's formula, where tTbl is an embedded object.
  static std::unique_ptr<TParsedTokenList> CreateObjFmlaFromBiff8(INameRecordList* names, int32_t row, int32_t col,
                                                                  TFunctionCache* cache, bool relative,
                                                                  std::span<const uint8_t> data, int32_t start,
                                                                  int32_t length);
  // The bytes SaveToStream writes after the length word: tokens and extra data.
  static int32_t TotalSizeWithArray(TParsedTokenList& tokens, TFormulaType kind);
  // Writes, when WriteLength is set, the length of the tokens as a word, then the tokens and their
  // extra data. Both refuse a formula parsed from a text longer than the BIFF8 formula limit.
  static void SaveToStream(INameRecordList* names, IDataStream& dataStream, TFormulaType kind, bool writeLength,
                           TParsedTokenList& tokens);

  // ---- Reference adjustment: insertions, deletions, copies, moves, sheets and names ----


};

} // namespace sarvex
