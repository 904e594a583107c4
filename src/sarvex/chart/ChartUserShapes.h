#pragma once
// The shapes a chart draws over itself (the chart drawing part its "userShapes" names): each one
// its anchor inside the chart and the shape in the drawing-object form every sheet drawing uses.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TEscherContainerRecord;
class TEscherDwgCache;
class TEscherDwgGroupCache;
class TEscherOPTRecord;
class TSheetInfo;

class TChartShapeProps : public TSarvexObject {
public:
  // A shape with an empty container bound to the drawing caches (either may be null).
  TChartShapeProps(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache);
  ~TChartShapeProps() override;

  // A copy whose container is a deep copy of this one's, bound to the caches.
  std::unique_ptr<TChartShapeProps> Clone(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                                          TSheetInfo* sheetInfo) const;
  // The option record of the shape: of the first shape of a group the container holds, else of
  // its first shape; null without container, shape or option record.
  TEscherOPTRecord* OptRec() const;

  // The anchor's "from", "to" and "ext" values.
  double FromX = 0;
  double FromY = 0;
  double ToX = 0;
  double ToY = 0;
  double ExtX = 0;
  double ExtY = 0;
  // An absolute-size anchor; false for a relative-size one.
  bool IsAbsolute = false;
  std::unique_ptr<TEscherContainerRecord> Shape;
};

class TChartShapePropsList : public TSarvexObject {
public:
  TChartShapePropsList();
  ~TChartShapePropsList() override;

  std::unique_ptr<TChartShapePropsList> Clone(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                                              TSheetInfo* sheetInfo) const;
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  TChartShapeProps* Item(int32_t index) const { return Items.at(static_cast<size_t>(index)).get(); }
  void Add(std::unique_ptr<TChartShapeProps> shape) { Items.push_back(std::move(shape)); }

  std::vector<std::unique_ptr<TChartShapeProps>> Items;
};

} // namespace sarvex
