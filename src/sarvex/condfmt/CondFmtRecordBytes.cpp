/*
 * Decodes and encodes little-endian fields of a record body held as a byte vector. On reading, the
 * accessors pass through Need before touching a byte, so a short body ends in an exception rather
 * than a read past the end. On writing, TRecordWriter's multi-byte values go through Put, which
 * shares Pos with the caller. ReadFormula and EncodeFormula hand token bytes to the converters and
 * settle how far the position moves.
 */
#include "sarvex/condfmt/CondFmtRecordBytes.h"

#include <algorithm>
#include <bit>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/FormulaConvertBiff8ToInternal.h"
#include "sarvex/formula/FormulaConvertInternalToBiff8.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/workbook/TokenManipulator.h"

namespace sarvex::condfmt {

void InvalidRecord() { XlsMessages::ThrowException(XlsErr{33}); }

// The arguments are 64-bit, so pos + count cannot wrap for 32-bit callers. A count of 0 exactly at
// the end passes.
void Need(std::span<const uint8_t> data, int64_t pos, int64_t count) {
  if (pos < 0 || count < 0 || pos + count > static_cast<int64_t>(data.size())) InvalidRecord();
}

uint32_t Byte(std::span<const uint8_t> data, int64_t pos) {
  Need(data, pos, 1);
  return data[static_cast<size_t>(pos)];
}

uint32_t Word(std::span<const uint8_t> data, int64_t pos) {
  Need(data, pos, 2);
  return data[static_cast<size_t>(pos)] | (static_cast<uint32_t>(data[static_cast<size_t>(pos) + 1]) << 8);
}

uint32_t Dword(std::span<const uint8_t> data, int64_t pos) { return Word(data, pos) | (Word(data, pos + 2) << 16); }

// Starts from the highest byte, so the result does not depend on the byte order of the machine.
double Double(std::span<const uint8_t> data, int64_t pos) {
  Need(data, pos, 8);
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | data[static_cast<size_t>(pos) + static_cast<size_t>(i)];
  return std::bit_cast<double>(bits);
}

std::vector<uint8_t> JoinedData(const TxBaseRecord& record) {
  std::vector<uint8_t> data = record.Data;
  for (const TContinueRecord* piece = record.Continue.get(); piece; piece = piece->Continue.get())
    data.insert(data.end(), piece->Data.begin(), piece->Data.end());
  return data;
}

void TRecordWriter::Put(uint64_t value, int32_t count) {
  if (Data) {
    const size_t end = static_cast<size_t>(Pos) + static_cast<size_t>(count);
    if (Data->size() < end) Data->resize(end, 0);
    // Past the value's eight bytes (long runs of zeros) the bytes are 0.
    for (int32_t i = 0; i < count; ++i)
      (*Data)[static_cast<size_t>(Pos + i)] = i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
  }
  // Pos moves without Data too, so the same calls can first measure a record and then write it.
  Pos += count;
}

void TRecordWriter::F64(double value) { Put(std::bit_cast<uint64_t>(value), 8); }

void TRecordWriter::Bytes(std::span<const uint8_t> bytes) {
  if (Data) {
    const size_t end = static_cast<size_t>(Pos) + bytes.size();
    if (Data->size() < end) Data->resize(end, 0);
    std::copy(bytes.begin(), bytes.end(), Data->begin() + Pos);
  }
  Pos += static_cast<int32_t>(bytes.size());
}

std::unique_ptr<TParsedTokenList> ReadFormula(std::span<const uint8_t> data, int32_t& pos, int32_t cce,
                                              INameRecordList* names, TFunctionCache* cache,
                                              const IReferences* references) {
  if (cce == 0) return nullptr;
  Need(data, pos, cce);
  TFormulaConvertBiff8ToInternal converter = TFormulaConvertBiff8ToInternal::Create();
  if (references) converter.ConvertLocal3dRefsToRefs(references);
  std::unique_ptr<TParsedTokenList> formula = converter.ParseRPN(names, -1, -1, data, pos, cce, true, cache);
  // cce covers the tokens alone; array data follows them. With cce 20 and a total of 31, pos moves
  // by 31.
  const int32_t written =
      formula && formula->Count() > 0 ? TTokenManipulator::TotalSizeWithArray(*formula, TFormulaType::CondFmt) : 0;
  pos += std::max(cce, written);
  Need(data, 0, pos);
  // An empty list becomes null, so callers have one form of "no formula" to test.
  if (formula && formula->Count() == 0) formula.reset();
  return formula;
}

TEncodedFormula EncodeFormula(TParsedTokenList* formula, INameRecordList* names) {
  TEncodedFormula result;
  if (formula && formula->Count() > 0)
    result.Bytes = TFormulaConvertInternalToBiff8::GetTokenData(names, *formula, TFormulaType::CondFmt, result.Rpn);
  // The limit applies to all the bytes, not only to the Rpn part.
  if (result.Bytes.size() > 0xFFFF) XlsMessages::ThrowException(XlsErr::ErrBadFormula);
  return result;
}

} // namespace sarvex::condfmt
