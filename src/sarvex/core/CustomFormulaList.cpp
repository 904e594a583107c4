/*
 * Keeps user-defined functions findable by two names. The name dictionary owns every container;
 * the display-name dictionary holds plain pointers to those whose display name differs, so each
 * change must keep the two in step.
 */
#include "sarvex/core/CustomFormulaList.h"

namespace sarvex {

TCustomFormulaList::TCustomFormulaList()
    : FByName(StringComparer::InvariantCultureIgnoreCase()), FByDisplayName(StringComparer::OrdinalIgnoreCase()) {}

void TCustomFormulaList::Add(std::unique_ptr<TUserDefinedFunctionContainer> container) {
  const TUserDefinedFunction& fn = container->Function();
  const bool ownDisplayName = fn.DisplayName() != fn.Name();
  // Checked first so that a failure leaves both dictionaries as they were.
  if (FByName.ContainsKey(fn.Name()) || (ownDisplayName && FByDisplayName.ContainsKey(fn.DisplayName())))
    ThrowRepeatedKey();
  // Taken before the move below, which leaves container empty.
  TUserDefinedFunctionContainer* raw = container.get();
  FByName.Add(fn.Name(), std::move(container));
  if (ownDisplayName) FByDisplayName.Add(fn.DisplayName(), raw);
}

TUserDefinedFunctionContainer* TCustomFormulaList::GetValue(const std::u16string& name) const {
  return FByName.ContainsKey(name) ? FByName.GetItem(name).get() : nullptr;
}

TUserDefinedFunctionContainer* TCustomFormulaList::GetValueFromDisplayName(const std::u16string& displayName) const {
  if (FByDisplayName.ContainsKey(displayName)) return FByDisplayName.GetItem(displayName);
  // Functions whose two names are equal were never put in FByDisplayName, so they are sought by
  // name. The check below rejects a function named "Fn1" but displayed as "Total" when "Fn1" is
  // asked for.
  TUserDefinedFunctionContainer* byName = GetValue(displayName);
  if (byName && byName->Function().DisplayName() == byName->Function().Name()) return byName;
  return nullptr;
}

bool TCustomFormulaList::Remove(const std::u16string& name) {
  TUserDefinedFunctionContainer* container = GetValue(name);
  if (!container) return false;
  const std::u16string displayName = container->Function().DisplayName();
  // The pointer goes first, since removing the name entry frees the container it points to.
  if (displayName != container->Function().Name()) FByDisplayName.Remove(displayName);
  FByName.Remove(name);
  return true;
}

void TCustomFormulaList::Clear() {
  FByDisplayName.Clear();
  FByName.Clear();
}

} // namespace sarvex
