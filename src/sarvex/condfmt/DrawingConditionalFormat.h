#pragma once
// What the conditional formats of one cell hand to a renderer besides the cell format: the data
// bar and the icon to draw. TConditionalFormatDrawingInfo is the object the workbook API gives
// back from ConditionallyModifyFormat; a cell under both a data bar and an icon set gets one
// object with both records active.
#include <memory>

#include "sarvex/condfmt/ConditionalFormatDef.h"
#include "sarvex/core/UIColor.h"
#include "sarvex/core/UIRectangle.h"

namespace sarvex {

struct TDrawingConditionalFormatDataBar {
  bool Active = false;    // a bar is drawn
  bool HideValue = false; // the cell's own value is not drawn
  // Fractions of the cell box: top 0, bottom 1, left and right between 0 and 1.
  TUIRectangle BarRect;
  TUIColor FillColor;
  TUIColor BorderColor;
  TUIColor AxisColor;
  bool GradientFill = false;
  bool RightToLeft = false; // the bar grows from the right edge

  static TDrawingConditionalFormatDataBar Create(bool active, bool hideValue, const TUIRectangle& barRect,
                                                 TUIColor fillColor, TUIColor borderColor, TUIColor axisColor,
                                                 bool gradientFill, bool rightToLeft) {
    return {active, hideValue, barRect, fillColor, borderColor, axisColor, gradientFill, rightToLeft};
  }
};

struct TDrawingConditionalFormatIconSet {
  bool Active = false;    // an icon is drawn
  bool HideValue = false; // the cell's own value is not drawn
  TConditionalFormatCustomIconDef Icon;

  // The icon is kept only when active.
  static TDrawingConditionalFormatIconSet Create(bool active, const TConditionalFormatCustomIconDef& icon,
                                                 bool hideValue) {
    return {active, hideValue, active ? icon : TConditionalFormatCustomIconDef()};
  }
};

class TConditionalFormatDrawingInfo {
public:
  TConditionalFormatDrawingInfo() = default;
  TConditionalFormatDrawingInfo(const TDrawingConditionalFormatDataBar& dataBar,
                                const TDrawingConditionalFormatIconSet& iconSet)
      : FDataBar(dataBar), FIconSet(iconSet) {}

  TDrawingConditionalFormatDataBar DataBar() const { return FDataBar; }
  TDrawingConditionalFormatIconSet IconSet() const { return FIconSet; }
  void SetDataBar(const TDrawingConditionalFormatDataBar& value) { FDataBar = value; }
  void SetIconSet(const TDrawingConditionalFormatIconSet& value) { FIconSet = value; }

private:
  TDrawingConditionalFormatDataBar FDataBar;
  TDrawingConditionalFormatIconSet FIconSet;
};

using TDrawingConditionalFormat = TConditionalFormatDrawingInfo;
using IDrawingConditionalFormat = TConditionalFormatDrawingInfo;

inline std::unique_ptr<TConditionalFormatDrawingInfo> TDrawingConditionalFormat_Create(
    const TDrawingConditionalFormatDataBar& dataBar, const TDrawingConditionalFormatIconSet& iconSet) {
  return std::make_unique<TConditionalFormatDrawingInfo>(dataBar, iconSet);
}

} // namespace sarvex
