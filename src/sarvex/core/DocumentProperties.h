#pragma once
// Custom document properties, their order, and the per-file holder of the document properties.
#include <cstdint>
#include <string>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TExcelFile;

// The kind of a custom property's value.
enum class TDocumentCustomPropertyType : int32_t { Text = 0, Double = 1, Integer = 2, Boolean = 3, FileTime = 4, Other = 5 };

struct TDocumentCustomProperty {
  std::u16string Name;
  std::u16string FormatId;
  int32_t PropertyId = 0;
  std::u16string Value;
  std::u16string LinkText;
  int32_t ValueKind = 0; // a TDocumentCustomPropertyType
  std::u16string Extra;
  // A value of kind 5 kept as the XML of its value element (a vector or an array, say), written
  // back as it is.
  bool ValueIsXml = false;

  static TDocumentCustomProperty Create(std::u16string name, std::u16string formatId, int32_t propertyId,
                                        std::u16string value, int32_t valueKind, std::u16string extra) {
    return {std::move(name), std::move(formatId), propertyId, std::move(value), {}, valueKind, std::move(extra), false};
  }
  static TDocumentCustomProperty Create(std::u16string name, std::u16string formatId, int32_t propertyId,
                                        std::u16string value, std::u16string linkText, int32_t valueKind,
                                        std::u16string extra) {
    return {std::move(name),     std::move(formatId), propertyId, std::move(value),
            std::move(linkText), valueKind,           std::move(extra), false};
  }
  // All texts empty, identifier 0, value kind 5.
  static TDocumentCustomProperty Empty() {
    return {{}, {}, 0, {}, {}, static_cast<int32_t>(TDocumentCustomPropertyType::Other), {}, false};
  }
  bool operator==(const TDocumentCustomProperty&) const = default;
};

// Orders by property identifier, then by name (ordinal, case-sensitive).
struct TDocumentCustomPropertyComparer {
  static int32_t Compare(const TDocumentCustomProperty& a, const TDocumentCustomProperty& b);
  bool operator()(const TDocumentCustomProperty& a, const TDocumentCustomProperty& b) const {
    return Compare(a, b) < 0;
  }
};

// The document properties of one file; the owner is not owned.
class TDocumentProperties : public TSarvexObject {
public:
  explicit TDocumentProperties(TExcelFile* owner) : FXls(owner) {}
  TExcelFile* Owner() const { return FXls; }
  void SetOwner(TExcelFile* owner) { FXls = owner; }

private:
  TExcelFile* FXls;
};

} // namespace sarvex
