// The texts and colour options of the active sheet's objects: the API checks the file, the index
// and the path (1-based), the sheet drawing writes the text box and the DrawingML text (0-based).
#include "sarvex/api/XlsFile.h"
#include "sarvex/workbook/SheetObjects.h"

namespace sarvex {

void TXlsFile::SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const std::u16string& text) {
  SetObjectText(objectIndex, objectPath, TRichString(text));
}

void TXlsFile::SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const TRichString& text) {
  CheckedObjects(objectIndex, objectPath).SetObjectText(objectIndex - 1, objectPath, text, *this);
}

void TXlsFile::SetObjectText(int32_t objectIndex, std::u16string_view objectPath, const TDrawingRichString& text) {
  CheckedObjects(objectIndex, objectPath).SetObjectText(objectIndex - 1, objectPath, text, *this);
}

void TXlsFile::SetObjectProperty(int32_t objectIndex, std::u16string_view objectPath, int32_t optionIndex,
                                 const TDrawingColor& value) {
  CheckedObjects(objectIndex, objectPath).SetObjectProperty(objectIndex - 1, objectPath, optionIndex, value, *this);
}

} // namespace sarvex
