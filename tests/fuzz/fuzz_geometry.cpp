// libFuzzer harness of DrawingML geometry: the input is the XML of one a:custGeom. What reads is
// evaluated on three rectangles, its guides written back as XLSX formula text and the whole
// cloned; reading may fail only with a library, range or conversion error, and nothing after it
// may fail at all.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "runtime/Stream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/XlsxShapeReader.h"
#include "sarvex/xlsx/OpenXmlReader.h"

using namespace sarvex;

namespace {

double EvaluateAll(const TShapeGeom& geom, double w, double h) {
  TEvalId pass(TDrawingRelativeRect::Create(0, 0, w, h));
  double sum = 0;
  for (const TShapeGuideList* list : {&geom.AvList(), &geom.GdList()})
    for (int32_t i = 0; i < list->Get_Count(); ++i)
      if (list->Get_Item(i)) sum += list->Get_Item(i)->Value(0, pass);
  for (int32_t p = 0; p < geom.PathList().Get_Count(); ++p)
    for (const auto& action : geom.PathList().Get_Item(p).Actions)
      if (action->Kind == TShapeActionKind::MoveTo || action->Kind == TShapeActionKind::LineTo) {
        const TShapePoint& pt = static_cast<const TShapeActionPointTo&>(*action).Pt;
        sum += pt.X->XInPoints(pass, geom.PathList().Get_Item(p).Width);
        sum += pt.Y->YInPoints(pass, geom.PathList().Get_Item(p).Height);
      }
  return sum;
}

// The "gd" formulas as the XLSX writer writes them.
size_t WriteGuides(const TShapeGuideList& list) {
  size_t length = 0;
  for (int32_t i = 0; i < list.Get_Count(); ++i) {
    const IShapeGuidePtr& guide = list.Get_Item(i);
    if (!guide || guide->Name().empty() || !guide->Fmla()) continue;
    length += guide->Fmla()->XlsxString().size();
  }
  return length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IShapeGeomPtr geom;
  try {
    morvaine::runtime::TReadOnlyMemoryStream stream(std::span<const uint8_t>(data, size));
    const std::unique_ptr<TOpenXmlReader> reader = TOpenXmlReader::CreateFromSimpleStream(stream);
    if (!reader->NextTag() || reader->AtEndElement()) return 0;
    TXlsxShapeReader(*reader).ReadShapeDef(u"", geom);
  } catch (const ESarvexException&) {
    return 0;
  } catch (const ERangeError&) {
    return 0;
  } catch (const EConvertError&) {
    return 0;
  }
  volatile double sink = EvaluateAll(*geom, 914400, 457200) + EvaluateAll(*geom, 0, 0) + EvaluateAll(*geom, 1, 1e9);
  (void)sink;
  volatile size_t written = WriteGuides(geom->AvList()) + WriteGuides(geom->GdList());
  (void)written;
  const IShapeGeomPtr clone = geom->Clone();
  volatile double cloned = EvaluateAll(*clone, 914400, 457200);
  (void)cloned;
  return 0;
}
