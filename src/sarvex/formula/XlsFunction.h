#pragma once
// The process-wide table of worksheet functions and macro-sheet commands, looked up by name and
// by function index. Built once on first use; read-only afterwards, except for the descriptors
// of unknown indexes, which are added on demand under a lock.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "sarvex/formula/CellFunctionData.h"
#include "sarvex/formula/FunctionTable.h"

namespace sarvex {

// Function indexes that other parts of the formula model single out.
inline constexpr int32_t SumFunctionIndex = 4;
inline constexpr int32_t UserDefinedFunctionIndex = 255;
inline constexpr int32_t SubtotalFunctionIndex = 344;
inline constexpr int32_t AggregateFunctionIndex = 515;
// Bit 15 of a BIFF8 function number marks a macro-sheet command.
inline constexpr int32_t MacroCommandBit = 0x8000;

class TXlsFunction {
public:
  TXlsFunction() = delete;

  // The worksheet function named exactly Name (upper case, without any prefix), or null.
  static const TCellFunctionData* GetData(std::u16string_view name);
  // The descriptor of a function index (a macro-sheet command when bit 15 is set), or null with
  // Found false.
  static const TCellFunctionData* GetData(int32_t index, bool& found);
  // The same; raises "Invalid value for parameter" when the index has no descriptor.
  static const TCellFunctionData& GetData(int32_t index);
  // The macro-sheet command of a command number, or null with Found false.
  static const TCellFunctionData* GetDataMacro(int32_t index, bool& found);
  // A descriptor for an index the table does not hold: "Unknown" and the index, 0 to 255 value
  // arguments. Every request for one index answers the same descriptor.
  static const TCellFunctionData& GetUnknownFunction(int32_t index);

  // The descriptors of the given rows, in their order; raises error 38 for a row without a name.
  static std::vector<std::unique_ptr<TCellFunctionData>>
  CreateFuncsByName(std::span<const TFunctionRow> rows = WorksheetFunctionRows);
  // The descriptors of the macro-sheet commands, in the order of their rows.
  static std::vector<std::unique_ptr<TCellFunctionData>> CreateMacroFunc();
};

} // namespace sarvex
