/*
 * Gives entries value equality and a matching hash, so the list drops repeats while keeping the
 * order of first arrival.
 */
#include "sarvex/core/UnsupportedFormula.h"

#include "sarvex/core/Hashing.h"

namespace sarvex {

bool TUnsupportedFormula::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TUnsupportedFormula*>(other);
  return o && ErrorType == o->ErrorType && Cell == o->Cell && FuncName == o->FuncName && FileName == o->FileName;
}

int32_t TUnsupportedFormula::GetHashCode() const {
  return HashCoder::GetHash({ErrorType, Cell.GetHashCode(), HashCoder::Hash(FuncName), HashCoder::Hash(FileName)});
}

void TUnsupportedFormulaList::Add(std::unique_ptr<TUnsupportedFormula> entry) {
  if (!entry || FSet.contains(entry.get())) return;
  // The set borrows the raw pointer, so it has to be taken before the move leaves entry null.
  FSet.insert(entry.get());
  FList.push_back(std::move(entry));
}

} // namespace sarvex
