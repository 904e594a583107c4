#pragma once
// Relationship types of the package and workbook parts that the workbook keeps to write back
// (custom XML, custom data, ribbon customisation, add-in task panes), shared by reader and writer.
#include <string>
#include <string_view>

#include "sarvex/xlsx/OpenXmlManager.h"

namespace sarvex {

namespace KeptPartTypes {
inline constexpr std::u16string_view OfficeRelationships2007 = u"http://schemas.microsoft.com/office/2007/relationships";
inline constexpr std::u16string_view OfficeRelationships2011 = u"http://schemas.microsoft.com/office/2011/relationships";

inline std::u16string Cat(std::u16string_view base, std::u16string_view tail) {
  std::u16string s(base);
  s += tail;
  return s;
}
inline std::u16string CustomDataProps() { return Cat(OfficeRelationships2007, u"/customDataProps"); }
inline std::u16string CustomData() { return Cat(OfficeRelationships2007, u"/customData"); }
inline std::u16string UserCustomization() { return Cat(OpenXmlNs::OfficeRelationships2006, u"/ui/userCustomization"); }
inline std::u16string WebExtensionTaskPanes() { return Cat(OfficeRelationships2011, u"/webextensiontaskpanes"); }
inline std::u16string VbaProject() { return Cat(OpenXmlNs::OfficeRelationships2006, u"/vbaProject"); }
} // namespace KeptPartTypes

// Relationship numbers of kept trees written from the workbook part: far above the numbers the
// workbook part's own plan gives.
inline constexpr int32_t FirstKeptWorkbookPartNumber = 20000;

} // namespace sarvex
