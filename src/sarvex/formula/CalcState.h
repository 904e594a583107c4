#pragma once
// What an evaluation carries along: the calculation state, the calculation stack and the pair the
// workbook object keeps for the evaluation in progress. The library has no calculation engine:
// these are made, handed on and read around an evaluation, and the evaluation itself raises the
// library's "formula calculation" error (RaiseCalculationNotSupported).
#include <cstdint>
#include <memory>

#include "sarvex/core/FormulaValue.h"
#include "sarvex/formula/BaseRefToken.h"

namespace sarvex {

// The one error of every operation that only a calculation engine could carry out.
[[noreturn]] void RaiseCalculationNotSupported();

// A one-byte value an evaluation passes along by value; Create gives the empty one.
struct TCalcStack {
  uint8_t Value = 0;
  static TCalcStack Create() noexcept { return {}; }
};

class TCalcState {
public:
  // A fresh state, as for reading cells outside a running recalculation.
  static std::unique_ptr<TCalcState> Create() { return std::make_unique<TCalcState>(); }
  std::unique_ptr<TCalcState> Clone() const { return std::make_unique<TCalcState>(*this); }

  // Above 0 while a what-if data table is evaluated; the two parameters go to every formula
  // recalculated meanwhile.
  int32_t WhatIfDepth = 0;
  int32_t WhatIfParam1 = 0;
  int32_t WhatIfParam2 = 0;
  // The input cells (1-based) of the table being evaluated and the values they stand for.
  TOneCellRef RowInputCell;
  TFormulaValue RowInputValue;
  TOneCellRef ColInputCell;
  TFormulaValue ColInputValue;
  // Set while the cells of a SUBTOTAL or AGGREGATE call are read.
  bool InsideSubtotal = false;
  // The calculation must stop: every formula still reached gets #N/A.
  bool Aborted = false;
  // A cycle was met while circular references are allowed.
  bool Circular = false;
};

// The state of the evaluation in progress (not owned) and its stack.
struct TCalcStateAndStack {
  TCalcState* State = nullptr;
  TCalcStack Stack;
};

} // namespace sarvex
