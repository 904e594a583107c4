#pragma once
// A structured reference to a table ("Table1[Col]", "[@Col]"), held as the table name and the
// text between its outer brackets; the reader completes it once the workbook's tables are known.
#include <cstdint>
#include <string>

#include "sarvex/formula/BaseParsedToken.h"

namespace sarvex {

class TExcelFile;

class TStructRefToken : public TBaseParsedToken {
public:
  TStructRefToken(TExcelFile* xls, bool readingXlsx, int32_t position, std::u16string_view formulaText,
                  std::u16string argsText, std::u16string tableName, int32_t externIndex);
  std::u16string TableName;
  std::u16string ArgsText;
  int32_t ExternIndex;

  // The id of the error constant; the base id -1 tells it apart.
  int32_t Get_GetId() const override { return 0x1C; }
  int32_t Get_GetBaseId() const override { return -1; }
  TBaseParsedToken* MemberwiseClone() const override { return new TStructRefToken(*this); }
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TStructRefToken(const TStructRefToken&) = default;
};

// A structured reference read from XLSX, to be completed when all tables are known.
struct TPendingStructRef {
  TStructRefToken* Token = nullptr;
  std::u16string ArgsText;
  int32_t StartCol = 0;
  int32_t StartRow = 0;
  int32_t FormulaSheet = -1;
};

} // namespace sarvex
