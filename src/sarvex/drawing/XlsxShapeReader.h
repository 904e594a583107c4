#pragma once
// Reads the content of a DrawingML geometry (a preset definition, a "custGeom") into a TShapeGeom:
// adjust values, guides with their formulas, handles, connection sites, the text rectangle and
// the paths. Guide names resolve against what was read before them, then the preset guides; any
// other argument must be an integer.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "sarvex/drawing/ShapeGeom.h"

namespace sarvex {

class TOpenXmlReader;

class TXlsxShapeReader {
public:
  explicit TXlsxShapeReader(TOpenXmlReader& reader) : FReader(reader) {}
  // Reads the children of the current element (and moves past it).
  void ReadShapeDef(std::u16string name, IShapeGeomPtr& geom);

  // A formula from its text; unknown operators are kept as text.
  static std::unique_ptr<TShapeFormula> GetShapeFmla(std::u16string_view text, TShapeGeom& geom);
  // A known guide, or an anonymous guide holding the integer the text gives.
  static IShapeGuidePtr GetGuide(std::u16string_view text, TShapeGeom& geom);

private:
  bool EnterChildren(std::u16string& rawName);
  void ReadGdLst(TShapeGuideList& list, TShapeGeom& geom);
  void ReadAhLst(TShapeGeom& geom);
  // The handle's optional guides by attribute name, then its position.
  void ReadHandle(TShapeAdjustHandle& handle,
                  std::initializer_list<std::pair<std::u16string_view, IShapeGuidePtr*>> attributes, TShapeGeom& geom);
  void ReadCxnLst(TShapeGeom& geom);
  void ReadRect(TShapeGeom& geom);
  void ReadPathLst(TShapeGeom& geom);
  void ReadPath(TShapeGeom& geom);
  IShapeGuidePtr GetGuideFromAtt(std::u16string_view name, TShapeGeom& geom);
  IShapeGuidePtr GetGuideFromAttAllowNull(std::u16string_view name, TShapeGeom& geom);
  // The one child of that name, as a point; any other count is an error.
  TShapePoint ReadPt(std::u16string_view childName, TShapeGeom& geom);
  TShapePoint ReadPoint(TShapeGeom& geom);
  std::vector<TShapePoint> ReadPts(TShapeGeom& geom);

  TOpenXmlReader& FReader;
};

} // namespace sarvex
