/*
 * Keeps a shape's Escher records together with its anchor numbers and copies both into another
 * drawing. The Clone methods take the caches of the target drawing, and the list clones its shapes
 * one by one, in order, with the same caches. OptRec is the way in to a shape's option table.
 */
#include "sarvex/chart/ChartUserShapes.h"

#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherRecord.h"
#include "sarvex/drawing/EscherShapes.h"

namespace sarvex {

namespace {
constexpr int32_t Id_SpgrContainer = 0xF003;
} // namespace

TChartShapeProps::TChartShapeProps(TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache)
    // A plain container: a group container would become the patriarch of a drawing without one.
    : Shape(std::make_unique<TEscherContainerRecord>(TEscherRecordHeader(0x0F, Id_SpgrContainer, 0), dwgGroupCache,
                                                     dwgCache, nullptr)) {}

TChartShapeProps::~TChartShapeProps() = default;

std::unique_ptr<TChartShapeProps> TChartShapeProps::Clone(TEscherDwgGroupCache* dwgGroupCache,
                                                          TEscherDwgCache* dwgCache, TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TChartShapeProps>(dwgGroupCache, dwgCache);
  copy->FromX = FromX;
  copy->FromY = FromY;
  copy->ToX = ToX;
  copy->ToY = ToY;
  copy->ExtX = ExtX;
  copy->ExtY = ExtY;
  copy->IsAbsolute = IsAbsolute;
  // The constructor made an empty container; it is dropped so that a source without Shape gives a
  // copy without one.
  copy->Shape.reset();
  if (Shape) {
    std::unique_ptr<TEscherRecord> container = TEscherRecord::Clone(Shape.get(), 0, 0, dwgCache, dwgGroupCache,
                                                                    sheetInfo);
    // The cast is unchecked and relies on the clone being a container like its source.
    copy->Shape.reset(static_cast<TEscherContainerRecord*>(container.release()));
  }
  return copy;
}

// The first record of a filled group is preferred; if there is none, or it is no shape container,
// a shape container found in Shape itself is used. The pointer belongs to Shape's tree and ends
// with it.
TEscherOPTRecord* TChartShapeProps::OptRec() const {
  if (!Shape) return nullptr;
  const TEscherContainerRecord* shape = nullptr;
  if (const auto* group = Shape->FindRec<TEscherSpgrContainerRecord>();
      group && group->ContainedRecords->Get_Count() > 0)
    shape = dynamic_cast<const TEscherSpContainerRecord*>(group->ContainedRecords->Get_Item(0));
  if (!shape) shape = Shape->FindRec<TEscherSpContainerRecord>();
  return shape ? shape->FindRec<TEscherOPTRecord>() : nullptr;
}

TChartShapePropsList::TChartShapePropsList() = default;
TChartShapePropsList::~TChartShapePropsList() = default;

std::unique_ptr<TChartShapePropsList> TChartShapePropsList::Clone(TEscherDwgGroupCache* dwgGroupCache,
                                                                  TEscherDwgCache* dwgCache,
                                                                  TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TChartShapePropsList>();
  for (const auto& shape : Items) copy->Add(shape->Clone(dwgGroupCache, dwgCache, sheetInfo));
  return copy;
}

} // namespace sarvex
