#pragma once
// The abstract DrawingML fill: how the inside of a shape, a line or a text run is painted.
// Fills are immutable values shared read-only; the concrete kinds are in Fills.h.
#include <cstdint>
#include <memory>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

enum class TFillStyleType : int32_t { NoFill = 0, SolidFill = 1, GradientFill = 2, BlipFill = 3, PatternFill = 4, GroupFill = 5 };

class TFillStyle;
// The interface of every fill is the fill base itself.
using IFillStyle = TFillStyle;
using IFillStylePtr = std::shared_ptr<const IFillStyle>;

class TFillStyle : public TRefCountObject {
public:
  TFillStyleType Get_FillStyleType() const { return FFillStyleType; }

  // A new fill of the same kind with every field copied.
  virtual IFillStylePtr MemberwiseClone() const = 0;
  IFillStylePtr Clone() const { return MemberwiseClone(); }
  // -1 against anything that is no fill; else the kinds' numbers. Concrete fills answer -1
  // against any object of another class before they get here.
  virtual int32_t CompareTo(const TSarvexObject* other) const;
  // A copy in which the placeholder colour is replaced; fills without colours copy unchanged.
  virtual IFillStylePtr ReplacePhClr(const TDrawingColor& color) const { return Clone(); }

  // Same kind of fill.
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

  // Both null, or a's own equality with b.
  static bool SameFill(const IFillStylePtr& a, const IFillStylePtr& b) { return EqualsObj(a.get(), b.get()); }

protected:
  explicit TFillStyle(TFillStyleType fillStyleType) : FFillStyleType(fillStyleType) {}

private:
  TFillStyleType FFillStyleType;
};

} // namespace sarvex
