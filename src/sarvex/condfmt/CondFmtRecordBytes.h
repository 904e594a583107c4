#pragma once
// Reading and writing the fields of the future-record conditional-format records (CF12, CFEX):
// every read is checked against the body, and a field past its end raises "Invalid conditional
// format record." (error 33); formulas are read and encoded as conditional-format formulas.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sarvex {

class INameRecordList;
class IReferences;
class TFunctionCache;
class TParsedTokenList;
class TxBaseRecord;

namespace condfmt {

[[noreturn]] void InvalidRecord();
void Need(std::span<const uint8_t> data, int64_t pos, int64_t count);
uint32_t Byte(std::span<const uint8_t> data, int64_t pos);
uint32_t Word(std::span<const uint8_t> data, int64_t pos);
uint32_t Dword(std::span<const uint8_t> data, int64_t pos);
double Double(std::span<const uint8_t> data, int64_t pos);
// The body with the bodies of its continuation records appended.
std::vector<uint8_t> JoinedData(const TxBaseRecord& record);

// Writes little-endian values at Pos and moves it on; without Data only Pos moves. Data grows
// when it is too short.
struct TRecordWriter {
  std::vector<uint8_t>* Data;
  int32_t& Pos;

  void Put(uint64_t value, int32_t count);
  void U8(uint32_t value) { Put(value & 0xFF, 1); }
  void U16(uint32_t value) { Put(value & 0xFFFF, 2); }
  void U32(uint32_t value) { Put(value, 4); }
  void F64(double value);
  void Zeros(int32_t count) { Put(0, count); }
  void Bytes(std::span<const uint8_t> bytes);
};

// Little-endian values written at a fixed position of data, which grows when it is too short.
inline void Put16(std::vector<uint8_t>& data, int32_t pos, uint32_t value) { TRecordWriter{&data, pos}.U16(value); }
inline void Put32(std::vector<uint8_t>& data, int32_t pos, uint32_t value) { TRecordWriter{&data, pos}.U32(value); }

// The formula of cce bytes at pos (none for 0), which moves past it and past the extra data of
// its tokens. With references, 3-D references to this workbook's sheets become plain ones.
std::unique_ptr<TParsedTokenList> ReadFormula(std::span<const uint8_t> data, int32_t& pos, int32_t cce,
                                              INameRecordList* names, TFunctionCache* cache,
                                              const IReferences* references);

// A formula's BIFF8 bytes and the length of its tokens alone (cce); empty for none. A formula
// longer than a cce can say raises the bad-formula error.
struct TEncodedFormula {
  std::vector<uint8_t> Bytes;
  int32_t Rpn = 0;
};
TEncodedFormula EncodeFormula(TParsedTokenList* formula, INameRecordList* names);

} // namespace condfmt
} // namespace sarvex
