/*
 * Reads, converts, prints, compares and hashes cell values by switching on Kind, which alone
 * decides which payload fields count. The typed readers go through Check first and raise on
 * another kind, while ToString and the formula-value conversions take a value of any kind. A
 * formula carries its result with it, and display, sorting and ToSingleFormulaValue work on that
 * result rather than on the formula text. Equality keeps formulas apart from plain values even
 * when the results match.
 */
#include "sarvex/core/CellValue.h"

#include <array>
#include <cmath>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

namespace {
// Indexed by the number of the TCellContentKind, so the order must follow the enum: kind 3 finds
// StringValue.
constexpr std::array<std::u16string_view, 7> KindNames{u"Empty",   u"Number", u"DateTime", u"StringValue",
                                                       u"Boolean", u"Error",  u"Formula"};

// The code is kept in Value as a double. Rounding before the narrowing cast turns 6.9999 into 7,
// where a bare cast would cut it to 6.
TVevFormulaErrorValue ErrorOf(double v) { return static_cast<TVevFormulaErrorValue>(static_cast<uint8_t>(std::lround(v))); }
} // namespace

std::u16string_view CellContentKindName(TCellContentKind kind) {
  // A negative kind becomes a huge size_t, so the one upper-bound test below also sends it to
  // Unknown.
  const auto i = static_cast<size_t>(kind);
  return i < KindNames.size() ? KindNames[i] : std::u16string_view(u"Unknown");
}

// Clears the payload together with Kind, so a reused value keeps no text, result or span from its
// earlier content.
void TCellValue::ClearValue() {
  Kind = TCellContentKind::Empty;
  Value = 0;
  Text.Clear();
  FormulaResult.ClearValue();
  FormulaSpan.Set_RowSpan(0);
  FormulaSpan.Set_ColSpan(0);
  FormulaSpan.Set_IsTopLeft(false);
}

// Calling AsNumber on a boolean, for example, ends in "The TCellValue contains a Boolean and it
// can't be automatically converted to Number".
void TCellValue::RaiseWrongKind(TCellContentKind asked) const {
  throw ESarvexCoreException(u"The TCellValue contains a " + std::u16string(CellContentKindName(Kind)) +
                             u" and it can't be automatically converted to " +
                             std::u16string(CellContentKindName(asked)));
}

double TCellValue::AsNumber() const {
  Check(TCellContentKind::Number);
  return Value;
}
double TCellValue::AsDateTime() const {
  Check(TCellContentKind::DateTime);
  return Value;
}
bool TCellValue::AsBoolean() const {
  Check(TCellContentKind::Boolean);
  return Value != 0;
}
TVevFormulaErrorValue TCellValue::AsError() const {
  Check(TCellContentKind::Error);
  return ErrorOf(Value);
}
TRichString TCellValue::AsString() const {
  Check(TCellContentKind::StringValue);
  return Text;
}
// Puts the formula together again from the text, result and span that the TFormula constructor
// stored in separate fields.
TFormula TCellValue::AsFormula() const {
  Check(TCellContentKind::Formula);
  return TFormula::Create(Text.Value(), FormulaResult, FormulaSpan);
}

TCellValue TCellValue::FromFormulaValue(const TSingleFormulaValue& value) {
  switch (value.ValueType()) {
  case TFormulaValueType::Number: return TCellValue(value.AsNumber());
  case TFormulaValueType::DateTime: return CreateDateTime(value.AsDateTime());
  case TFormulaValueType::StringValue: return TCellValue(value.AsString());
  case TFormulaValueType::Boolean: return TCellValue(value.AsBoolean());
  case TFormulaValueType::Error: return TCellValue(value.AsError());
  // There is no cell kind for an address, so it is stored as text, and ToSingleFormulaValue later
  // gives back a string, not an address.
  case TFormulaValueType::CellAddress: return TCellValue(value.AsCellAddressString());
  // Value types without a case above end as an empty cell; nothing is raised.
  default: return TCellValue();
  }
}

TSingleFormulaValue TCellValue::ToSingleFormulaValue() const {
  switch (Kind) {
  case TCellContentKind::Number: return TSingleFormulaValue(Value);
  case TCellContentKind::DateTime: return TSingleFormulaValue::CreateDateTime(Value);
  // Only the plain characters go on; the rich-text wrapper is left behind.
  case TCellContentKind::StringValue: return TSingleFormulaValue(Text.Value());
  case TCellContentKind::Boolean: return TSingleFormulaValue(Value != 0);
  case TCellContentKind::Error: return TSingleFormulaValue(ErrorOf(Value));
  case TCellContentKind::Formula: return FormulaResult;
  default: return TSingleFormulaValue();
  }
}

TRichString TCellValue::ToString(const TSarvexFormatSettings& settings) const {
  switch (Kind) {
  case TCellContentKind::Empty: return TRichString();
  case TCellContentKind::StringValue: return Text;
  case TCellContentKind::Boolean: return TRichString(VevBoolToStr(Value != 0));
  case TCellContentKind::Error: return TRichString(std::u16string(TFormulaMessages::ErrString(ErrorOf(Value))));
  case TCellContentKind::Formula: return TRichString(FormulaResult.ToString(settings));
  // Numbers and date-times are printed by the formula value, so a number typed in and the same
  // number as a formula result read alike.
  default: return TRichString(ToSingleFormulaValue().ToString(settings));
  }
}

std::u16string TCellValue::ToSimpleString(const TSarvexFormatSettings& settings) const {
  return ToString(settings).Value();
}

bool TCellValue::Equals(const TCellValue& other) const {
  // Kinds are compared before payloads: number 45000 and date-time 45000 hold the same Value but
  // are not equal.
  if (Kind != other.Kind) return false;
  switch (Kind) {
  case TCellContentKind::Empty: return true;
  case TCellContentKind::Number:
  case TCellContentKind::DateTime: return Value == other.Value;
  case TCellContentKind::StringValue: return Text == other.Text;
  case TCellContentKind::Boolean: return (Value != 0) == (other.Value != 0);
  case TCellContentKind::Error: return ErrorOf(Value) == ErrorOf(other.Value);
  case TCellContentKind::Formula: return AsFormula() == other.AsFormula();
  }
  return false;
}

// Number and date-time share a branch, so equal serials give equal hashes although Equals tells
// them apart. Formulas hash by text alone; those differing only in result or span collide, and
// Equals has to separate them.
int32_t TCellValue::GetHashCode() const {
  switch (Kind) {
  case TCellContentKind::Empty: return 17;
  case TCellContentKind::Number:
  case TCellContentKind::DateTime: return HashCoder::Hash(Value);
  case TCellContentKind::StringValue:
  case TCellContentKind::Formula: return HashCoder::Hash(Text.Value());
  case TCellContentKind::Boolean: return HashCoder::Hash(Value != 0);
  case TCellContentKind::Error: return HashCoder::Hash(static_cast<int64_t>(ErrorOf(Value)));
  }
  return 0;
}

int32_t CompareCellValues(const TCellValue& a0, const TCellValue& b0, const TSarvexFormatSettings& settings) {
  // A formula takes part as its result: one that yields 5 sorts among the numbers, and one whose
  // result is empty sorts with the empty cells.
  const TCellValue a = a0.IsFormula() ? TCellValue::FromFormulaValue(a0.FormulaResult) : a0;
  const TCellValue b = b0.IsFormula() ? TCellValue::FromFormulaValue(b0.FormulaResult) : b0;
  // Empty cells and errors are settled before the switch, which therefore sees neither on either
  // side. Empty goes last, after errors: comparing an empty cell with an error gives 1.
  if (a.IsEmpty()) return b.IsEmpty() ? 0 : 1;
  if (b.IsEmpty()) return -1;
  if (a.IsError()) {
    if (!b.IsError()) return 1;
    const int32_t x = static_cast<int32_t>(a.AsError()), y = static_cast<int32_t>(b.AsError());
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (b.IsError()) return -1;
  switch (a.Kind) {
  case TCellContentKind::Number:
    if (b.IsNumber()) return CompareToValues(a.Value, b.Value);
    return -1;
  case TCellContentKind::StringValue: {
    if (b.IsNumber()) return 1;
    if (!b.IsString()) return -1; // booleans and date-times
    const std::u16string& x = a.Text.Value();
    const std::u16string& y = b.Text.Value();
    if (x.size() == 1 && y.size() == 1 && x[0] < 0x20) return static_cast<int32_t>(x[0]) - static_cast<int32_t>(y[0]);
    return settings.CompareText(x, y, true);
  }
  case TCellContentKind::Boolean:
    // False sorts before true: true against false gives 1, false against true gives -1.
    if (b.IsBoolean()) return (a.Value != 0) == (b.Value != 0) ? 0 : (a.Value != 0 ? 1 : -1);
    if (b.IsDateTime()) return 0;
    return 1;
  default: return 0; // date-times
  }
}

int32_t GetArrayLength(const std::vector<std::vector<TCellValue>>& array, int32_t dimension) {
  if (dimension == 0) return static_cast<int32_t>(array.size());
  // Only the first row is measured: for rows of 2 and 5 cells the answer is 2. The empty test
  // keeps array[0] from being read when there are no rows.
  if (dimension == 1) return array.empty() ? 0 : static_cast<int32_t>(array[0].size());
  return 0;
}

} // namespace sarvex
