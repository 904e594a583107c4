#pragma once
// The workbook's 56-colour palette, the BIFF8 PALETTE record (0x0092), kept also as RGB and Lab
// colours for nearest-colour lookups, and the CLRTCLIENT record kept as read.
#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "sarvex/core/UIColor.h"
#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TPaletteRecord : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x0092;
  static constexpr int32_t ColorCount = 56;
  static constexpr int32_t BodySize = 2 + 4 * ColorCount;

  // A body with fewer than 56 colours is completed from the default palette.
  TPaletteRecord(int32_t id, std::vector<uint8_t> data);
  static std::unique_ptr<TPaletteRecord> CreateStandard();
  // The default palette, shared by the whole program and never changed.
  static const TPaletteRecord& Standard();

  int32_t Get_Count() const { return ColorCount; }
  // The stored entry, red in the low byte.
  uint32_t GetColor(int32_t index) const;
  TUIColor GetRgbColor(int32_t index) const;
  TLabColor GetLabColor(int32_t index) const;
  void SetColor(int32_t index, TUIColor color);
  // Whether some entry holds the colour (alpha ignored).
  bool ContainsColor(TUIColor color) const;
  bool IsStandard() const;
  int32_t Get_Version() const { return FVersion; }

  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;

private:
  void CheckIndex(int32_t index) const;
  void LoadColors();
  static uint32_t Key(TUIColor color) { return color.ToArgb() | 0xFF000000u; }

  // How many entries hold each colour: two entries may hold the same one.
  std::unordered_map<uint32_t, int32_t> FColorSet;
  std::array<TUIColor, ColorCount> FColors{};
  std::array<TLabColor, ColorCount> FLabColors{};
  int32_t FVersion = 0;
};

class TClrtClientRecord : public TxBaseRecord {
public:
  static constexpr int32_t RecordId = 0x105C;
  using TxBaseRecord::TxBaseRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
};

} // namespace sarvex
