/*
 * Ranks two custom properties as exactly -1, 0 or 1; names decide only between equal identifiers.
 */
#include "sarvex/core/DocumentProperties.h"

namespace sarvex {

int32_t TDocumentCustomPropertyComparer::Compare(const TDocumentCustomProperty& a, const TDocumentCustomProperty& b) {
  if (a.PropertyId != b.PropertyId) return a.PropertyId < b.PropertyId ? -1 : 1;
  const int c = a.Name.compare(b.Name);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace sarvex
