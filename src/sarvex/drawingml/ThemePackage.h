#pragma once
// The theme package of the BIFF8 THEME record, read with the package reader and the drawing
// loader and written with the package writer and the drawing writer.
#include "sarvex/records/ThemeRecord.h"

namespace sarvex {

class TThemePackageIO : public IThemePackageIO {
public:
  void ReadThemePackage(std::span<const uint8_t> package, TThemeRecord& record) override;
  std::vector<uint8_t> WriteThemePackage(const TThemeRecord& record, int32_t sheetCount) override;
};

} // namespace sarvex
