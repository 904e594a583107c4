#pragma once
// The descriptor of one worksheet function or macro-sheet command: its function index, its name,
// its argument limits and the classes of its arguments and result.
#include <cstdint>
#include <string>
#include <string_view>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

// Token class of a value: of a function's result, of each of its arguments and of a whole formula.
// In BIFF8 token ids these are the value (0x40), reference (0x20) and array (0x60) classes.
enum class TFmReturnType : int32_t { Value = 0, Ref = 1, Array = 2 };

// The prefix that marks a future function in BIFF8 add-in names and in XLSX formula text.
inline constexpr std::u16string_view FutureFunctionPrefix = u"_xlfn.";

// The argument limit of the older file formats, applied by MaxArgCount under their limits.
inline constexpr int32_t OlderFormatsMaxArgCount = 30;

// Immutable once built; tokens, parsers and converters refer to descriptors without owning them.
class TCellFunctionData : public TSarvexObject {
public:
  TCellFunctionData(int32_t index, std::u16string name, int32_t minArgCount, int32_t maxArgCount, bool notVolatile,
                    TFmReturnType returnType, std::u16string paramTypes);
  TCellFunctionData(int32_t index, std::u16string name, int32_t minArgCount, int32_t maxArgCount, bool notVolatile,
                    TFmReturnType returnType, std::u16string paramTypes, bool keepArrayArgs);
  TCellFunctionData(int32_t index, std::u16string name, int32_t minArgCount, int32_t maxArgCount, bool notVolatile,
                    TFmReturnType returnType, std::u16string paramTypes, bool isFuture, bool futureInXlsx);

  int32_t Index() const noexcept { return FIndex; }
  const std::u16string& Name() const noexcept { return FName; }
  int32_t MinArgCount() const noexcept { return FMinArgCount; }
  // The greatest number of arguments; no more than 30 while the older-limits switch is 1.
  int32_t MaxArgCount() const noexcept;
  bool Volatile() const noexcept { return FVolatile; }
  TFmReturnType ReturnType() const noexcept { return FReturnType; }
  const std::u16string& ParamTypes() const noexcept { return FParamTypes; }
  bool KeepArrayArgs() const noexcept { return FKeepArrayArgs; }
  bool IsFuture() const noexcept { return FIsFuture; }
  bool FutureInXlsx() const noexcept { return FFutureInXlsx; }
  // "_xlfn." and the name for a future function, empty for every other one.
  const std::u16string& FutureName() const noexcept { return FFutureName; }

  // The class expected of the argument at Position (0 for the first). A group in parentheses at
  // the end of the class string repeats for further arguments; without one the last letter does.
  // Raises the internal error for a letter other than V, R, A or -.
  TFmReturnType ParamType(int32_t position) const;

private:
  int32_t FIndex;
  std::u16string FName;
  int32_t FMinArgCount;
  int32_t FMaxArgCount;
  bool FVolatile;
  TFmReturnType FReturnType;
  std::u16string FParamTypes;
  bool FKeepArrayArgs = false;
  bool FIsFuture = false;
  bool FFutureInXlsx = false;
  std::u16string FFutureName;
};

} // namespace sarvex
