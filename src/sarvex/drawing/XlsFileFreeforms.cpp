// Shapes with a DrawingML custom geometry (freeforms of an XLSX file or of the API): an XLS save
// writes their outline as the vertices and segments of the option table, which is what readers
// of XLS files draw.
#include <string>
#include <vector>

#include "sarvex/api/XlsFile.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherFreeform.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/workbook/MemberGuard.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

namespace sarvex {

namespace {

constexpr int32_t ShapePath = 0x144;
constexpr int32_t ShapePathComplex = 4;
constexpr double EmuPerPixel = 9525;
constexpr double DefaultExtent = 914400;

// The shape's size in EMU: its cells for a shape on the sheet, its child rectangle (in the
// group's units, which keeps the proportions) in a group.
void ShapeExtent(const TEscherOPTRecord& opt, TSheet* sheet, double& width, double& height) {
  width = height = DefaultExtent;
  const auto* container = dynamic_cast<const TEscherSpContainerRecord*>(opt.Get_Parent());
  if (!container) return;
  double w = 0, h = 0;
  if (const auto* anchor = container->FindRec<TEscherImageAnchorRecord>(); anchor && sheet) {
    const RowColSize sizes(100, 1.0, 1.0, sheet);
    anchor->GetAnchor().Inc().CalcImageCoords(sizes, h, w);
    w *= EmuPerPixel;
    h *= EmuPerPixel;
  } else if (container->ChildAnchor) {
    const std::vector<int64_t> b = container->ChildAnchor->Get_Bounds64();
    if (b.size() >= 4) {
      w = static_cast<double>(b[2] - b[0]);
      h = static_cast<double>(b[3] - b[1]);
    }
  }
  if (w > 0 && h > 0) {
    width = w;
    height = h;
  }
}

void WriteFreeforms(TEscherContainerRecord& container, TSheet* sheet, std::vector<std::u16string>& leftOut) {
  for (int32_t i = 0; i < container.ContainedRecords->Get_Count(); ++i) {
    TEscherRecord* record = container.ContainedRecords->Get_Item(i);
    if (auto* child = dynamic_cast<TEscherContainerRecord*>(record)) {
      WriteFreeforms(*child, sheet, leftOut);
      continue;
    }
    auto* opt = dynamic_cast<TEscherOPTRecord*>(record);
    // Preset geometries are the shape type; only a custom one has paths of its own.
    if (!opt || !opt->ShapeGeom || !opt->ShapeGeom->Get_Name().empty()) continue;
    double width = 0, height = 0;
    ShapeExtent(*opt, sheet, width, height);
    TEscherFreeform freeform;
    const bool written = MakeEscherFreeform(*opt->ShapeGeom, width, height, freeform);
    const TEscherOPTRecord::TBatch batch(*opt);
    const auto id = [](TShapeOption option) { return static_cast<int32_t>(option); };
    opt->RemoveProperty(id(TShapeOption::geoLeft));
    opt->RemoveProperty(id(TShapeOption::geoTop));
    if (!written || freeform.Vertices.empty()) {
      opt->RemoveProperties(id(TShapeOption::geoRight), id(TShapeOption::geoBottom));
      opt->RemoveProperties(id(TShapeOption::pVertices), id(TShapeOption::pSegmentInfo));
      opt->RemoveProperty(ShapePath);
      if (!written) leftOut.push_back(opt->Get_ShapeName());
      continue;
    }
    opt->SetIntProperty(id(TShapeOption::geoRight), freeform.Right, 21600);
    opt->SetIntProperty(id(TShapeOption::geoBottom), freeform.Bottom, 21600);
    opt->SetIntProperty(ShapePath, ShapePathComplex);
    opt->SetByteArrayProperty(id(TShapeOption::pVertices), std::move(freeform.Vertices));
    opt->SetByteArrayProperty(id(TShapeOption::pSegmentInfo), std::move(freeform.Segments));
  }
}

} // namespace

std::vector<std::u16string> TDrawing::WriteFreeformsForXls(TSheet* sheet) {
  std::vector<std::u16string> leftOut;
  if (DgContainer) WriteFreeforms(*DgContainer, sheet, leftOut);
  return leftOut;
}

void TXlsFile::WriteFreeformsForXls() {
  std::vector<TMemberUse> uses;
  for (int32_t i = 0; i < FWorkbook->Get_SheetCount(); ++i) {
    TSheet* sheet = FWorkbook->Sheets->Get_Item(i);
    auto* drawing = dynamic_cast<TDrawing*>(sheet->Drawing.get());
    if (!drawing) continue;
    for (const std::u16string& name : drawing->WriteFreeformsForXls(sheet))
      TMemberGuard::Add(uses, u"outline of the freeform" + (name.empty() ? u"" : u" \"" + name + u"\""), i, 1,
                        u"an XLS shape holds at most 65,535 points and segments");
  }
  TMemberGuard::ReportLeftOut(*FWorkbook, uses, u"XLS");
}

} // namespace sarvex
