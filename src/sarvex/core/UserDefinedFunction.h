#pragma once
// Functions that formulas may call beyond the built-in function table: the base class with the
// argument helpers every implementation needs, the call context, and the registration record.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "sarvex/core/FormulaValue.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

class TExcelFile;
enum class TUserDefinedFunctionLocation : int32_t;

// The formula being evaluated: its workbook (not owned), sheet, row and column (1-based).
class TUdfEventArgs : public TSarvexObject {
public:
  TUdfEventArgs(TExcelFile* xls, int32_t sheet, int32_t row, int32_t col)
      : Xls(xls), Sheet(sheet), Row(row), Col(col) {}
  TExcelFile* Xls;
  int32_t Sheet;
  int32_t Row;
  int32_t Col;
};

// Receives each number of an argument list; false stops the walk with the error it leaves.
using TDoubleAction = std::function<bool(double value, TVevFormulaErrorValue& error)>;

// The helpers report errors with the formula error codes; #N/A is what they leave on success.
class TUserDefinedFunction : public TSarvexObject {
public:
  explicit TUserDefinedFunction(std::u16string name) : FDisplayName(name), FName(std::move(name)) {}
  TUserDefinedFunction(std::u16string displayName, std::u16string name)
      : FDisplayName(std::move(displayName)), FName(std::move(name)) {}

  // The name shown and entered in formulas, and the name stored in the file.
  const std::u16string& DisplayName() const { return FDisplayName; }
  const std::u16string& Name() const { return FName; }

  virtual TFormulaValue Evaluate(TUdfEventArgs& arguments, std::span<const TFormulaValue> parameters) = 0;

protected:
  // False with #VALUE! when expectedCount is not negative and differs from the count; false with
  // the first parameter's own error; otherwise true.
  static bool CheckParameters(std::span<const TFormulaValue> parameters, int32_t expectedCount,
                              TVevFormulaErrorValue& error);
  // A one-cell range gives that cell's value (recalculated when needed), a larger range
  // #VALUE!, anything else itself.
  static TFormulaValue GetSingleParameter(TExcelFile& xls, const TFormulaValue& value);
  static bool TryGetDouble(TExcelFile& xls, const TFormulaValue& value, double& number, TVevFormulaErrorValue& error);
  // A date-time value of the workbook's date system; truncate drops the time of day.
  static bool TryGetDate(TExcelFile& xls, const TFormulaValue& value, bool truncate, double& date,
                         TVevFormulaErrorValue& error);
  static bool TryGetString(TExcelFile& xls, const TFormulaValue& value, std::u16string& text,
                           TVevFormulaErrorValue& error);
  static bool TryGetCellRange(const TFormulaValue& value, TXls3DRange& range, TVevFormulaErrorValue& error);
  static bool TryGetArray(TExcelFile& xls, const TFormulaValue& value, TFormulaValueArray2& array,
                          TVevFormulaErrorValue& error);
  // Every number of parameters[first, end) (end -1: to the last) goes to action, ranges cell by
  // cell and arrays element by element.
  static bool TryGetDoubleList(TExcelFile& xls, std::span<const TFormulaValue> parameters, int32_t first, int32_t end,
                               const TDoubleAction& action, TVevFormulaErrorValue& error);
  // The cells of the range within each sheet's used rows: numbers as they are, empty cells as 0;
  // an error cell stops with its code, any other content with #VALUE!.
  static bool ProcessRange(TExcelFile& xls, const TXls3DRange& range, TVevFormulaErrorValue& error,
                           const TDoubleAction& action);

private:
  std::u16string FDisplayName;
  std::u16string FName;
};

// A registered function with the location it was registered for; owns the function.
class TUserDefinedFunctionContainer : public TSarvexObject {
public:
  TUserDefinedFunctionContainer(TUserDefinedFunctionLocation location, std::unique_ptr<TUserDefinedFunction> function)
      : Location(location), FFunction(std::move(function)) {}
  TUserDefinedFunctionLocation Location;
  TUserDefinedFunction& Function() const { return *FFunction; }

private:
  std::unique_ptr<TUserDefinedFunction> FFunction;
};

} // namespace sarvex
