#pragma once
// References to defined names: of this workbook (NameIndex 1-based in its name list), or of
// another workbook or add-in through the external-sheet table.
#include <cstdint>

#include "sarvex/formula/BaseParsedToken.h"

namespace sarvex {

class TNameToken : public TBaseParsedToken {
public:
  TNameToken(int32_t id, int32_t nameIndex) noexcept : TBaseParsedToken(0), Id(id), NameIndex(nameIndex) {}
  int32_t Id;
  // Set while the name's formula is evaluated, to find a name that refers to itself.
  bool Evaluating = false;
  int32_t NameIndex;

  int32_t Get_GetId() const override { return Id; }
  TBaseParsedToken* SetId(int32_t newId, TFunctionCache*) override {
    Id = newId;
    return this;
  }
  TBaseParsedToken* MemberwiseClone() const override { return new TNameToken(*this); }
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TNameToken(const TNameToken&) = default;
};

class TNameXToken : public TNameToken {
public:
  TNameXToken(int32_t id, int32_t externSheet, int32_t nameIndex) noexcept
      : TNameToken(id, nameIndex), ExternSheet(externSheet) {}
  int32_t ExternSheet;

  int32_t Get_ExternSheet() const override { return ExternSheet; }
  void Set_ExternSheet(int32_t value) override { ExternSheet = value; }
  TBaseParsedToken* MemberwiseClone() const override { return new TNameXToken(*this); }
  bool Same(const TBaseParsedToken* other) const override;

protected:
  TNameXToken(const TNameXToken&) = default;
};

} // namespace sarvex
