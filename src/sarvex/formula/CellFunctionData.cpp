/*
 * Builds function descriptors and answers two questions about their arguments: how many are
 * allowed and which token class each one takes. The three constructors share the first one, so the
 * optional flags keep their false defaults unless a longer form sets them. MaxArgCount depends on
 * a process-wide switch, while ParamType depends only on the class string and the position.
 */
#include "sarvex/formula/CellFunctionData.h"

#include <utility>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

// The flag arrives negated: passing true for notVolatile stores false in FVolatile.
TCellFunctionData::TCellFunctionData(int32_t index, std::u16string name, int32_t minArgCount, int32_t maxArgCount,
                                     bool notVolatile, TFmReturnType returnType, std::u16string paramTypes)
    : FIndex(index), FName(std::move(name)), FMinArgCount(minArgCount), FMaxArgCount(maxArgCount),
      FVolatile(!notVolatile), FReturnType(returnType), FParamTypes(std::move(paramTypes)) {}

TCellFunctionData::TCellFunctionData(int32_t index, std::u16string name, int32_t minArgCount, int32_t maxArgCount,
                                     bool notVolatile, TFmReturnType returnType, std::u16string paramTypes,
                                     bool keepArrayArgs)
    : TCellFunctionData(index, std::move(name), minArgCount, maxArgCount, notVolatile, returnType,
                        std::move(paramTypes)) {
  // A delegating constructor cannot initialize members in its list, so the flag is set after the
  // shared constructor has run.
  FKeepArrayArgs = keepArrayArgs;
}

TCellFunctionData::TCellFunctionData(int32_t index, std::u16string name, int32_t minArgCount, int32_t maxArgCount,
                                     bool notVolatile, TFmReturnType returnType, std::u16string paramTypes,
                                     bool isFuture, bool futureInXlsx)
    : TCellFunctionData(index, std::move(name), minArgCount, maxArgCount, notVolatile, returnType,
                        std::move(paramTypes)) {
  FIsFuture = isFuture;
  FFutureInXlsx = futureInXlsx;
  // Reads FName because the name parameter has already been moved from. The prefix plus "IFNA"
  // gives "_xlfn.IFNA".
  if (FIsFuture) FFutureName = std::u16string(FutureFunctionPrefix) + FName;
}

int32_t TCellFunctionData::MaxArgCount() const noexcept {
  // The switch is read on each call, so one descriptor can answer 255 at one time and 30 at
  // another.
  return TVevConsts::Get_OlderLimits() == 1 && FMaxArgCount > OlderFormatsMaxArgCount ? OlderFormatsMaxArgCount
                                                                                        : FMaxArgCount;
}

TFmReturnType TCellFunctionData::ParamType(int32_t position) const {
  const int64_t len = static_cast<int64_t>(FParamTypes.size());
  const size_t openAt = FParamTypes.find(u'(');
  const int64_t open = openAt == std::u16string::npos ? -1 : static_cast<int64_t>(openAt);
  int64_t pos = position;
  int64_t last = len - 1;
  if (open >= 0 && pos >= open) {
    ++pos; // step over "("
    --last; // the closing ")" is no letter
  }
  if (pos > last) {
    if (open < 0) {
      pos = len - 1;
    } else {
      // Leaves out everything before the group and both parentheses. An empty group gives 0, which
      // must be refused before the modulo below divides by it.
      const int64_t groupLen = len - open - 2;
      if (groupLen <= 0) TVevMessages::ThrowException(VevErr::InternalError);
      // In "VR(AV)" the group opens at 2 and has 2 letters. Position 4 becomes 5 after the step
      // over "(", and (5 - 2 - 1) % 2 + 2 + 1 is 3, the A again.
      pos = ((pos - open - 1) % groupLen) + open + 1;
    }
  }
  // Catches a negative position, and also an empty class string, for which the last-letter rule
  // gives -1.
  if (pos < 0 || pos >= len) TVevMessages::ThrowException(VevErr::InternalError);
  switch (FParamTypes[static_cast<size_t>(pos)]) {
  case u'V':
  case u'-':
    return TFmReturnType::Value;
  case u'R':
    return TFmReturnType::Ref;
  case u'A':
    return TFmReturnType::Array;
  default:
    TVevMessages::ThrowException(VevErr::InternalError);
  }
}

} // namespace sarvex
