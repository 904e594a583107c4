#pragma once
// The font reference of a shape's style (DrawingML `fontRef`): which theme font collection the
// shape's text uses and in which colour. Implemented by the drawing layer; the text values below
// it read shape fonts through this interface.
#include <memory>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/VevFont.h"

namespace sarvex {

class IShapeFont : public TRefCountObject {
public:
  virtual std::shared_ptr<IShapeFont> Clone() const = 0;
  // None, minor or major.
  virtual TFontScheme Get_ThemeScheme() const = 0;
  virtual void Set_ThemeScheme(TFontScheme scheme) = 0;
  virtual TDrawingColor Get_ThemeColor() const = 0;
  virtual void Set_ThemeColor(const TDrawingColor& color) = 0;
};

using IShapeFontPtr = std::shared_ptr<IShapeFont>;

} // namespace sarvex
