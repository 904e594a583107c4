#pragma once
// The formula of a cell as the workbook API hands it out: its text, its last result and, inside
// an array formula, the size of the array and whether this is its top-left cell.
#include <cstdint>
#include <string>

#include "sarvex/core/FormulaValue.h"

namespace sarvex {

// Stored so that all zeros mean one row, one column, top-left cell.
struct TFormulaSpan {
  int32_t RowSpanLess1 = 0;
  int32_t ColSpanLess1 = 0;
  bool NotTopLeft = false;

  static TFormulaSpan Create() { return TFormulaSpan(); }
  static TFormulaSpan Create(int32_t rowSpan, int32_t colSpan, bool isTopLeft) {
    return TFormulaSpan{rowSpan - 1, colSpan - 1, !isTopLeft};
  }
  int32_t Get_RowSpan() const noexcept { return RowSpanLess1 + 1; }
  void Set_RowSpan(int32_t value) noexcept { RowSpanLess1 = value - 1; }
  int32_t Get_ColSpan() const noexcept { return ColSpanLess1 + 1; }
  void Set_ColSpan(int32_t value) noexcept { ColSpanLess1 = value - 1; }
  bool Get_IsTopLeft() const noexcept { return !NotTopLeft; }
  void Set_IsTopLeft(bool value) noexcept { NotTopLeft = !value; }
  bool Get_IsOneCell() const noexcept { return Get_RowSpan() <= 1 && Get_ColSpan() <= 1; }
  bool operator==(const TFormulaSpan&) const = default;
};

struct TFormula {
  TSingleFormulaValue Result;
  std::u16string Text;
  TFormulaSpan Span;

  static TFormula Create(std::u16string text = {}, TSingleFormulaValue result = {}, TFormulaSpan span = {}) {
    return TFormula{std::move(result), std::move(text), span};
  }
  static TFormula Null() { return TFormula(); }
  void Set_Text(std::u16string text) { Text = std::move(text); }
  // Equal spans and exactly equal texts; the results are not compared.
  bool Equals(const TFormula& other) const { return Span == other.Span && Text == other.Text; }
  bool operator==(const TFormula& other) const { return Equals(other); }
};

} // namespace sarvex
