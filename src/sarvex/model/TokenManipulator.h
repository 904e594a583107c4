#pragma once
// The one place where the references inside a stored formula are read from and written to their
// BIFF8 form and rewritten when the workbook around the formula changes.
#include <cstdint>

#include "sarvex/formula/ParsedTokenList.h"

namespace sarvex {

class TTokenManipulator {
public:
  TTokenManipulator() = delete;

  // ---- BIFF8 form: creating a token list from its bytes, its size and writing it ----


  // ---- Reference adjustment: insertions, deletions, copies, moves, sheets and names ----


};

} // namespace sarvex
