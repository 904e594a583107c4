#pragma once
// The process's hyperlink factory: it reads the HLINK record bodies that shape options store and
// computes the legacy password hash. InitSarvexHLink registers it at start-up and
// ShutdownSarvexHLink frees it.
#include "sarvex/drawing/ShapeOptions.h"

namespace sarvex {

class THLinkFactoryImpl : public THLinkFactory {
public:
  // A malformed body is "The file is invalid".
  THyperLink GetHyperlinkProperties(std::span<const uint8_t> bytes) override;
  int32_t CalcHash(std::u16string_view text) override;
};

void InitSarvexHLink();
void ShutdownSarvexHLink();

} // namespace sarvex
