/*
 * Builds the function descriptors from the static row tables and answers lookups in them. A name
 * or an index is first turned into a row position, which then picks the descriptor from the
 * registry's vectors, so those vectors must keep the order of the rows. Indexes with the macro bit
 * are sent on to the macro table. Descriptors for unknown indexes live in a separate map that
 * grows on request under a lock.
 */
#include "sarvex/formula/XlsFunction.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "sarvex/core/VevMessages.h"

namespace sarvex {

namespace {

// Digits and the minus sign are ASCII, so widening each character gives the right UTF-16 text.
std::u16string DecimalText(int32_t value) {
  const std::string ascii = std::to_string(value);
  return std::u16string(ascii.begin(), ascii.end());
}

// The built descriptors, in the order of their table rows, so the precomputed positions of the
// table find them with one array access.
struct TFunctionRegistry {
  std::vector<std::unique_ptr<TCellFunctionData>> Functions = TXlsFunction::CreateFuncsByName();
  std::vector<std::unique_ptr<TCellFunctionData>> MacroFuncs = TXlsFunction::CreateMacroFunc();
  // Guards UnknownFuncs only; the two vectors are not changed after construction and are read
  // without it.
  std::mutex UnknownLock;
  // The map holds pointers, so a descriptor keeps its address when the map grows and references
  // handed out earlier stay valid.
  std::unordered_map<int32_t, std::unique_ptr<TCellFunctionData>> UnknownFuncs;
};

TFunctionRegistry& Registry() {
  // The language runs this initialisation once even when threads race; if building the tables
  // throws, the next call tries again.
  static TFunctionRegistry registry;
  return registry;
}

} // namespace

std::vector<std::unique_ptr<TCellFunctionData>> TXlsFunction::CreateFuncsByName(std::span<const TFunctionRow> rows) {
  std::vector<std::unique_ptr<TCellFunctionData>> result;
  result.reserve(rows.size());
  for (const TFunctionRow& r : rows) {
    // A nameless row raises an error instead of being skipped, since skipping it would shift the
    // position of every later row.
    if (r.Name.empty())
      TVevMessages::ThrowException(static_cast<VevErr>(38), {static_cast<int32_t>(r.Index)});
    const bool notVolatile = (r.Flags & RowVolatile) == 0;
    std::u16string name(r.Name), paramTypes(r.ParamTypes);
    // The two kinds of row use different constructors: RowFutureInXlsx is read only for future
    // functions and RowKeepArrayArgs only for the others.
    if (r.Flags & RowIsFuture)
      result.push_back(std::make_unique<TCellFunctionData>(r.Index, std::move(name), r.MinArgCount, r.MaxArgCount,
                                                           notVolatile, r.ReturnType, std::move(paramTypes), true,
                                                           (r.Flags & RowFutureInXlsx) != 0));
    else
      result.push_back(std::make_unique<TCellFunctionData>(r.Index, std::move(name), r.MinArgCount, r.MaxArgCount,
                                                           notVolatile, r.ReturnType, std::move(paramTypes),
                                                           (r.Flags & RowKeepArrayArgs) != 0));
  }
  return result;
}

std::vector<std::unique_ptr<TCellFunctionData>> TXlsFunction::CreateMacroFunc() {
  std::vector<std::unique_ptr<TCellFunctionData>> result;
  result.reserve(MacroCommandRows.size());
  // The stored id includes the macro bit: command 5 becomes 0x8005, the form GetData accepts.
  for (const TMacroCommandRow& r : MacroCommandRows)
    result.push_back(std::make_unique<TCellFunctionData>(MacroCommandBit + r.Number, std::u16string(r.Name), 0, 255,
                                                         true, TFmReturnType::Value, u"V"));
  return result;
}

const TCellFunctionData* TXlsFunction::GetData(std::u16string_view name) {
  const int32_t row = FindFunctionRow(name);
  return row < 0 ? nullptr : Registry().Functions[static_cast<size_t>(row)].get();
}

const TCellFunctionData* TXlsFunction::GetData(int32_t index, bool& found) {
  // Index 0x8005 goes on as command 5. Negative values are kept out first, because in two's
  // complement -1 has bit 15 set too.
  if (index >= 0 && (index & MacroCommandBit) != 0) return GetDataMacro(index & ~MacroCommandBit, found);
  // The range test comes before the array access; an index within range can still have no row,
  // which a negative entry marks.
  const int32_t row = index < 0 || index >= FunctionIndexCount ? -1 : FunctionRowByIndex[static_cast<size_t>(index)];
  found = row >= 0;
  return found ? Registry().Functions[static_cast<size_t>(row)].get() : nullptr;
}

const TCellFunctionData& TXlsFunction::GetData(int32_t index) {
  bool found = false;
  const TCellFunctionData* data = GetData(index, found);
  // The dereference below relies on ThrowException not returning, since data is null here.
  if (!found)
    TVevMessages::ThrowException(VevErr::ParameterNotInRange,
                                 {std::u16string_view(u"Function id"), index, 0, FunctionIndexCount - 1});
  return *data;
}

// Expects the bare command number, with the macro bit already removed.
const TCellFunctionData* TXlsFunction::GetDataMacro(int32_t index, bool& found) {
  const int32_t row = index < 0 || index >= MacroCommandCount ? -1 : MacroRowByNumber[static_cast<size_t>(index)];
  found = row >= 0;
  return found ? Registry().MacroFuncs[static_cast<size_t>(row)].get() : nullptr;
}

const TCellFunctionData& TXlsFunction::GetUnknownFunction(int32_t index) {
  TFunctionRegistry& registry = Registry();
  const std::lock_guard<std::mutex> lock(registry.UnknownLock);
  // Indexing the map creates an empty slot for a new index, which is filled below while the lock
  // is still held, so two threads cannot build the same descriptor twice.
  std::unique_ptr<TCellFunctionData>& slot = registry.UnknownFuncs[index];
  if (!slot)
    slot = std::make_unique<TCellFunctionData>(index, u"Unknown" + DecimalText(index), 0, 255, true,
                                               TFmReturnType::Value, u"V");
  return *slot;
}

} // namespace sarvex
