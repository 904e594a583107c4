#pragma once
// The description of one drawing object as the object API hands it out and the readers fill it:
// shape and object type, name, id, path inside its group, anchor, option bag, geometry, text,
// flags and the shapes of a group.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/RichString.h"
#include "sarvex/core/StreamAux.h"
#include "sarvex/drawing/ClientAnchor.h"
#include "sarvex/drawing/ShapeGeom.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/styles/DrawingRichString.h"
#include "sarvex/styles/IShapeFont.h"
#include "sarvex/styles/ShapeType.h"

namespace sarvex {

class TExcelFile;
class TShapeProperties;
using IShapeProperties = TShapeProperties;
using IShapePropertiesPtr = std::shared_ptr<TShapeProperties>;

// The shapes of a group, in order.
class TShapePropertiesList : public TSarvexObject {
public:
  void Add(IShapePropertiesPtr item) { FItems.push_back(std::move(item)); }
  int32_t Get_Count() const { return static_cast<int32_t>(FItems.size()); }
  // 0-based; "Index out of bounds" outside the list.
  const IShapePropertiesPtr& Get_Item(int32_t index) const;
  std::unique_ptr<TShapePropertiesList> Clone() const;

private:
  std::vector<IShapePropertiesPtr> FItems;
};

class TShapeProperties : public TRefCountObject {
public:
  TShapeProperties();
  ~TShapeProperties() override;

  TRichString TextAsRichString(TExcelFile* workbook) const;
  // 1-based.
  const IShapePropertiesPtr& Children(int32_t index) const { return FChildren->Get_Item(index - 1); }
  void AddChild(IShapePropertiesPtr child) { FChildren->Add(std::move(child)); }
  int32_t Get_ChildrenCount() const { return FChildren->Get_Count(); }
  // Nothing shared with the source but the geometry text.
  IShapePropertiesPtr Clone() const;
  // The description, else the WordArt text, else the RTF text, else the name.
  std::u16string GetAlternateText() const;
  // The picture of the shape's texture fill, with its size in points; null without one.
  std::unique_ptr<TStream> GetTextureImageStream(TExcelFile& workbook, double& widthInPoints,
                                                 double& heightInPoints) const;

  // The path below the top-level object ("\1\2" gives "2"); "|" and the shape id.
  std::u16string Get_ObjectPath() const;
  std::u16string Get_ObjectPathShapeId() const;
  // A group's options and anchor are those of its first anchored shape.
  const IShapeOptionListPtr& Get_NestedOptions() const { return GetNestedOptions(*this); }
  TClientAnchor Get_NestedAnchor() const { return GetNestedAnchor(*this); }
  static const IShapeOptionListPtr& GetNestedOptions(const TShapeProperties& properties);
  static TClientAnchor GetNestedAnchor(const TShapeProperties& properties);

  int64_t ShapeId = 0;
  TDrawingRichString Text;
  int32_t TextFlags = 0;
  int32_t TextRotation = 0;
  bool RotateTextWithShape = false;
  bool FlipH = false;
  bool FlipV = false;
  TClientAnchor Anchor = TClientAnchor::Null();
  TShapeType ShapeType = TShapeType::NotPrimitive;
  // The OBJ record's object type; -1 without object data.
  int32_t ObjectType = -1;
  std::u16string ShapeName;
  std::u16string ObjectPathAbsolute;
  IShapeOptionListPtr ShapeOptions = TShapeOptionList_Create();
  bool Print = true;
  bool Visible = true;
  IShapeGeomPtr ShapeGeom;
  IShapeFontPtr ShapeThemeFont;
  // The geometry as DrawingML XML ("a:shapeGeom"), for BIFF8 shapes.
  std::u16string ShapeGeometry;
  bool IsActiveX = false;
  bool IsOleObject = false;
  bool IsInternal = false;
  int32_t zOrder = 0;

private:
  std::unique_ptr<TShapePropertiesList> FChildren;
};

IShapePropertiesPtr TShapeProperties_Create();

// What owns drawing objects (a sheet through the workbook API, a chart) exposes them through the
// workbook API's methods of these names: GetObjectProperties, SetObjectText, DeleteObject,
// GetImage and ObjectCount.
class IEmbeddedObjects {
public:
  virtual ~IEmbeddedObjects() = default;
};

} // namespace sarvex
