/*
 * Implements the values that formulas work with: a single value, and a wrapper that is either one
 * value or a two-dimensional array. A TSingleFormulaValue keeps numbers, date-times, booleans,
 * error codes and average sums in one double, strings in FString and references in a shared
 * address list, and FValueType tells which applies. TFormulaValue keeps the simple kinds directly
 * under the enum's own numbers; 7 marks another kind wrapped in a one-by-one array and 8 a real
 * array. Reading a larger array as a single value raises an error.
 */
#include "sarvex/core/FormulaValue.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexFormatSettings.h"
#include "sarvex/core/StringFormat.h"

namespace sarvex {

namespace {

// Indexed by the numeric value of TFormulaValueType, so the order has to follow the enum and a new
// kind needs its name here.
constexpr std::array<std::u16string_view, 11> TypeNames{u"Empty",       u"Number",      u"DateTime",  u"StringValue",
                                                        u"Boolean",     u"Error",       u"MissingArg", u"CellAddress",
                                                        u"CellRange",   u"Range3D",     u"Average"};

[[noreturn]] void RaiseArrayError() { throw std::runtime_error("Formula value is an array. Expecting simple type."); }
[[noreturn]] void RaiseWrongFormulaType() { throw std::runtime_error("Wrong formula type."); }
[[noreturn]] void RaiseDimension() { throw std::runtime_error("Dimension must be 0 or 1"); }

int32_t TruncToInt32(double v) {
  // Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2. The range is tested before the cast,
  // which would be undefined outside it, and the negation also catches NaN.
  const double t = std::trunc(v);
  if (!(t >= INT32_MIN && t <= INT32_MAX)) throw ERangeError(u"Range check error");
  return static_cast<int32_t>(t);
}

std::u16string NumberText(double value, const TSarvexFormatSettings& settings) {
  return FloatToStrGeneralRaw(value, 15, 0, settings.FormatSettings().DecimalSeparator);
}

std::u16string DateTimeText(double value, const TSarvexFormatSettings& settings) {
  std::u16string r = Convert::ToShortDateString(settings, value);
  // floor keeps the fraction between 0 and 1 for negative serials too: -1.25 gives 0.75. A whole
  // serial shows no time.
  const double frac = value - std::floor(value);
  if (frac != 0) r += u' ' + Convert::ToLongTimeString(settings, value);
  return r;
}

// Error codes travel as a double in FNumber; rounding brings back the whole code.
TVevFormulaErrorValue ErrorOf(double number) { return static_cast<TVevFormulaErrorValue>(std::lround(number)); }

} // namespace

std::u16string_view FormulaValueTypeName(TFormulaValueType kind) {
  const auto i = static_cast<int32_t>(kind);
  // A number outside the table gives an empty name and does not read past its end.
  return i >= 0 && i < static_cast<int32_t>(TypeNames.size()) ? TypeNames[static_cast<size_t>(i)] : u"";
}

std::u16string TAverageValue::ToString(const TSarvexFormatSettings& settings) const {
  // An average over nothing is the division error, as in a sheet; otherwise a sum of 10 over 4
  // gives 2.5.
  if (Count == 0) return std::u16string(TFormulaMessages::ErrString(TVevFormulaErrorValue::ErrDiv0));
  return NumberText(Sum / static_cast<double>(Count), settings);
}

std::u16string TAverageValue::ToStringInvariant() const { return ToString(TSarvexFormatSettings::Invariant()); }

// TSingleFormulaValue

TSingleFormulaValue::TSingleFormulaValue(const TAddress& address)
    : FValueType(TFormulaValueType::CellAddress), FAddresses(std::make_shared<const std::vector<TAddress>>(1, address)) {}

TSingleFormulaValue::TSingleFormulaValue(const TAddress& first, const TAddress& second, bool isRange)
    : FValueType(isRange ? TFormulaValueType::CellRange : TFormulaValueType::CellAddress),
      FAddresses(std::make_shared<const std::vector<TAddress>>(std::vector<TAddress>{first, second})) {}

// Takes over the given list without copying the addresses; whoever else holds the list shares it.
TSingleFormulaValue::TSingleFormulaValue(TAddressList addresses, bool isRange)
    : FValueType(isRange ? TFormulaValueType::CellRange : TFormulaValueType::CellAddress),
      FAddresses(std::move(addresses)) {}

// A 3D range is packed as two addresses without a workbook: first sheet, top and left, then second
// sheet, bottom and right. AsRange3D unpacks them in the same order, so the two must change
// together.
TSingleFormulaValue::TSingleFormulaValue(const TXls3DRange& range)
    : FValueType(TFormulaValueType::Range3D),
      FAddresses(std::make_shared<const std::vector<TAddress>>(
          std::vector<TAddress>{TAddress::Create(nullptr, range.Sheet1, range.Top, range.Left),
                                TAddress::Create(nullptr, range.Sheet2, range.Bottom, range.Right)})) {}

void TSingleFormulaValue::ClearValue() { *this = TSingleFormulaValue(); }

void TSingleFormulaValue::RaiseErrFmlaWrongType(TFormulaValueType expected) const {
  throw ESarvexCoreException(StringFormat(u"Formula value is of type {0} and should be of type {1}",
                                          {FormulaValueTypeName(FValueType), FormulaValueTypeName(expected)}));
}

double TSingleFormulaValue::AsNumber() const {
  // FNumber serves several kinds, so each accessor has Check confirm the kind before reading it.
  Check(TFormulaValueType::Number);
  return FNumber;
}

double TSingleFormulaValue::AsDateTime() const {
  Check(TFormulaValueType::DateTime);
  return FNumber;
}

const std::u16string& TSingleFormulaValue::AsString() const {
  Check(TFormulaValueType::StringValue);
  return FString;
}

bool TSingleFormulaValue::AsBoolean() const {
  Check(TFormulaValueType::Boolean);
  return FNumber != 0;
}

TVevFormulaErrorValue TSingleFormulaValue::AsError() const {
  Check(TFormulaValueType::Error);
  return ErrorOf(FNumber);
}

const TAddressList& TSingleFormulaValue::AsCellAddress() const {
  Check(TFormulaValueType::CellAddress);
  return FAddresses;
}

const TAddressList& TSingleFormulaValue::AsCellRange() const {
  Check(TFormulaValueType::CellRange);
  return FAddresses;
}

TXls3DRange TSingleFormulaValue::AsRange3D() const {
  Check(TFormulaValueType::Range3D);
  const TAddress& a = (*FAddresses)[0];
  const TAddress& b = (*FAddresses)[1];
  return TXls3DRange::Create(a.Sheet, b.Sheet, a.Row, a.Col, b.Row, b.Col);
}

TAverageValue TSingleFormulaValue::AsAverage() const {
  Check(TFormulaValueType::Average);
  // An average reuses FNumber for the sum and keeps the count in FCount; the division waits until
  // ToString.
  return TAverageValue{FNumber, FCount};
}

int32_t TSingleFormulaValue::AsInt32() const { return TruncToInt32(AsNumber()); }

std::u16string TSingleFormulaValue::AddressListText(bool isRange) const {
  std::u16string r;
  if (!FAddresses) return r;
  for (size_t i = 0; i < FAddresses->size(); ++i) {
    // In a range the addresses come in pairs: a colon joins the two corners and a comma parts the
    // pairs, as in A1:B2, C3:D4. Plain cell addresses get commas only.
    if (i > 0) r += isRange && (i % 2 == 1) ? u":" : u", ";
    const TAddress& a = (*FAddresses)[i];
    // An entry without a workbook has no sheet name to show.
    std::u16string sheet = a.Xls ? a.Xls->GetSheetName(a.Sheet) : std::u16string();
    r += TCellAddress(std::move(sheet), a.Row, a.Col, false, false).Get_CellRef();
  }
  return r;
}

std::u16string TSingleFormulaValue::AsCellAddressString() const {
  Check(TFormulaValueType::CellAddress);
  return AddressListText(false);
}

std::u16string TSingleFormulaValue::AsCellRangeString() const {
  Check(TFormulaValueType::CellRange);
  return AddressListText(true);
}

std::u16string TSingleFormulaValue::AsRange3DString() const {
  const TXls3DRange r = AsRange3D();
  return u"[" + Convert::ToString(r.Sheet1) + u":" + Convert::ToString(r.Sheet2) + u"!" +
         TCellAddress(r.Top, r.Left).Get_CellRef() + u":" + TCellAddress(r.Bottom, r.Right).Get_CellRef();
}

std::u16string TSingleFormulaValue::ToString(const TSarvexFormatSettings& settings) const {
  switch (FValueType) {
  case TFormulaValueType::Empty:
  case TFormulaValueType::MissingArg: return {};
  case TFormulaValueType::Number: return NumberText(FNumber, settings);
  case TFormulaValueType::DateTime: return DateTimeText(FNumber, settings);
  case TFormulaValueType::StringValue: return FString;
  case TFormulaValueType::Boolean:
    return std::u16string(TFormulaMessages::TokenString(FNumber != 0 ? TFormulaToken::True : TFormulaToken::False));
  case TFormulaValueType::Error: return std::u16string(TFormulaMessages::ErrString(ErrorOf(FNumber)));
  case TFormulaValueType::CellAddress: return AddressListText(false);
  case TFormulaValueType::CellRange: return AddressListText(true);
  case TFormulaValueType::Range3D: return AsRange3DString();
  case TFormulaValueType::Average: return AsAverage().ToString(settings);
  }
  return u"ERROR";
}

std::u16string TSingleFormulaValue::ToStringInvariant() const { return ToString(TSarvexFormatSettings::Invariant()); }

bool TSingleFormulaValue::operator==(const TSingleFormulaValue& other) const {
  // Kinds must match first, so the number 1 is not equal to the boolean True or to a date-time
  // with serial 1.
  if (FValueType != other.FValueType) return false;
  switch (FValueType) {
  case TFormulaValueType::Empty:
  case TFormulaValueType::MissingArg: return true;
  case TFormulaValueType::Number:
  case TFormulaValueType::DateTime: return FNumber == other.FNumber;
  case TFormulaValueType::StringValue: return FString == other.FString;
  // Any value but 0 stands for True, so the truth is compared and not the stored number.
  case TFormulaValueType::Boolean: return (FNumber != 0) == (other.FNumber != 0);
  case TFormulaValueType::Error: return AsError() == other.AsError();
  case TFormulaValueType::CellAddress:
  case TFormulaValueType::CellRange: {
    const size_t n = FAddresses ? FAddresses->size() : 0;
    const size_t m = other.FAddresses ? other.FAddresses->size() : 0;
    if (n != m) return false;
    for (size_t i = 0; i < n; ++i)
      if (!((*FAddresses)[i] == (*other.FAddresses)[i])) return false;
    return true;
  }
  case TFormulaValueType::Range3D: return AsRange3D() == other.AsRange3D();
  case TFormulaValueType::Average: return AsAverage() == other.AsAverage();
  }
  return false;
}

// TFormulaValue

TFormulaValue::TFormulaValue(const TSingleFormulaValue& value) {
  // Unpacks the simple kinds so that they are held directly, without an array. Empty keeps the
  // members' defaults; strings, addresses, ranges and averages go to the default case and are
  // wrapped as one item.
  switch (value.ValueType()) {
  case TFormulaValueType::Empty: break;
  case TFormulaValueType::Number: *this = TFormulaValue(value.AsNumber()); break;
  case TFormulaValueType::DateTime: *this = CreateDateTime(value.AsDateTime()); break;
  case TFormulaValueType::Boolean: *this = TFormulaValue(value.AsBoolean()); break;
  case TFormulaValueType::Error: *this = TFormulaValue(value.AsError()); break;
  case TFormulaValueType::MissingArg: *this = MissingArg(); break;
  default: SetSingleValue(value); break;
  }
}

TFormulaValue::TFormulaValue(int32_t rows, int32_t cols) : FValueType(8), FItems(FormulaValueArrayCreate(rows, cols)) {
  // Without rows the helper returns null; an empty array takes its place, so that FItems is set on
  // a value made as an array.
  if (!FItems) FItems = std::make_shared<std::vector<TSingleFormulaValueArray>>();
}

void TFormulaValue::SetSingleValue(const TSingleFormulaValue& value) {
  // 7 is the wrapper's own mark and does not name the kind here; the kind is read from the item.
  FValueType = 7;
  FNumber = 0;
  FItems = std::make_shared<std::vector<TSingleFormulaValueArray>>(1, TSingleFormulaValueArray{value});
}

bool TFormulaValue::IsOneByOne() const noexcept {
  return FItems && FItems->size() == 1 && (*FItems)[0].size() == 1;
}

void TFormulaValue::CheckSingleValue() const {
  if (!IsOneByOne()) RaiseArrayError();
}

double TFormulaValue::CheckDirectValue(TFormulaValueType kind) const {
  // The quick path for a value held directly. Any other kind outside an array raises the
  // wrong-type error, and only an array of one item is looked into: AsNumber on a one-by-one array
  // holding 5 gives 5.
  if (FValueType == static_cast<int32_t>(kind)) return FNumber;
  if (FValueType != 8) RaiseWrongFormulaType();
  CheckSingleValue();
  const TSingleFormulaValue& item = (*FItems)[0][0];
  switch (kind) {
  case TFormulaValueType::Number: return item.AsNumber();
  case TFormulaValueType::DateTime: return item.AsDateTime();
  case TFormulaValueType::Boolean: return item.AsBoolean() ? 1.0 : 0.0;
  default: return static_cast<double>(item.AsError());
  }
}

TSingleFormulaValue TFormulaValue::GetDirectValue() const {
  switch (FValueType) {
  case 1: return TSingleFormulaValue(FNumber);
  case 2: return TSingleFormulaValue::CreateDateTime(FNumber);
  case 4: return TSingleFormulaValue(FNumber != 0);
  case 5: return TSingleFormulaValue(ErrorOf(FNumber));
  case 6: return TSingleFormulaValue::MissingArg();
  default: return TSingleFormulaValue();
  }
}

double TFormulaValue::AsNumber() const { return CheckDirectValue(TFormulaValueType::Number); }
double TFormulaValue::AsDateTime() const { return CheckDirectValue(TFormulaValueType::DateTime); }
bool TFormulaValue::AsBoolean() const { return CheckDirectValue(TFormulaValueType::Boolean) != 0; }
TVevFormulaErrorValue TFormulaValue::AsError() const { return ErrorOf(CheckDirectValue(TFormulaValueType::Error)); }

std::u16string TFormulaValue::AsString() const {
  // Raises the array error unless there is exactly one item, also when FItems is null; the item
  // then checks its own kind.
  CheckSingleValue();
  return (*FItems)[0][0].AsString();
}

TAddressList TFormulaValue::AsCellAddress() const {
  CheckSingleValue();
  return (*FItems)[0][0].AsCellAddress();
}

TAddressList TFormulaValue::AsCellRange() const {
  CheckSingleValue();
  return (*FItems)[0][0].AsCellRange();
}

TXls3DRange TFormulaValue::AsRange3D() const {
  CheckSingleValue();
  return (*FItems)[0][0].AsRange3D();
}

TAverageValue TFormulaValue::AsAverage() const {
  CheckSingleValue();
  return (*FItems)[0][0].AsAverage();
}

int32_t TFormulaValue::AsInt32() const { return TruncToInt32(AsNumber()); }

TFormulaValueArray2 TFormulaValue::AsArray() const {
  // An empty value has no array at all. A direct value is wrapped in a new array, but otherwise
  // the result is the value's own FItems, so writing into it changes this value.
  if (FValueType == 0) return nullptr;
  if (IsDirect())
    return std::make_shared<std::vector<TSingleFormulaValueArray>>(1, TSingleFormulaValueArray{GetDirectValue()});
  return FItems;
}

TSingleFormulaValue TFormulaValue::AsSingleValue() const {
  if (IsDirect()) return GetDirectValue();
  // An array without rows reads as empty and does not raise; one with several items does.
  if (!FItems || FItems->empty()) return TSingleFormulaValue();
  CheckSingleValue();
  return (*FItems)[0][0];
}

bool TFormulaValue::IsSingleValue() const noexcept { return !FItems || IsOneByOne(); }

bool TFormulaValue::IsDirectKind(TFormulaValueType kind) const {
  // A one-by-one array counts as the kind of its item, in line with CheckDirectValue, which reads
  // through it.
  if (FValueType == 8) return IsOneByOne() && (*FItems)[0][0].ValueType() == kind;
  return FValueType == static_cast<int32_t>(kind);
}

bool TFormulaValue::IsItemKind(TFormulaValueType kind) const {
  // FValueType is not looked at, so a wrapped string and a one-by-one array holding a string both
  // match.
  return IsOneByOne() && (*FItems)[0][0].ValueType() == kind;
}

bool TFormulaValue::IsEmpty() const {
  // Only the absence of rows or a single empty item counts as empty; a larger array of empty items
  // does not.
  if (FValueType == 8) return !FItems || FItems->empty() || (IsOneByOne() && (*FItems)[0][0].IsEmpty());
  return FValueType == 0;
}

TFormulaValueType TFormulaValue::GetValueType() const {
  if (IsDirect()) return static_cast<TFormulaValueType>(FValueType);
  // An array has no kind of its own, so one that is not one by one raises here.
  CheckSingleValue();
  return (*FItems)[0][0].ValueType();
}

bool TFormulaValue::HasValue() const {
  if (IsDirect()) return FValueType != 0;
  CheckSingleValue();
  return (*FItems)[0][0].HasValue();
}

int32_t TFormulaValue::GetLength(int32_t dimension) const {
  if (dimension != 0 && dimension != 1) RaiseDimension();
  // Lengths never drop below 1, so a direct value measures one by one and so does an array without
  // rows.
  if (IsDirect() || !FItems) return 1;
  if (dimension == 0) return std::max<int32_t>(1, static_cast<int32_t>(FItems->size()));
  if (FItems->empty()) return 1;
  return std::max<int32_t>(1, static_cast<int32_t>((*FItems)[0].size()));
}

TSingleFormulaValue TFormulaValue::GetItems(int32_t row, int32_t col) const {
  // A direct value answers every index with itself, out-of-range ones included.
  if (IsDirect()) return GetDirectValue();
  if (!FItems || row < 0 || col < 0 || static_cast<size_t>(row) >= FItems->size() ||
      static_cast<size_t>(col) >= (*FItems)[row].size())
    throw ERangeError(u"Range check error");
  return (*FItems)[row][col];
}

void TFormulaValue::SetItems(int32_t row, int32_t col, const TSingleFormulaValue& value) {
  // Writing the top-left item of something that is no array replaces the whole value, kind
  // included. Any other position has to exist already, as nothing here grows the array.
  if (FValueType != 8 && row == 0 && col == 0) {
    *this = TFormulaValue(value);
    return;
  }
  if (!FItems || row < 0 || col < 0 || static_cast<size_t>(row) >= FItems->size() ||
      static_cast<size_t>(col) >= (*FItems)[row].size())
    throw ERangeError(u"Range check error");
  (*FItems)[row][col] = value;
}

bool TFormulaValue::TryToDouble(double& value, bool allowArrays, const TSarvexFormatSettings& settings) const {
  // Set first, so that a false result leaves 0.
  value = 0;
  if (!allowArrays && IsArray()) return false;
  switch (GetValueType()) {
  // Empty and missing values count as 0 and succeed, while date-times and errors fall to the
  // default and fail.
  case TFormulaValueType::Empty:
  case TFormulaValueType::MissingArg: return true;
  case TFormulaValueType::Number: value = AsNumber(); return true;
  case TFormulaValueType::StringValue: {
    double d = 0;
    if (!Convert::TryStrToFloatEx(AsString(), d, settings)) return false;
    value = d;
    return true;
  }
  case TFormulaValueType::Boolean: value = AsBoolean() ? 1 : 0; return true;
  default: return false;
  }
}

std::u16string TFormulaValue::ToText(const TSarvexFormatSettings& settings) const {
  if (IsDirect()) return GetDirectValue().ToString(settings);
  if (IsOneByOne()) return (*FItems)[0][0].ToString(settings);
  // Rows go in parentheses inside braces: a two-by-two array reads {(1, 2), (3, 4)}.
  std::u16string r = u"{";
  if (FItems) {
    for (size_t i = 0; i < FItems->size(); ++i) {
      if (i > 0) r += u", ";
      r += u"(";
      const TSingleFormulaValueArray& row = (*FItems)[i];
      for (size_t j = 0; j < row.size(); ++j) {
        if (j > 0) r += u", ";
        r += row[j].ToString(settings);
      }
      r += u")";
    }
  }
  r += u"}";
  return r;
}

std::u16string TFormulaValue::ToString(const TSarvexFormatSettings& settings) const { return ToText(settings); }
std::u16string TFormulaValue::ToStringInvariant() const { return ToText(TSarvexFormatSettings::Invariant()); }

bool TFormulaValue::operator==(const TFormulaValue& other) const {
  // A direct value equals only another direct one of the same kind and number.
  if (IsDirect()) return other.FValueType == FValueType && other.FNumber == FNumber && !other.FItems;
  const bool leftNoRows = !FItems || FItems->empty();
  const bool rightNoRows = !other.FItems || other.FItems->empty();
  // Reads row 0, so it may be called only on an array known to have rows, which both calls below
  // make sure of.
  const auto firstEmpty = [](const TFormulaValueArray2& a) { return !(*a)[0].empty() && (*a)[0][0].IsEmpty(); };
  if (leftNoRows) return rightNoRows || firstEmpty(other.FItems);
  if (rightNoRows) return firstEmpty(FItems);
  if (FItems->size() != other.FItems->size() || (*FItems)[0].size() != (*other.FItems)[0].size()) return false;
  const size_t cols = (*FItems)[0].size();
  for (size_t r = 0; r < FItems->size(); ++r) {
    // Rows are equally long by construction; a short row is a mismatch, never a read past its end.
    if ((*FItems)[r].size() < cols || (*other.FItems)[r].size() < cols) return false;
    for (size_t c = 0; c < cols; ++c)
      if (!((*FItems)[r][c] == (*other.FItems)[r][c])) return false;
  }
  return true;
}

int32_t GetArrayLength(const TFormulaValueArray2& array, int32_t dimension) {
  if (dimension != 0 && dimension != 1) RaiseDimension();
  const size_t rows = array ? array->size() : 0;
  // The smallest row count is 1 even for null, while the column count can be 0. Callers that look
  // for an empty array have to test dimension 1.
  if (dimension == 0) return std::max<int32_t>(1, static_cast<int32_t>(rows));
  return rows == 0 ? 0 : static_cast<int32_t>((*array)[0].size());
}

TFormulaValueArray2 FormulaValueArrayCreate(int32_t rows, int32_t cols) {
  // No rows gives null, but no columns gives rows without items, so callers have to handle both.
  if (rows <= 0) return nullptr;
  if (cols < 0) cols = 0;
  return std::make_shared<std::vector<TSingleFormulaValueArray>>(static_cast<size_t>(rows),
                                                                 TSingleFormulaValueArray(static_cast<size_t>(cols)));
}

TFormulaValueArray2 FormulaValueArrayClone(const TFormulaValueArray2& source) {
  // Null or no rows comes back as one row without items, never as null. The first row sets the
  // width: longer rows are cut to it and shorter ones filled with empty items.
  const int32_t rows = GetArrayLength(source, 0);
  const int32_t cols = GetArrayLength(source, 1);
  auto result = std::make_shared<std::vector<TSingleFormulaValueArray>>(static_cast<size_t>(rows),
                                                                        TSingleFormulaValueArray(static_cast<size_t>(cols)));
  for (int32_t r = 0; source && r < static_cast<int32_t>(source->size()); ++r)
    for (int32_t c = 0; c < cols && c < static_cast<int32_t>((*source)[r].size()); ++c) (*result)[r][c] = (*source)[r][c];
  return result;
}

} // namespace sarvex
