// Auto shapes of the active sheet: the sheet drawing builds them from their description.
#include "sarvex/api/XlsFile.h"

#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetObjects.h"

namespace sarvex {

void TXlsFile::AddAutoShape(const TShapeProperties& properties) {
  Sheet(FActiveSheet).AddAutoShape(properties, *this);
}

} // namespace sarvex
