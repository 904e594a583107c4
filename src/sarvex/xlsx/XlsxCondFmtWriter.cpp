// Conditional formats and data validation of a sheet, in the 2006 form and the x14 extension
// form. The sheet model keeps neither yet, so a sheet has nothing to write here.
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

void TXlsxRecordWriter::WriteConditionalFormatting(TSheet&, bool) {}
void TXlsxRecordWriter::WriteDataValidations(TSheet&, bool) {}

} // namespace sarvex
