#include "sarvex/xlsx/XlsxFormulaText.h"

#include <memory>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"

namespace sarvex {

bool LeaveOutInvalidFormula(TExcelFile* workbook, const std::u16string& where) {
  if (workbook && workbook->IgnoreErrorActions) {
    if (TSarvexTrace::Get_HasListeners())
      TSarvexTrace::Write(std::make_unique<TRecoveryInvalidFormulaTokens>(
          XlsMessages::GetString(XlsErr::ErrInvalidFormula), workbook->Get_ActiveFileName()));
    return true;
  }
  const std::u16string place = u" (" + where + u")";
  try {
    throw;
  } catch (const ETokenException&) {
    throw;
  } catch (const ESarvexCoreException& e) {
    throw ESarvexCoreException(e.Message() + place, e.Code());
  } catch (const ESarvexXlsAdapterException& e) {
    throw ESarvexXlsAdapterException(e.Message() + place, e.ErrorCode());
  } catch (const EConvertError& e) {
    throw EConvertError(e.Message() + place);
  }
  return false;
}

std::u16string OfSheetText(TExcelFile* workbook, int32_t sheet) {
  if (!workbook) return {};
  try {
    return u" of sheet \"" + workbook->GetSheetName(sheet) + u"\"";
  } catch (const ESarvexException&) {
    return {};
  }
}

std::u16string FormulaCellPlace(TExcelFile* workbook, int32_t sheet, int32_t row, int32_t col) {
  return u"cell " + TCellAddress(row + 1, col + 1).Get_CellRef() + OfSheetText(workbook, sheet);
}

} // namespace sarvex
