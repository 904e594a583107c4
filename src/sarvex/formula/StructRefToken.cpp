#include "sarvex/formula/StructRefToken.h"

namespace sarvex {

TStructRefToken::TStructRefToken(TExcelFile*, bool, int32_t, std::u16string_view, std::u16string argsText,
                                 std::u16string tableName, int32_t externIndex)
    : TBaseParsedToken(0), TableName(std::move(tableName)), ArgsText(std::move(argsText)), ExternIndex(externIndex) {}

bool TStructRefToken::Same(const TBaseParsedToken* other) const {
  if (!TBaseParsedToken::Same(other)) return false;
  const auto* o = static_cast<const TStructRefToken*>(other);
  return o->TableName == TableName && o->ArgsText == ArgsText && o->ExternIndex == ExternIndex;
}

} // namespace sarvex
