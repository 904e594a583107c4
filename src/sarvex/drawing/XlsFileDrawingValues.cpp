// The operations of the workbook object whose results are values of the drawing layer: the API
// layer below cannot complete (nor free) those types, so they are defined here.
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/workbook/SheetObjects.h"

namespace sarvex {

// The checked lookup gets the caller's one-based index and the object list gets the zero-based
// one, so image 1 is read as item 0.
std::unique_ptr<TImageProperties> TXlsFile::GetImageProperties(int32_t imageIndex) {
  return CheckedImages(imageIndex).GetImageProperties(imageIndex - 1, *this);
}

// Both calls get the same path, but only the second takes the index shifted to zero: object 1 is
// asked for as 0.
std::unique_ptr<TClientAnchor> TXlsFile::GetObjectAnchor(int32_t objectIndex, std::u16string_view objectPath) {
  return CheckedObjects(objectIndex, objectPath).GetObjectAnchor(objectIndex - 1, objectPath);
}

std::unique_ptr<TObjectProperties> TXlsFile::GetObjectProperties(int32_t objectIndex, std::u16string_view objectPath,
                                                                 bool getShapeOptions) {
  return CheckedObjects(objectIndex, objectPath).GetObjectProperties(objectIndex - 1, objectPath, *this,
                                                                     getShapeOptions);
}

// A shape id is not a position, so it is passed on unshifted and without the checked lookup of the
// other getters.
std::unique_ptr<TObjectProperties> TXlsFile::GetObjectPropertiesByShapeId(int64_t shapeId, bool getShapeOptions) {
  ISheetObjects* objects = ActiveObjects();
  // A null result here means that the active sheet gave no object list to search.
  if (!objects) return nullptr;
  return objects->GetObjectPropertiesByShapeId(shapeId, *this, getShapeOptions);
}

// The index follows the same rule as above: one-based for the check, less one for the list.
std::unique_ptr<TSpinProperties> TXlsFile::GetObjectSpinProperties(int32_t objectIndex,
                                                                    std::u16string_view objectPath) {
  return CheckedObjects(objectIndex, objectPath).GetSpinProperties(objectIndex - 1, objectPath);
}

} // namespace sarvex
