/*
 * Walks the sheets by index and appends one JSON line per non-empty rule to the caller's string,
 * keeping what that string already holds. Cell references and the type, operator and error style
 * words come from the XLSX writing helpers, and the formula texts from the rule's own conversion,
 * which is given the workbook's globals. Sheet numbers count from 0.
 */
#pragma once
// xls-dump lines for data validations, one per rule in list order:
//   {"kind":"validation","sheet":i,"ranges":"M1:M5 O1","type":"whole","operator":"between",
//    "formula1":"1","formula2":"10","allowBlank":b,"dropDown":b,"promptTitle":...,"prompt":...,
//    "errorTitle":...,"error":...,"errorStyle":"stop"|"warning"|"information"}
// with the words and formula texts the XLSX writer writes.
#include <string>

#include "JsonLine.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/XlsxCellWriter.h"
#include "sarvex/xlsx/XlsxDataValidation.h"

namespace morvaine::test {

inline void DumpValidations(const sarvex::TWorkbook& workbook, std::string& out) {
  using namespace sarvex;
  // Takes a view, so the words the XLSX helpers return become quoted JSON strings, while flag
  // below yields bare true or false, which JSON reads as booleans.
  const auto word = [](std::u16string_view w) { return JsonString(w); };
  const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  for (int32_t s = 0; s < workbook.Sheets->Get_Count(); ++s) {
    const TSheet* sheet = workbook.Sheets->Get_Item(s);
    if (!sheet || !sheet->DataValidations) continue;
    const TDataValidationList& list = *sheet->DataValidations;
    for (int32_t i = 0; i < list.Get_Count(); ++i) {
      const TDataValidation& dv = *list.Get_Item(i);
      // An empty rule yields no line, so a sheet can give fewer lines than its list has entries.
      if (dv.IsEmpty()) continue;
      std::u16string ranges;
      for (const TXlsCellRange& r : dv.Ranges()) {
        if (!ranges.empty()) ranges += u' ';
        TXlsxCellWriter::AppendCellRef(ranges, r.Top, r.Left);
        // A single cell is written as one reference: row 1, column 15 gives "O1", while rows 1 to
        // 5 of column 13 give "M1:M5".
        if (r.Top != r.Bottom || r.Left != r.Right) {
          ranges += u':';
          TXlsxCellWriter::AppendCellRef(ranges, r.Bottom, r.Right);
        }
      }
      // Only the two formulas are taken from info; the other fields are read straight from the
      // rule.
      const TDataValidationInfo info = dv.GetDataValidationInfo(workbook.Globals.get(), true);
      out += "{\"kind\":\"validation\",\"sheet\":" + std::to_string(s) + ",\"ranges\":" + JsonString(ranges) +
             ",\"type\":" + word(XlsxDataValidation::TypeWord(dv.DataType)) +
             ",\"operator\":" + word(XlsxDataValidation::OperatorWord(dv.ConditionType)) +
             ",\"formula1\":" + JsonString(info.FirstFormula) + ",\"formula2\":" + JsonString(info.SecondFormula) +
             ",\"allowBlank\":" + flag(dv.AllowBlank) + ",\"dropDown\":" + flag(dv.CellDropDown) +
             ",\"promptTitle\":" + JsonString(dv.PromptTitle) + ",\"prompt\":" + JsonString(dv.PromptText) +
             ",\"errorTitle\":" + JsonString(dv.ErrorTitle) + ",\"error\":" + JsonString(dv.ErrorText) +
             ",\"errorStyle\":" + word(XlsxDataValidation::ErrorStyleWord(dv.ErrorStyle)) + "}\n";
    }
  }
}

} // namespace morvaine::test
