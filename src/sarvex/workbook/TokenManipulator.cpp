/*
 * Moves formulas between BIFF8 bytes and token lists by handing the work to the two formula
 * converters. Reading differs for cell-like and drawing-object formulas only in one parser flag
 * and in what is reported back. Sizing and writing share the same length check and the same
 * encoder, which yields the tokens and their extra data as one buffer.
 */
#include "sarvex/workbook/TokenManipulator.h"

#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/formula/FormulaConvertBiff8ToInternal.h"
#include "sarvex/formula/StructRefToken.h"
#include "sarvex/records/DataStream.h"

namespace sarvex {

// ---- BIFF8 form

std::unique_ptr<TParsedTokenList> TTokenManipulator::CreateFromBiff8(INameRecordList* names, int32_t row, int32_t col,
                                                                     TFunctionCache* cache, bool relative,
                                                                     std::span<const uint8_t> data, int32_t start,
                                                                     int32_t length, bool& hasSubtotal,
                                                                     bool& hasAggregate) {
  auto converter = TFormulaConvertBiff8ToInternal::Create();
  return converter.ParseRPN(names, row, col, data, start, length, relative, false, cache, hasSubtotal, hasAggregate);
}

std::unique_ptr<TParsedTokenList> TTokenManipulator::CreateObjFmlaFromBiff8(INameRecordList* names, int32_t row,
                                                                            int32_t col, TFunctionCache* cache,
                                                                            bool relative,
                                                                            std::span<const uint8_t> data,
                                                                            int32_t start, int32_t length,
                                                                            int32_t* extraEnd) {
  // ParseRPN needs somewhere to put these two flags; this caller has no use for them, so they are
  // dropped.
  bool hasSubtotal = false;
  bool hasAggregate = false;
  auto converter = TFormulaConvertBiff8ToInternal::Create();
  auto tokens =
      converter.ParseRPN(names, row, col, data, start, length, relative, true, cache, hasSubtotal, hasAggregate);
  // Read only after ParseRPN, since the converter learns the end of the extra data while parsing.
  if (extraEnd) *extraEnd = converter.ExtraEnd();
  return tokens;
}

namespace {

// A list parsed from a text longer than BIFF8 allows cannot be saved as XLS.
void CheckFormulaLength(const TParsedTokenList& tokens) {
  // A text exactly at the limit still passes.
  if (tokens.TextLength > TVevConsts::Get_Max_FormulaLen97_2003())
    TVevMessages::ThrowException(VevErr::FormulaTooLong, {std::u16string()});
}

} // namespace

// Encodes the whole formula just to count its bytes, so a call costs about as much as a write. The
// length word is not counted.
int32_t TTokenManipulator::TotalSizeWithArray(TParsedTokenList& tokens, TFormulaType kind) {
  CheckFormulaLength(tokens);
  int32_t rpnLength = 0;
  return static_cast<int32_t>(TFormulaConvertInternalToBiff8::GetTokenData(nullptr, tokens, kind, rpnLength).size());
}

void TTokenManipulator::SaveToStream(INameRecordList* names, IDataStream& dataStream, TFormulaType kind,
                                     bool writeLength, TParsedTokenList& tokens, IStructRefAreas* structRefs) {
  CheckFormulaLength(tokens);
  int32_t rpnLength = 0;
  // Encoding comes before any write because it also sets rpnLength. With 11 bytes of tokens and 8
  // of extra data, the word written is 11 and 19 bytes follow it, so a reader can tell where the
  // tokens end.
  const std::vector<uint8_t> bytes =
      TFormulaConvertInternalToBiff8::GetTokenData(names, tokens, kind, rpnLength, structRefs);
  if (writeLength) dataStream.Write16(static_cast<uint16_t>(rpnLength));
  dataStream.Write(bytes, static_cast<int32_t>(bytes.size()));
}

} // namespace sarvex
