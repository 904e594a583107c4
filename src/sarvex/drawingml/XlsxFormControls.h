#pragma once
// What the XLSX sheet writer needs of the drawing for form controls and media: the form controls
// of a sheet's drawing as plain values, and the pictures of the workbook's blip stores.
#include <vector>

#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

class TSheet;
class TWorkbookGlobals;

namespace XlsxFormControls {
// The form controls among the top-level objects of the sheet's drawing, in drawing order.
std::vector<TXlsxFormControl> Get(TSheet& sheet, const TWorkbookGlobals& globals);
} // namespace XlsxFormControls

} // namespace sarvex
