// Conditional formats of a sheet, in the 2006 form and the x14 extension form. The sheet model
// does not keep them yet, so a sheet has nothing to write here.
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

void TXlsxRecordWriter::WriteConditionalFormatting(TSheet&, bool) {}

} // namespace sarvex
