#pragma once
// Transcodes the formula bytes of BIFF2, BIFF3, BIFF4 and BIFF5 files into BIFF8 token bytes,
// which the BIFF8 formula reader then reads as if the file had been BIFF8. Stretches that are the
// same in both formats are copied; only tokens whose layout differs are rewritten. Sheet
// references met on the way are collected in a TExternSheetList, whose indexes the 3-D tokens
// receive.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

// The little-endian words of token bytes, shared by the two directions of the converter. Callers
// check that the word lies inside the data.
namespace Biff5Bytes {
inline uint16_t Word(std::span<const uint8_t> data, size_t pos) {
  return static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
}
inline void PutWord(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
} // namespace Biff5Bytes

class TEncoding;
class TExternSheetList;
class TExternSheetInFileList;

namespace XlsTokens {
// Whether the token id, its class folded, is an operand whose bytes differ between the formats.
bool Is_tk_Operand(uint8_t id);
} // namespace XlsTokens

// The token that a conversion to the older form could not write.
class TFormulaErrorValue : public TSarvexObject {
public:
  explicit TFormulaErrorValue(int32_t tokenId) : TokenId(tokenId) {}
  int32_t TokenId;
};

class TBiff5FormulaConverter : public TSarvexObject {
public:
  // The sheets of this workbook a BIFF8 reference index names; false when it names another
  // workbook or no entry.
  using TSheetResolver = std::function<bool(int32_t externSheet, int32_t& firstSheet, int32_t& lastSheet)>;

  // Converts the tokens from start up to end (an index into data) of a version 2 to 5 formula.
  // nameFlag: the formula of a defined name, whose 2-D references become 3-D. eightBitStrings:
  // PtgStr holds a length byte and characters in encoding; else a BIFF8 string. fileSheets: the
  // file's own EXTERNSHEET list (BIFF2-4 only, may be null). The bytes after end are the values
  // of the formula's array constants, converted too. A token that cannot be converted, or a
  // formula that ends inside a token, raises "Error reading formula, Token Id: 0x.. is not
  // supported".
  void LoadBiff5(std::span<const uint8_t> data, int32_t start, bool nameFlag, int32_t version,
                 const TEncoding& encoding, bool eightBitStrings, const TExternSheetInFileList* fileSheets,
                 TExternSheetList& sheetReferences, int32_t end);

  // Converts BIFF8 tokens (from start to the end of data) into the BIFF5 form Pocket Excel
  // stores. Null when every token converted; otherwise the id of the first token the older form
  // cannot hold (shared-formula and table pointers, array constants, rows past 16383, sheets of
  // other workbooks or past 255), and the result is not to be used.
  std::unique_ptr<TFormulaErrorValue> LoadBiff8(std::span<const uint8_t> data, int32_t start,
                                                const TSheetResolver& sheets);

  // The converted tokens and the converted array-constant values after them.
  int32_t Get_Size() const { return static_cast<int32_t>(FTokens.size() + FExtra.size()); }
  int32_t Get_ExtraSize() const { return static_cast<int32_t>(FExtra.size()); }
  // Copies tokens then values into dest from destStart; they must fill dest exactly.
  void CopyToPtr(std::span<uint8_t> dest, int32_t destStart) const;
  // The tokens and values appended to a record prefix.
  void AppendTo(std::vector<uint8_t>& dest) const;

private:
  void ConvertOperand(std::span<const uint8_t> data, int32_t& pos, int32_t end, uint8_t id);
  void ConvertArray();
  void RowsAndCols(std::span<const uint8_t> src, bool area, bool relative);
  [[noreturn]] static void Fail(uint8_t id);

  std::vector<uint8_t> FTokens;
  std::vector<uint8_t> FExtra;
  int32_t FArrayPos = 0;
  int32_t FVersion = 5;
  int32_t FPrefix = -1;
  bool FNameFlag = false;
  const TEncoding* FEncoding = nullptr;
  const TExternSheetInFileList* FFileSheets = nullptr;
  TExternSheetList* FSheets = nullptr;
};

} // namespace sarvex
