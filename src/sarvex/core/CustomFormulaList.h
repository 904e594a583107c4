#pragma once
// The registry of user-defined functions of a workbook: by stored name, and by display name for
// the functions whose display name differs.
#include <memory>
#include <string>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/UserDefinedFunction.h"
#include "sarvex/core/VevStringComparer.h"
#include "sarvex/core/uDictionary.h"

namespace sarvex {

class TCustomFormulaList : public TSarvexObject {
public:
  TCustomFormulaList();

  // Registers under the function's name, and under its display name when that differs. A name
  // already present raises the dictionary's duplicate-key error and leaves the list unchanged.
  void Add(std::unique_ptr<TUserDefinedFunctionContainer> container);
  // The container registered under that name, or null.
  TUserDefinedFunctionContainer* GetValue(const std::u16string& name) const;
  // The container whose display name it is, or null.
  TUserDefinedFunctionContainer* GetValueFromDisplayName(const std::u16string& displayName) const;
  // Frees the container and its function; false when no container has the name.
  bool Remove(const std::u16string& name);
  void Clear();
  int32_t Count() const { return FByName.Count(); }

private:
  TuDictionary<std::u16string, std::unique_ptr<TUserDefinedFunctionContainer>> FByName;
  TuDictionary<std::u16string, TUserDefinedFunctionContainer*> FByDisplayName; // not owning
};

} // namespace sarvex
