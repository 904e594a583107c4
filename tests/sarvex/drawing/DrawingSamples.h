#pragma once
// Sample workbooks with drawings that the drawing tests share, and a lone shape to write options
// into.
#include <cstdint>
#include <memory>

#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"

namespace sarvex::test {

// The XLS samples of the corpus with pictures, shapes, comments and controls.
inline constexpr const char* DrawingSamples[] = {
    "edr-Test_OpenOffice", "phpss-DataValidation", "poi-DrawingAndComments", "poi-DrawingContinue",
    "poi-SimpleWithImages", "poi-WithCheckBoxes", "sheetjs-AutoFilter", "sheetjs-comments_stress_test"};

// A shape container of one shape type with its shape record (shape id 1025, extra flags given)
// and an empty option table, in a drawing group of its own.
struct TShapeFixture {
  explicit TShapeFixture(int32_t shapeType, int64_t flags = 0) {
    Group.EnsureDwgGroup();
    TEscherDwgGroupCache* cache = Group.DwgGroupCache.get();
    Container = std::make_unique<TEscherSpContainerRecord>(TEscherRecordHeader(0x000F, 0xF004, 0), cache, nullptr,
                                                           nullptr);
    Container->ContainedRecords->Add(std::make_unique<TEscherSpRecord>(
        (shapeType << 4) | 2, 1025, cache, nullptr, Container.get(), false, false, false, true, true));
    if (flags) Container->Sp->Set_Flags(Container->Sp->Get_Flags() | flags);
    auto opt = std::make_unique<TEscherOPTRecord>(cache, nullptr, Container.get());
    Opt = opt.get();
    Container->ContainedRecords->Add(std::move(opt));
  }
  int64_t Flags() const { return Container->Sp->Get_Flags(); }

  TDrawingGroup Group{0x00EB, 0};
  std::unique_ptr<TEscherSpContainerRecord> Container;
  TEscherOPTRecord* Opt = nullptr;
};

} // namespace sarvex::test
