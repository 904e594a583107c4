#pragma once
// The base of every formula token. Tokens stand in a TParsedTokenList in reverse Polish order and
// report their BIFF8 token id. Ordinary tokens belong to the one list that holds them; static
// tokens (operators and the like) are process-wide and cached tokens (function calls, white space,
// array constants) belong to a workbook's function cache. FreeToken is the only way to drop a
// token: it leaves shared tokens alone.
#include <cstdint>
#include <string>

#include "sarvex/core/FormulaValue.h"

namespace sarvex {

class TSarvexFormatSettings;
class TParsedTokenList;
class TFunctionCache;
class TExcelFile;

// The base id of a token id: the reference, value and array variants fold into 0x00 to 0x3F.
constexpr int32_t CalcBaseToken(int32_t id) noexcept {
  return (id & 0x40) != 0 ? ((id | 0x20) & 0x3F) : (id & 0x3F);
}

class TBaseParsedToken {
public:
  explicit TBaseParsedToken(int32_t argCount) noexcept : ArgCount(argCount) {}
  virtual ~TBaseParsedToken() = default;

  // The number of complete sub-expressions before this token that it consumes.
  int32_t ArgCount;

  // A copy of the same class with every field copied.
  virtual TBaseParsedToken* MemberwiseClone() const = 0;
  virtual int32_t Get_GetId() const = 0;
  virtual int32_t Get_GetBaseId() const { return CalcBaseToken(Get_GetId()); }
  int32_t GetId() const { return Get_GetId(); }
  int32_t GetBaseId() const { return Get_GetBaseId(); }
  virtual int32_t Get_ExternSheet() const { return -1; }
  virtual void Set_ExternSheet(int32_t) {}
  // Steps List backwards over this token's operands.
  virtual void Flush(TParsedTokenList& list);
  virtual TBaseParsedToken* Clone() const { return MemberwiseClone(); }
  virtual TBaseParsedToken* FullClone(TFunctionCache* cache) const;
  virtual bool IsCached() const { return false; }
  virtual bool IsStatic() const { return false; }
  // The token to keep with the new id: this token changed in place, or another shared token.
  virtual TBaseParsedToken* SetId(int32_t newId, TFunctionCache* cache);
  virtual bool Same(const TBaseParsedToken* other) const;

  // Releases the token unless it is shared.
  static void FreeToken(TBaseParsedToken* token) noexcept;

  // The 1-based sheets of an extern-sheet entry and, for another open workbook, its file name.
  // 0xFF when the range can be reached; 0x2A (not available) for a workbook that is not open,
  // which is recorded with the workbook as unsupported.
  static int32_t ParseExternSheet(TExcelFile* xls, int32_t externSheet, std::u16string& fileName, int32_t& sheet1,
                                  int32_t& sheet2);
  int32_t ParseExternSheet(TExcelFile* xls, std::u16string& fileName, int32_t& sheet1, int32_t& sheet2) const {
    return ParseExternSheet(xls, Get_ExternSheet(), fileName, sheet1, sheet2);
  }

  // ---- One meaning of truth, number and order for every formula value. Texts are read and
  // compared under settings; dates1904 selects the date system a date text is read in.
  // Whether value has a truth value (numbers, "TRUE"/"FALSE" texts, booleans, missing arguments).
  static bool ExtToBool(const TFormulaValue& value, bool& result, const TSarvexFormatSettings& settings);
  // Whether value has a number: a boolean gives 1 or 0, the rest goes through GetDouble.
  static bool ExtToDouble(const TFormulaValue& value, double& result, bool dates1904,
                          const TSarvexFormatSettings& settings);
  static bool GetDouble(const TFormulaValue& value, double& result, bool dates1904,
                        const TSarvexFormatSettings& settings);
  // Texts (numbers, then dates) and the remaining kinds; never raises.
  static bool GetDoubleSlow(const TFormulaValue& value, double& result, bool dates1904,
                            const TSarvexFormatSettings& settings);
  // A number whose sign orders a against b, or an error value (#N/A for kinds without order).
  static TFormulaValue CompareValues(const TFormulaValue& a, const TFormulaValue& b,
                                     const TSarvexFormatSettings& settings);
  // Rounds half away from zero to digits decimal places (negative: tens, hundreds...).
  static double UpRound(double value, double digits);
  // The scale factor of UpRound: 10^digits built by repeated steps, digits clamped to -15..15.
  static double CalcFactor(double digits);


protected:
  TBaseParsedToken(const TBaseParsedToken&) = default;
  TBaseParsedToken& operator=(const TBaseParsedToken&) = delete;
};

// Tokens that calculation steps over: attributes, parentheses, memory tokens and the pointer into
// an array formula. Flushing one flushes the sub-expression before it.
class TIgnoreInCalcToken : public TBaseParsedToken {
public:
  explicit TIgnoreInCalcToken(int32_t argCount) noexcept : TBaseParsedToken(argCount) {}
  void Flush(TParsedTokenList& list) override;
};

} // namespace sarvex
