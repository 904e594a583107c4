/*
 * Holds one cell's content as a kind plus a few payload fields that the kinds share, so a value is
 * meaningful only when Kind and the fields agree. The constructors and CreateDateTime set both
 * together, and the As readers check Kind before they touch the payload. Conversions to and from
 * formula values link the cell to the calculation types, and a formula passes on its result there.
 * The fields are public, so code that writes them directly must keep Kind in step itself.
 */
#pragma once
// The value of a cell: a kind and the payload of that kind. There is no silent conversion between
// kinds; the display texts, the formula-value conversions and CompareCellValues cross them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/Formula.h"
#include "sarvex/core/FormulaValue.h"
#include "sarvex/core/RichString.h"
#include "sarvex/core/SarvexFormatSettings.h"

namespace sarvex {

// The numbers index the table of kind names in the source file. A new kind needs an entry there
// and a case in the switches over Kind.
enum class TCellContentKind : int32_t {
  Empty = 0,
  Number = 1,
  DateTime = 2,
  StringValue = 3,
  Boolean = 4,
  Error = 5,
  Formula = 6,
};

// The kind's name as failure messages show it.
std::u16string_view CellContentKindName(TCellContentKind kind);

struct TCellValue {
  TCellContentKind Kind = TCellContentKind::Empty;
  // Shared by four kinds: the number, the date-time serial, 1 or 0 for a boolean, and the numeric
  // code of an error.
  double Value = 0;
  // The text of a string cell, or the formula text when Kind is Formula.
  TRichString Text;
  TSingleFormulaValue FormulaResult;
  TFormulaSpan FormulaSpan = TFormulaSpan::Create(0, 0, false);

  TCellValue() = default;
  TCellValue(double value) : Kind(TCellContentKind::Number), Value(value) {}
  TCellValue(long double value) : TCellValue(static_cast<double>(value)) {}
  // Without the integer overloads, an int argument would be ambiguous between the double, long
  // double and bool constructors.
  TCellValue(int32_t value) : TCellValue(static_cast<double>(value)) {}
  // Passes through double, so integers beyond 2^53 in magnitude may lose their last digits.
  TCellValue(int64_t value) : TCellValue(static_cast<double>(value)) {}
  TCellValue(std::u16string text) : Kind(TCellContentKind::StringValue), Text(std::move(text)) {}
  // Needed because a char16_t pointer would otherwise convert to bool and make a Boolean cell. A
  // null pointer gives a string cell with no characters, not an empty cell.
  TCellValue(const char16_t* text) : TCellValue(std::u16string(text ? text : u"")) {}
  TCellValue(TRichString text) : Kind(TCellContentKind::StringValue), Text(std::move(text)) {}
  TCellValue(TVevFormulaErrorValue error) : Kind(TCellContentKind::Error), Value(static_cast<double>(error)) {}
  TCellValue(bool value) : Kind(TCellContentKind::Boolean), Value(value ? 1.0 : 0.0) {}
  TCellValue(const TFormula& formula)
      : Kind(TCellContentKind::Formula), Text(formula.Text), FormulaResult(formula.Result), FormulaSpan(formula.Span) {}

  static TCellValue Empty() { return TCellValue(); }
  template <class T>
  static TCellValue Create(T&& value) {
    return TCellValue(std::forward<T>(value));
  }
  // A named factory, since a plain double already means Number; the serial is stored unchanged and
  // only Kind differs.
  static TCellValue CreateDateTime(double serial) {
    TCellValue v;
    v.Kind = TCellContentKind::DateTime;
    v.Value = serial;
    return v;
  }
  void ClearValue();

  bool IsEmpty() const noexcept { return Kind == TCellContentKind::Empty; }
  bool IsNumber() const noexcept { return Kind == TCellContentKind::Number; }
  bool IsDateTime() const noexcept { return Kind == TCellContentKind::DateTime; }
  bool IsString() const noexcept { return Kind == TCellContentKind::StringValue; }
  bool IsBoolean() const noexcept { return Kind == TCellContentKind::Boolean; }
  bool IsError() const noexcept { return Kind == TCellContentKind::Error; }
  bool IsFormula() const noexcept { return Kind == TCellContentKind::Formula; }
  // Tests the kind, not the payload: a zero, a false or a string without characters still counts
  // as a value.
  bool HasValue() const noexcept { return Kind != TCellContentKind::Empty; }

  // Each raises ESarvexCoreException on another kind.
  double AsNumber() const;
  double AsDateTime() const;
  bool AsBoolean() const;
  TVevFormulaErrorValue AsError() const;
  TRichString AsString() const;
  TFormula AsFormula() const;

  explicit operator std::u16string() const { return AsString().Value(); }
  explicit operator TRichString() const { return AsString(); }
  explicit operator double() const { return AsNumber(); }
  // Reads the content of a Boolean cell and raises on other kinds, so "if (cell)" on a number
  // throws. Use HasValue to ask whether the cell is filled.
  explicit operator bool() const { return AsBoolean(); }

  static TCellValue FromFormulaValue(const TSingleFormulaValue& value);
  static TCellValue FromFormulaValue(const TFormulaValue& value) { return FromFormulaValue(value.AsSingleValue()); }
  TSingleFormulaValue ToSingleFormulaValue() const;
  TFormulaValue ToFormulaValue() const { return TFormulaValue(ToSingleFormulaValue()); }

  TRichString ToString(const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current()) const;
  TRichString ToStringInvariant() const { return ToString(TSarvexFormatSettings::Invariant()); }
  std::u16string ToSimpleString(const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current()) const;

  bool Equals(const TCellValue& other) const;
  friend bool operator==(const TCellValue& a, const TCellValue& b) { return a.Equals(b); }
  int32_t GetHashCode() const;

private:
  [[noreturn]] void RaiseWrongKind(TCellContentKind asked) const;
  // Runs ahead of each typed read; RaiseWrongKind does not return, so code after Check may rely on
  // the kind.
  void Check(TCellContentKind asked) const {
    if (Kind != asked) RaiseWrongKind(asked);
  }
};

// Sort order of the range sort: numbers, texts, booleans, errors by code, empty cells.
int32_t CompareCellValues(const TCellValue& a, const TCellValue& b,
                          const TSarvexFormatSettings& settings = TSarvexFormatSettings::Current());

// Rows for dimension 0, the length of the first row for dimension 1, 0 otherwise.
int32_t GetArrayLength(const std::vector<std::vector<TCellValue>>& array, int32_t dimension);

} // namespace sarvex
