/*
 * Models what a formula argument or result can be, at two levels. TSingleFormulaValue is a tagged
 * value whose kind tells which of its fields count, and reading it as another kind raises an
 * error. TFormulaValue keeps simple kinds such as numbers and booleans directly as a code and a
 * double, and hands text, addresses and averages to SetSingleValue, since it has no field of its
 * own for them. AsSingleValue and the implicit conversion lead back to the single form, while
 * arrays pass between values as shared pointers.
 */
#pragma once
// Values that formulas hold and produce: one scalar or reference (TSingleFormulaValue) or a
// rectangular array of them (TFormulaValue), with the cell positions and averages they carry.
// Copies share their address lists and item arrays; an array has no copy-on-write.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

class TExcelFile;
class TSarvexFormatSettings;

// The numbers matter: TFormulaValue stores 1, 2, 4, 5 and 6 as plain integers, so renumbering a
// member here would silently change what those codes mean there.
enum class TFormulaValueType : int32_t {
  Empty = 0,
  Number = 1,
  DateTime = 2,
  StringValue = 3,
  Boolean = 4,
  Error = 5,
  MissingArg = 6,
  CellAddress = 7,
  CellRange = 8,
  Range3D = 9,
  Average = 10,
};

// A cell position inside a formula value, with the workbook it lives in (not owned).
struct TAddress {
  // The address must not outlive this workbook. Equality compares the pointer, so the same cell in
  // two workbook objects gives unequal addresses.
  TExcelFile* Xls = nullptr;
  std::u16string ExternalFile;
  int32_t Sheet = -1;
  int32_t Row = -1;
  int32_t Col = -1;

  static TAddress Create(TExcelFile* aXls, int32_t aSheet, int32_t aRow, int32_t aCol) {
    return TAddress{aXls, {}, aSheet, aRow, aCol};
  }
  static TAddress Create(TExcelFile* aXls, std::u16string aExternalFile, int32_t aSheet, int32_t aRow, int32_t aCol) {
    return TAddress{aXls, std::move(aExternalFile), aSheet, aRow, aCol};
  }
  static TAddress Null() { return TAddress{}; }
  // Null only when all five fields are unset, so an address that has just an external file name is
  // not null. Any negative index counts as unset here, while the equality below compares exact
  // numbers.
  bool IsNull() const noexcept { return !Xls && ExternalFile.empty() && Sheet < 0 && Row < 0 && Col < 0; }
  bool HasValue() const noexcept { return !IsNull(); }
  bool operator==(const TAddress&) const = default;
};

// Separate sum and count let averages be merged exactly: 10 over 4 and 2 over 1 make 12 over 5, or
// 2.4, while averaging the means 2.5 and 2 would give 2.25.
struct TAverageValue {
  double Sum = 0;
  int64_t Count = 0;

  static TAverageValue Create(double aSum, int64_t aCount) { return TAverageValue{aSum, aCount}; }
  // Compares the fields, not the mean: 2 over 1 and 4 over 2 are unequal.
  bool operator==(const TAverageValue&) const = default;
  // "#DIV/0!" for a count of 0, else the mean as a number text.
  std::u16string ToString(const TSarvexFormatSettings& settings) const;
  std::u16string ToStringInvariant() const;
};

class TSingleFormulaValue;
using TSingleFormulaValueArray = std::vector<TSingleFormulaValue>;
// Rows of items, [row][column]; null for no array.
using TFormulaValueArray2 = std::shared_ptr<std::vector<TSingleFormulaValueArray>>;
using TAddressList = std::shared_ptr<const std::vector<TAddress>>;

class TSingleFormulaValue {
public:
  TSingleFormulaValue() = default; // empty
  TSingleFormulaValue(double value) : FValueType(TFormulaValueType::Number), FNumber(value) {}
  // A double holds every whole number exactly only up to 2^53, so 9007199254740993 is stored as
  // 9007199254740992.
  TSingleFormulaValue(int64_t value) : TSingleFormulaValue(static_cast<double>(value)) {}
  TSingleFormulaValue(int32_t value) : TSingleFormulaValue(static_cast<double>(value)) {}
  TSingleFormulaValue(std::u16string value)
      : FValueType(TFormulaValueType::StringValue), FString(std::move(value)) {}
  // Without this overload a text literal would pick the bool constructor, since a pointer converts
  // to bool ahead of any class conversion. A null pointer gives an empty string, whose kind is
  // still StringValue and not Empty.
  TSingleFormulaValue(const char16_t* value) : TSingleFormulaValue(std::u16string(value ? value : u"")) {}
  TSingleFormulaValue(bool value) : FValueType(TFormulaValueType::Boolean), FNumber(value ? 1.0 : 0.0) {}
  TSingleFormulaValue(TVevFormulaErrorValue value)
      : FValueType(TFormulaValueType::Error), FNumber(static_cast<double>(value)) {}
  TSingleFormulaValue(const TAddress& address);
  TSingleFormulaValue(const TAddress& first, const TAddress& second, bool isRange);
  TSingleFormulaValue(TAddressList addresses, bool isRange);
  TSingleFormulaValue(const TXls3DRange& range);
  // The mean is not worked out here: an average of 10 over 4 keeps 10 in FNumber and 4 in FCount,
  // so a count of 0 causes no division.
  TSingleFormulaValue(const TAverageValue& average)
      : FValueType(TFormulaValueType::Average), FNumber(average.Sum), FCount(average.Count) {}

  static TSingleFormulaValue CreateDateTime(double serial) {
    TSingleFormulaValue v(serial);
    v.FValueType = TFormulaValueType::DateTime;
    return v;
  }
  static TSingleFormulaValue Empty() { return TSingleFormulaValue(); }
  static TSingleFormulaValue MissingArg() {
    TSingleFormulaValue v;
    v.FValueType = TFormulaValueType::MissingArg;
    return v;
  }
  // Resets every field to the empty value.
  void ClearValue();

  TFormulaValueType ValueType() const noexcept { return FValueType; }
  bool IsEmpty() const noexcept { return FValueType == TFormulaValueType::Empty; }
  bool IsNumber() const noexcept { return FValueType == TFormulaValueType::Number; }
  bool IsDateTime() const noexcept { return FValueType == TFormulaValueType::DateTime; }
  bool IsString() const noexcept { return FValueType == TFormulaValueType::StringValue; }
  bool IsBoolean() const noexcept { return FValueType == TFormulaValueType::Boolean; }
  bool IsError() const noexcept { return FValueType == TFormulaValueType::Error; }
  bool IsMissingArg() const noexcept { return FValueType == TFormulaValueType::MissingArg; }
  bool IsCellAddress() const noexcept { return FValueType == TFormulaValueType::CellAddress; }
  bool IsCellRange() const noexcept { return FValueType == TFormulaValueType::CellRange; }
  bool IsRange3D() const noexcept { return FValueType == TFormulaValueType::Range3D; }
  bool IsAverage() const noexcept { return FValueType == TFormulaValueType::Average; }
  // A missing argument has a value by this test; only the Empty kind does not.
  bool HasValue() const noexcept { return FValueType != TFormulaValueType::Empty; }

  // Each raises the wrong-type error when the value is of another kind.
  double AsNumber() const;
  double AsDateTime() const;
  const std::u16string& AsString() const;
  bool AsBoolean() const;
  TVevFormulaErrorValue AsError() const;
  const TAddressList& AsCellAddress() const;
  const TAddressList& AsCellRange() const;
  TXls3DRange AsRange3D() const;
  TAverageValue AsAverage() const;
  // AsNumber truncated toward zero; a range error when it does not fit 32 bits.
  int32_t AsInt32() const;

  std::u16string AsCellAddressString() const;
  std::u16string AsCellRangeString() const;
  std::u16string AsRange3DString() const;
  std::u16string ToString(const TSarvexFormatSettings& settings) const;
  std::u16string ToStringInvariant() const;

  bool operator==(const TSingleFormulaValue& other) const;

  // Raises the wrong-type error for the expected kind.
  [[noreturn]] void RaiseErrFmlaWrongType(TFormulaValueType expected) const;

private:
  // Returns only when the kind matches, because the raising method never comes back, so code after
  // this call can rely on the field for that kind.
  void Check(TFormulaValueType kind) const {
    if (FValueType != kind) RaiseErrFmlaWrongType(kind);
  }
  std::u16string AddressListText(bool isRange) const;

  TFormulaValueType FValueType = TFormulaValueType::Empty;
  // Shared by several kinds: the number, the date serial, 1 or 0 for a boolean, the error code, or
  // the sum of an average.
  double FNumber = 0;
  std::u16string FString;
  TAddressList FAddresses;
  int64_t FCount = 0;
};

// The text of a kind as the wrong-type message shows it ("Number", "StringValue").
std::u16string_view FormulaValueTypeName(TFormulaValueType kind);

class TFormulaValue {
public:
  TFormulaValue() = default; // empty
  TFormulaValue(double value) : FValueType(1), FNumber(value) {}
  TFormulaValue(int64_t value) : TFormulaValue(static_cast<double>(value)) {}
  TFormulaValue(int32_t value) : TFormulaValue(static_cast<double>(value)) {}
  TFormulaValue(long double value) : TFormulaValue(static_cast<double>(value)) {}
  TFormulaValue(bool value) : FValueType(4), FNumber(value ? 1.0 : 0.0) {}
  TFormulaValue(TVevFormulaErrorValue value) : FValueType(5), FNumber(static_cast<double>(value)) {}
  // Text does not fit the code and double of this class, so it is wrapped as a single value first;
  // the address and average constructors below do the same.
  TFormulaValue(std::u16string value) { SetSingleValue(TSingleFormulaValue(std::move(value))); }
  TFormulaValue(const char16_t* value) { SetSingleValue(TSingleFormulaValue(value)); }
  TFormulaValue(const TAddress& address) { SetSingleValue(TSingleFormulaValue(address)); }
  TFormulaValue(const TAddress& first, const TAddress& second, bool isRange) {
    SetSingleValue(TSingleFormulaValue(first, second, isRange));
  }
  TFormulaValue(TAddressList addresses, bool isRange) {
    SetSingleValue(TSingleFormulaValue(std::move(addresses), isRange));
  }
  TFormulaValue(const TAverageValue& average) { SetSingleValue(TSingleFormulaValue(average)); }
  TFormulaValue(const TSingleFormulaValue& value);
  // Takes over the pointer without copying the rows, so a later write through another holder shows
  // here. A null pointer still sets code 8, and IsArray then answers false.
  TFormulaValue(TFormulaValueArray2 items) : FValueType(8), FItems(std::move(items)) {}
  TFormulaValue(int32_t rows, int32_t cols);

  static TFormulaValue CreateDateTime(double serial) {
    TFormulaValue v;
    v.FValueType = 2;
    v.FNumber = serial;
    return v;
  }
  static TFormulaValue Empty() { return TFormulaValue(); }
  static TFormulaValue MissingArg() {
    TFormulaValue v;
    v.FValueType = 6;
    return v;
  }

  double AsNumber() const;
  double AsDateTime() const;
  bool AsBoolean() const;
  TVevFormulaErrorValue AsError() const;
  std::u16string AsString() const;
  TAddressList AsCellAddress() const;
  TAddressList AsCellRange() const;
  TXls3DRange AsRange3D() const;
  TAverageValue AsAverage() const;
  int32_t AsInt32() const;
  TFormulaValueArray2 AsArray() const;
  TFormulaValueArray2 TryAsArray() const { return IsArray() ? AsArray() : nullptr; }
  // The single value held; empty when nothing is held; the array error unless exactly 1x1.
  TSingleFormulaValue AsSingleValue() const;
  // Being implicit, this lets a plain assignment or argument pass raise the array error when the
  // value is larger than 1x1.
  operator TSingleFormulaValue() const { return AsSingleValue(); }

  bool IsArray() const noexcept { return FItems && FValueType == 8; }
  bool IsSingleValue() const noexcept;
  bool IsNumber() const { return IsDirectKind(TFormulaValueType::Number); }
  bool IsDateTime() const { return IsDirectKind(TFormulaValueType::DateTime); }
  bool IsBoolean() const { return IsDirectKind(TFormulaValueType::Boolean); }
  bool IsError() const { return IsDirectKind(TFormulaValueType::Error); }
  bool IsMissingArg() const { return IsDirectKind(TFormulaValueType::MissingArg); }
  bool IsString() const { return IsItemKind(TFormulaValueType::StringValue); }
  bool IsCellAddress() const { return IsItemKind(TFormulaValueType::CellAddress); }
  bool IsCellRange() const { return IsItemKind(TFormulaValueType::CellRange); }
  bool IsRange3D() const { return IsItemKind(TFormulaValueType::Range3D); }
  bool IsAverage() const { return IsItemKind(TFormulaValueType::Average); }
  bool IsEmpty() const;
  TFormulaValueType GetValueType() const;
  bool HasValue() const;
  int32_t GetLength(int32_t dimension) const;

  // Returns a copy, so assigning to the result leaves the array as it was; writes go through
  // SetItems.
  TSingleFormulaValue GetItems(int32_t row, int32_t col) const;
  void SetItems(int32_t row, int32_t col, const TSingleFormulaValue& value);

  bool TryToDouble(double& value, bool allowArrays, const TSarvexFormatSettings& settings) const;

  std::u16string ToString(const TSarvexFormatSettings& settings) const;
  std::u16string ToStringInvariant() const;

  // Not symmetric when one side is held directly (see the .cpp).
  bool operator==(const TFormulaValue& other) const;

private:
  // Everything but codes 7 and 8 is direct, including 0, so an empty value counts as direct.
  bool IsDirect() const noexcept { return FValueType != 7 && FValueType != 8; }
  bool IsOneByOne() const noexcept;
  bool IsDirectKind(TFormulaValueType kind) const;
  bool IsItemKind(TFormulaValueType kind) const;
  void CheckSingleValue() const;
  double CheckDirectValue(TFormulaValueType kind) const;
  TSingleFormulaValue GetDirectValue() const;
  void SetSingleValue(const TSingleFormulaValue& value);
  std::u16string ToText(const TSarvexFormatSettings& settings) const;

  // Follows TFormulaValueType for 0, 1, 2, 4, 5 and 6, but 8 means an array here and not
  // CellRange, so do not cast this field to the enum without checking IsDirect.
  int32_t FValueType = 0;
  double FNumber = 0;
  TFormulaValueArray2 FItems;
};

// Rows (at least 1) for dimension 0, columns (0 without rows) for dimension 1.
int32_t GetArrayLength(const TFormulaValueArray2& array, int32_t dimension);
// A rows x cols array of empty values; null for 0 rows.
TFormulaValueArray2 FormulaValueArrayCreate(int32_t rows, int32_t cols);
// The const on source covers the pointer, not the rows, which stay writable through it.
TFormulaValueArray2 FormulaValueArrayClone(const TFormulaValueArray2& source);

} // namespace sarvex
