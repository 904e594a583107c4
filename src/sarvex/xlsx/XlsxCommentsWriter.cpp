// The comments part and the legacy VML drawings of a sheet. Notes are kept as BIFF8 records
// until their model comes, so no sheet has comment authors and nothing is written here.
#include "sarvex/xlsx/XlsxRecordWriter.h"

namespace sarvex {

void TXlsxRecordWriter::WriteLegacyDrawing(TSheet&, int32_t&, const TNoteAuthorList&) {}
void TXlsxRecordWriter::WriteCommentPart(TSheet&, int32_t, const TNoteAuthorList&, int32_t&) {}

} // namespace sarvex
