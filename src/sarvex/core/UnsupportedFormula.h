#pragma once
// Formulas that the calculation engine could not evaluate, collected during a verifying
// recalculation: one entry per distinct problem.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TUnsupportedFormula : public TSarvexObject {
public:
  TUnsupportedFormula(int32_t errorType, TCellAddress cell, std::u16string funcName, std::u16string fileName)
      : ErrorType(errorType), Cell(std::move(cell)), FuncName(std::move(funcName)), FileName(std::move(fileName)) {}

  int32_t ErrorType;
  TCellAddress Cell;
  std::u16string FuncName;
  std::u16string FileName;

  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
};

class TUnsupportedFormulaList : public TSarvexObject {
public:
  // Keeps the entry unless an equal one is present; a duplicate is released.
  void Add(std::unique_ptr<TUnsupportedFormula> entry);

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  const TUnsupportedFormula& operator[](int32_t index) const { return *FList.at(static_cast<size_t>(index)); }

  // The cell being recalculated; copied into each new entry by the workbook.
  TCellAddress CellAddress;

private:
  struct THash {
    size_t operator()(const TUnsupportedFormula* e) const { return static_cast<size_t>(e->GetHashCode()); }
  };
  struct TEq {
    bool operator()(const TUnsupportedFormula* a, const TUnsupportedFormula* b) const { return a->Equals(b); }
  };
  std::vector<std::unique_ptr<TUnsupportedFormula>> FList;
  std::unordered_set<const TUnsupportedFormula*, THash, TEq> FSet;
};

} // namespace sarvex
