// Shape properties of drawing objects: fill, line, transform, geometry, effects and their
// extensions; the picture fill of a picture; the theme style references.
#include <array>
#include <cstdint>
#include <string>

#include "sarvex/drawing/ObjectProperties.h"
#include "sarvex/drawing/ShapeFill.h"
#include "sarvex/drawing/ShapeFont.h"
#include "sarvex/drawing/ShapeGeom.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/drawing/ShapePresets.h"
#include "sarvex/drawing/ShapeProperties.h"
#include "sarvex/drawing/XlsxShapeReader.h"
#include "sarvex/drawingml/XlsxDrawingLoader.h"
#include "sarvex/styles/Theme.h"
#include "sarvex/xlsx/XlsxFontReaderWriter.h"
#include "sarvex/xlsx/XlsxRecordLoader.h"

namespace sarvex {

namespace {

// Turns the shape markup of a drawing part into the shape properties, border, fill and theme
// references held by TObjectProperties. ReadSpPr creates ShapeProperties when it is absent and
// hands each child element to a helper, which writes into the same object. ReadStyle then adds
// theme positions and colours to whatever explicit line and fill are already there, so it relies
// on ShapeProperties existing. Attributes are read before the children are entered, and each
// branch of a loop must consume its element, or the loop would not move on.
constexpr std::u16string_view ShadowObscuredExtUri = u"{53640926-AAD7-44D8-BBD7-CCE9431645EC}";

// Black-and-white modes by their code.
constexpr std::array<std::u16string_view, 11> BwModes = {u"clr",     u"auto",      u"gray",       u"ltGray",
                                                         u"invGray", u"grayWhite", u"blackGray",  u"blackWhite",
                                                         u"black",   u"white",     u"hidden"};

// A null fill gives false here: having no fill element is not the same as an explicit "noFill",
// and ReadStyle depends on that difference.
bool IsNoFill(const IFillStylePtr& fill) { return dynamic_cast<const INoFill*>(fill.get()) != nullptr; }

// The 0-based position in the theme's style list that a reference's "idx" names.
int32_t GetFormattingType(int32_t idx) {
  // Indexes from 1000 up lose the 1000 first, and anything below 1 is raised to 1. So 3 gives 2,
  // 1003 also gives 2, and both 0 and 1000 give 0, the same as 1; callers that must tell "none"
  // from the first style test idx themselves.
  int32_t i = idx >= 1000 ? idx - 1000 : idx;
  if (i < 1) i = 1;
  return i - 1;
}

} // namespace

void TXlsxDrawingLoader::ReadSpPr(TObjectProperties& props) {
  if (!props.ShapeProperties) props.ShapeProperties = TShapeProperties_Create();
  TShapeOptionList& options = *props.ShapeProperties->ShapeOptions;
  // A missing or unknown mode stays 0, the code of "clr"; "gray" gives 2.
  int32_t bw = 0;
  const std::u16string bwText = FDataStream.GetAttribute(u"bwMode");
  for (size_t i = 0; i < BwModes.size(); ++i)
    if (BwModes[i] == bwText) bw = static_cast<int32_t>(i);
  options.SetLong(TShapeOption::bWMode, bw, 0);
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  // The names compared below carry no prefix because DrawingML is the default namespace while this
  // scope lives. The helpers called from the loop rely on it as well.
  const TDefaultNamespaceScope scope(FDataStream, FDataStream.Namespaces().DrawingMLNamespace);
  while (!FDataStream.AtEndElement(raw)) {
    IFillStylePtr fill;
    // True means a fill element was consumed, even if it gave no fill object; hence the continue
    // outside the null test. An explicit "noFill" is stored as a fill whose has-fill flag is
    // false.
    if (ReadEG_Fill(fill)) {
      if (fill) props.Set_ShapeFill(std::make_shared<TShapeFill>(fill, !IsNoFill(fill), 0, Nullable<TDrawingColor>(), false));
      continue;
    }
    const std::u16string name = FDataStream.RecordName();
    if (name == u"xfrm") {
      ReadXfrm(props);
    } else if (name == u"custGeom") {
      IShapeGeomPtr geom;
      TXlsxShapeReader(FDataStream).ReadShapeDef(u"", geom);
      props.ShapeProperties->ShapeGeom = geom;
    } else if (name == u"prstGeom") {
      ReadPrstGeom(props);
    } else if (name == u"ln") {
      ILineStylePtr line = ReadLineStyle();
      // An existing border may already hold theme data, so a clone gets the new line style and
      // replaces it. The border object already handed out is not changed.
      if (const IShapeLinePtr& border = props.Get_ShapeBorder()) {
        IShapeLinePtr changed = border->Clone();
        changed->Set_LineStyle(std::move(line));
        props.Set_ShapeBorder(std::move(changed));
      } else {
        props.Set_ShapeBorder(TShapeLine_Create(true, std::move(line)));
      }
    } else if (name == u"effectLst" || name == u"effectDag") {
      props.EffectProperties = TEffectProperties::Create(GetXml());
    } else if (name == u"extLst") {
      // The callback returns false without consuming an element it does not want, and true once
      // ReadSpPrExt has consumed one.
      ReadChildren([&] {
        if (FDataStream.RecordName() != u"ext") return false;
        ReadSpPrExt(props);
        return true;
      });
    } else {
      FDataStream.FinishTag();
    }
  }
}

void TXlsxDrawingLoader::ReadSpPrExt(TObjectProperties& props) {
  if (FDataStream.GetAttribute(u"uri") != ShadowObscuredExtUri) {
    FDataStream.FinishTag();
    return;
  }
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  while (!FDataStream.AtEndElement(raw)) {
    if (FDataStream.RecordLocalName() == u"shadowObscured" && FDataStream.RecordNamespace() == OpenXmlNs::DrawingML2010) {
      // Bit 0 is the flag, bit 16 says that bit 0 is in use.
      TShapeOptionList& options = *props.ShapeProperties->ShapeOptions;
      uint32_t bits = options.AsUInt32(TShapeOption::fshadowObscured, 0);
      // Starting from 0, a true value gives 0x10001 and a false or missing one 0x10000, so an
      // explicit false can still be told from an unset option. Other bits are kept.
      bits = (bits & ~1u) | (FDataStream.GetAttributeAsBool(u"val", false) ? 1u : 0u) | 0x10000u;
      options.SetLong(TShapeOption::fshadowObscured, bits, -1);
    }
    FDataStream.FinishTag();
  }
}

void TXlsxDrawingLoader::ReadPrstGeom(TObjectProperties& props) {
  TShapeProperties& shape = *props.ShapeProperties;
  const std::u16string prst = FDataStream.GetAttribute(u"prst");
  const std::optional<TShapeType> type = TDrawingPresetGeom::StringToShapeType(prst);
  // An unknown preset name gets shape type 0, while the geometry is still looked up by the name
  // itself.
  shape.ShapeType = type ? *type : static_cast<TShapeType>(0);
  IShapeGeomPtr geom;
  TXlsxShapeReader(FDataStream).ReadShapeDef(prst, geom);
  shape.ShapeGeom = geom;
  // Plain adjust values become the shape's BIFF8 adjust options.
  const TShapeGuideList& adjusts = geom->AvList();
  for (int32_t i = 0; i < adjusts.Get_Count(); ++i) {
    const IShapeGuidePtr& guide = adjusts.Get_Item(i);
    int32_t id = 0;
    // Guides whose formula is not a plain value are skipped, as are names with no BIFF8 option.
    const auto* value = guide ? dynamic_cast<const TShapeVal*>(guide->Fmla()) : nullptr;
    if (!value || !TShapePresets::GetBiff8Adjust(guide->Name(), id)) continue;
    // Written as a negated range test so that NaN is rejected too. What passes fits 32 bits, which
    // keeps the cast below defined; it drops any fraction.
    if (!(value->Val >= -2147483648.0 && value->Val <= 2147483647.0)) continue;
    int64_t defaultValue = 0;
    const int64_t converted =
        TShapePresets::ConvertAdjustToBiff8(id, shape.ShapeType, defaultValue, static_cast<int64_t>(value->Val));
    shape.ShapeOptions->SetLong(static_cast<TShapeOption>(id), converted, defaultValue);
  }
}

void TXlsxDrawingLoader::ReadXfrm(TObjectProperties& props) {
  TShapeProperties& shape = *props.ShapeProperties;
  shape.FlipH = FDataStream.GetAttributeAsBool(u"flipH", false);
  shape.FlipV = FDataStream.GetAttributeAsBool(u"flipV", false);
  // The angle comes in 60000ths of a degree: 5400000 gives 90.
  double rotation = FDataStream.GetAttributeAsLong(u"rot", 0) / 60000.0;
  // Exactly one flip reverses the sense of rotation, so 90 with flipH alone is stored as -90.
  // WriteXfrm in the writer negates under the same condition and gets 90 back.
  if (shape.FlipH != shape.FlipV) rotation = -rotation;
  shape.ShapeOptions->Set1616(TShapeOption::Rotation, rotation, 0);
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  const TDefaultNamespaceScope scope(FDataStream, FDataStream.Namespaces().DrawingMLNamespace);
  const auto coordinate = [this](std::u16string_view name) {
    return FDataStream.GetAttributeAsDrawingCoord(name, TDrawingCoordinate::Create(0)).Emu;
  };
  while (!FDataStream.AtEndElement(raw)) {
    const std::u16string name = FDataStream.RecordName();
    if (name == u"off") props.FallbackOffset = TDrawingPoint::Create(coordinate(u"x"), coordinate(u"y"));
    else if (name == u"chOff") props.ChildOffset = TDrawingPoint::Create(coordinate(u"x"), coordinate(u"y"));
    else if (name == u"ext")
      props.FallbackExtent = TDrawingSize{FDataStream.GetAttributeAsLong(u"cx", 0), FDataStream.GetAttributeAsLong(u"cy", 0)};
    else if (name == u"chExt")
      props.ChildExtent = TDrawingSize{FDataStream.GetAttributeAsLong(u"cx", 0), FDataStream.GetAttributeAsLong(u"cy", 0)};
    FDataStream.FinishTag();
  }
}

std::shared_ptr<const TBlipFill> TXlsxDrawingLoader::ReadBlipFill() {
  const TDefaultNamespaceScope scope(FDataStream, FDataStream.Namespaces().DrawingMLNamespace);
  TFillStyleList list;
  ReadBlipFill(list);
  // The overload above fills a list; anything but exactly one entry, or an entry that is not a
  // picture fill, gives null.
  if (list.Get_Count() != 1) return nullptr;
  return std::dynamic_pointer_cast<const TBlipFill>(list.Get_Item(0));
}

void TXlsxDrawingLoader::ReadStyle(TObjectProperties& props) {
  std::u16string raw;
  if (!EnterChildren(raw)) return;
  const TDefaultNamespaceScope scope(FDataStream, FDataStream.Namespaces().DrawingMLNamespace);
  while (!FDataStream.AtEndElement(raw)) {
    const std::u16string name = FDataStream.RecordName();
    if (name != u"lnRef" && name != u"fillRef" && name != u"effectRef" && name != u"fontRef") {
      FDataStream.FinishTag();
      continue;
    }
    // Handled apart because its "idx" is a word for the font scheme, not a number.
    if (name == u"fontRef") {
      props.ShapeProperties->ShapeThemeFont = ReadFontRef();
      continue;
    }
    // Must be read before GetDrawingColor, which moves past the element; that is why no FinishTag
    // follows in this branch.
    const int32_t idx = FDataStream.GetAttributeAsInt(u"idx", 0);
    const TDrawingColor color = GetDrawingColor();
    if (name == u"lnRef") {
      if (const IShapeLinePtr& border = props.Get_ShapeBorder()) {
        IShapeLinePtr changed = border->Clone();
        changed->Set_ThemeStyle(GetFormattingType(idx));
        changed->Set_ThemeColor(color);
        props.Set_ShapeBorder(std::move(changed));
      } else {
        // The has-line flag is needed because GetFormattingType returns 0 for 0, 1000 and 1 alike.
        props.Set_ShapeBorder(TShapeLine_Create(idx != 0 && idx != 1000, nullptr, color, GetFormattingType(idx)));
      }
    } else if (name == u"fillRef") {
      const int32_t i = idx >= 1000 ? idx - 1000 : idx;
      IFillStylePtr style = props.Get_ShapeFill() ? props.Get_ShapeFill()->Get_FillStyle() : nullptr;
      // With index 0 the shape is filled only by an explicit fill other than "noFill". With
      // another index a missing fill counts as filled, since the theme supplies it, and an
      // explicit "noFill" still wins. For example, 1002 without an explicit fill gives i = 2,
      // filled, position 1, and a true last argument.
      const bool hasFill = i == 0 ? style && !IsNoFill(style) : !IsNoFill(style);
      props.Set_ShapeFill(std::make_shared<TShapeFill>(std::move(style), hasFill, i == 0 ? 0 : GetFormattingType(idx),
                                                       Nullable<TDrawingColor>(color), idx >= 1000));
    } else {
      props.ShapeEffects = TShapeEffects_Create(idx, color);
    }
  }
}

IShapeFontPtr TXlsxDrawingLoader::ReadFontRef() {
  // A statement of its own fixes the order: the attribute has to be read before GetDrawingColor
  // consumes the element.
  const TFontScheme scheme = TXlsxFontReaderWriter::GetFontScheme(FDataStream.GetAttribute(u"idx"));
  return TShapeFont_Create(scheme, GetDrawingColor());
}

} // namespace sarvex
