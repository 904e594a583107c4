// The data validations of a sheet: lists that draw on other sheets go to the x14 extension,
// every other rule to the 2006 "dataValidations" element.
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/workbook/DataValidationList.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/xlsx/OpenXmlManager.h"
#include "sarvex/xlsx/XlsxCellWriter.h"
#include "sarvex/xlsx/XlsxDataValidation.h"
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

namespace {
constexpr std::u16string_view XlsxDataValidationWriterExcelMain2006 = u"http://schemas.microsoft.com/office/excel/2006/main";

std::u16string SqrefText(const TDataValidation& dv) { return TXlsxCellWriter::SqrefText(dv.Ranges()); }
} // namespace

// Writes the rules of one form per call, so a sheet with both kinds needs two calls. With x14 it
// writes a complete ext element, for which the caller must have the extension list open.
void TXlsxRecordWriter::WriteDataValidations(TSheet& sheet, bool x14) {
  if (!sheet.DataValidations) return;
  TDataValidationList& list = *sheet.DataValidations;
  list.ShrinkList();
  // Counted after the list is shrunk, because the number goes into the count attribute and has to
  // match the entries the loop below writes.
  const int32_t count = list.CountVersion(x14);
  if (count == 0) return;
  const auto start = [&](std::u16string_view name) {
    if (x14) FDataStream.WriteStartElement(name, u"x14", false, OpenXmlNs::SpreadsheetML2009);
    else FDataStream.WriteStartElement(name, false);
  };
  if (x14) {
    FDataStream.WriteStartElement(u"ext", false);
    FDataStream.WriteAtt(u"uri", XlsxDataValidation::ExtUri);
    FDataStream.WriteAtt(u"xmlns", u"x14", u"", OpenXmlNs::SpreadsheetML2009);
  }
  start(u"dataValidations");
  FDataStream.WriteAtt(u"count", count);
  // The xm prefix is declared once here, for the f and sqref children of every rule. The prompt
  // switch and window position go only with the 2006 form, the one from which Read takes them.
  if (x14) {
    FDataStream.WriteAtt(u"xmlns", u"xm", u"", XlsxDataValidationWriterExcelMain2006);
  } else {
    FDataStream.WriteAtt(u"disablePrompts", list.Get_DisablePrompts(), false);
    FDataStream.WriteAtt(u"xWindow", list.Get_xWindow(), 0);
    FDataStream.WriteAtt(u"yWindow", list.Get_yWindow(), 0);
  }
  TWorkbookGlobals& globals = Get_Globals();
  for (int32_t i = 0; i < list.Get_Count(); ++i) {
    const TDataValidation& dv = *list.Get_Item(i);
    if (dv.Is2010Entry() != x14) continue;
    // Supplies the formulas as text; the other settings come straight from the rule.
    const TDataValidationInfo info = dv.GetDataValidationInfo(&globals, true);
    start(u"dataValidation");
    // A value of 0 is the default in all four tables and is left out; the reader turns a missing
    // attribute back into 0. A DataType of 3 is written as "list".
    if (dv.DataType != 0) FDataStream.WriteAtt(u"type", XlsxDataValidation::TypeWord(dv.DataType));
    if (dv.ErrorStyle != 0) FDataStream.WriteAtt(u"errorStyle", XlsxDataValidation::ErrorStyleWord(dv.ErrorStyle));
    if (dv.ImeMode != 0) FDataStream.WriteAtt(u"imeMode", XlsxDataValidation::ImeModeWord(dv.ImeMode));
    if (dv.ConditionType != 0) FDataStream.WriteAtt(u"operator", XlsxDataValidation::OperatorWord(dv.ConditionType));
    FDataStream.WriteAtt(u"allowBlank", dv.AllowBlank, false);
    // Inverted, as in the reader: the attribute is true when the in-cell list is hidden.
    FDataStream.WriteAtt(u"showDropDown", !dv.CellDropDown, false);
    FDataStream.WriteAtt(u"showInputMessage", dv.ShowInputMessage, false);
    FDataStream.WriteAtt(u"showErrorMessage", dv.ShowErrorMessage, false);
    FDataStream.WriteAtt(u"errorTitle", dv.ErrorTitle, true);
    FDataStream.WriteAtt(u"error", dv.ErrorText, true);
    FDataStream.WriteAtt(u"promptTitle", dv.PromptTitle, true);
    FDataStream.WriteAtt(u"prompt", dv.PromptText, true);
    // As an attribute, it must come before the formula children. The x14 form has its cells in an
    // xm:sqref element after the formulas instead.
    if (!x14) FDataStream.WriteAtt(u"sqref", std::u16string_view(SqrefText(dv)));
    // An empty text writes no element. In the 2006 form the text stands directly in formula1 or
    // formula2; in the x14 form it is wrapped in an xm:f child, where ChildFormulaText looks for
    // it on reading.
    const auto formula = [&](std::u16string_view name, const std::u16string& text) {
      if (text.empty()) return;
      if (!x14) {
        FDataStream.WriteElement(name, text);
        return;
      }
      start(name);
      FDataStream.WriteStartElement(u"f", u"xm", false, XlsxDataValidationWriterExcelMain2006);
      FDataStream.WriteString(text);
      FDataStream.WriteEndElement();
      FDataStream.WriteEndElement();
    };
    formula(u"formula1", info.FirstFormula);
    formula(u"formula2", info.SecondFormula);
    if (x14) {
      FDataStream.WriteStartElement(u"sqref", u"xm", false, XlsxDataValidationWriterExcelMain2006);
      FDataStream.WriteString(SqrefText(dv));
      FDataStream.WriteEndElement();
    }
    FDataStream.WriteEndElement();
  }
  FDataStream.WriteEndElement();
  // Closes the ext element, which only the x14 form opened.
  if (x14) FDataStream.WriteEndElement();
}

// Tells whether there are rules for the extension list. A sheet without a validation list has
// none.
bool TXlsxRecordWriter::HasX14DataValidations(const TSheet& sheet) {
  return sheet.DataValidations && sheet.DataValidations->CountVersion(true) > 0;
}

} // namespace sarvex
