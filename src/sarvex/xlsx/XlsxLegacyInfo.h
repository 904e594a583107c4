#pragma once
// What the reader of one XLSX sheet part gathers for the objects of the sheet, which it places
// only after the part is read: the relationship ids of the sheet's legacy (VML) drawings, header
// and footer drawings and DrawingML drawings, in document order, and its form controls by shape
// id. The legacy shapes read from the VML parts are held for the drawing layer above this one,
// which merges each with the DrawingML shape and the control of the same id.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/workbook/XlsxKeptSheetParts.h"

namespace sarvex {

class TLegacyInfo : public TSarvexObject {
public:
  std::vector<std::u16string> LegacyDrawingIds;
  std::vector<std::u16string> LegacyDrawingHFIds;
  std::vector<std::u16string> DrawingIds;
  // Form controls by shape id; a later control with the same id replaces the earlier one.
  std::map<int32_t, std::unique_ptr<TControlDefinition>> Controls;
  // The object descriptions of the legacy shapes (the drawing layer's loader); null until the
  // first legacy drawing is read.
  std::unique_ptr<TSarvexObject> ObjPropLoader;
};

} // namespace sarvex
