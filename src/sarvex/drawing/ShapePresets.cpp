/*
 * Supplies preset shape geometries and the conversions tied to them. On first use the compressed
 * bytes linked into the program are inflated and parsed in a single pass into a map from preset
 * name to geometry, which then lives as long as the program. The adjust-value functions keep no
 * state: they turn names into option numbers and scale values between 21600 and 100000 units.
 * Lookups between type numbers and names run over one constant table, by binary search from the
 * type and by full scan from the name.
 */
#include "sarvex/drawing/ShapePresets.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <span>

#include "runtime/Stream.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/TableText.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/drawing/XlsxShapeReader.h"
#include "sarvex/xlsx/OpenXmlReader.h"
#include "sarvex/xlsx/ZlibInflateStream.h"

namespace sarvex::embedded {
// Declared without a bound, so sizeof cannot give the length and the separate size constant has to
// go with the array.
extern const uint8_t PresetShapes0[];
extern const size_t PresetShapesSize0;
} // namespace sarvex::embedded

namespace sarvex {

namespace {

[[noreturn]] void Internal() { TVevMessages::ThrowException(VevErr::InternalError); }

// The names are held in the rows (TTableText): the table needs no relocating at program start.
struct TPresetName {
  // The sort key of the table: ShapeTypeToString searches by halves, so a new row must go in at
  // its ascending place.
  int32_t ShapeType;
  // The longest name, flowChartPredefinedProcess, fills all 26 characters; a longer name needs a
  // larger argument here.
  TTableText<26> Name;
};

// Every shape type with a preset, in type order.
constexpr TPresetName PresetNames[] = {
    {1, u"rect"}, {2, u"roundRect"}, {3, u"ellipse"}, {4, u"diamond"}, {5, u"triangle"}, {6, u"rtTriangle"},
    {7, u"parallelogram"}, {9, u"hexagon"}, {10, u"octagon"}, {11, u"plus"}, {12, u"star5"}, {13, u"rightArrow"},
    {15, u"homePlate"}, {16, u"cube"}, {19, u"arc"}, {20, u"line"}, {21, u"plaque"}, {22, u"can"}, {23, u"donut"},
    {32, u"straightConnector1"}, {33, u"bentConnector2"}, {34, u"bentConnector3"}, {35, u"bentConnector4"},
    {36, u"bentConnector5"}, {37, u"curvedConnector2"}, {38, u"curvedConnector3"}, {39, u"curvedConnector4"},
    {40, u"curvedConnector5"}, {41, u"callout1"}, {42, u"callout2"}, {43, u"callout3"}, {44, u"accentCallout1"},
    {45, u"accentCallout2"}, {46, u"accentCallout3"}, {47, u"borderCallout1"}, {48, u"borderCallout2"},
    {49, u"borderCallout3"}, {50, u"accentBorderCallout1"}, {51, u"accentBorderCallout2"},
    {52, u"accentBorderCallout3"}, {53, u"ribbon"}, {54, u"ribbon2"}, {55, u"chevron"}, {56, u"pentagon"},
    {57, u"noSmoking"}, {58, u"star8"}, {59, u"star16"}, {60, u"star32"}, {61, u"wedgeRectCallout"},
    {62, u"wedgeRoundRectCallout"}, {63, u"wedgeEllipseCallout"}, {64, u"wave"}, {65, u"foldedCorner"},
    {66, u"leftArrow"}, {67, u"downArrow"}, {68, u"upArrow"}, {69, u"leftRightArrow"}, {70, u"upDownArrow"},
    {71, u"irregularSeal1"}, {72, u"irregularSeal2"}, {73, u"lightningBolt"}, {74, u"heart"}, {76, u"quadArrow"},
    {77, u"leftArrowCallout"}, {78, u"rightArrowCallout"}, {79, u"upArrowCallout"}, {80, u"downArrowCallout"},
    {81, u"leftRightArrowCallout"}, {82, u"upDownArrowCallout"}, {83, u"quadArrowCallout"}, {84, u"bevel"},
    {85, u"leftBracket"}, {86, u"rightBracket"}, {87, u"leftBrace"}, {88, u"rightBrace"}, {89, u"leftUpArrow"},
    {90, u"bentUpArrow"}, {91, u"bentArrow"}, {92, u"star24"}, {93, u"stripedRightArrow"}, {94, u"notchedRightArrow"},
    {95, u"blockArc"}, {96, u"smileyFace"}, {97, u"verticalScroll"}, {98, u"horizontalScroll"},
    {99, u"circularArrow"}, {101, u"uturnArrow"}, {102, u"curvedRightArrow"}, {103, u"curvedLeftArrow"},
    {104, u"curvedUpArrow"}, {105, u"curvedDownArrow"}, {106, u"cloudCallout"}, {107, u"ellipseRibbon"},
    {108, u"ellipseRibbon2"}, {109, u"flowChartProcess"}, {110, u"flowChartDecision"}, {111, u"flowChartInputOutput"},
    {112, u"flowChartPredefinedProcess"}, {113, u"flowChartInternalStorage"}, {114, u"flowChartDocument"},
    {115, u"flowChartMultidocument"}, {116, u"flowChartTerminator"}, {117, u"flowChartPreparation"},
    {118, u"flowChartManualInput"}, {119, u"flowChartManualOperation"}, {120, u"flowChartConnector"},
    {121, u"flowChartPunchedCard"}, {122, u"flowChartPunchedTape"}, {123, u"flowChartSummingJunction"},
    {124, u"flowChartOr"}, {125, u"flowChartCollate"}, {126, u"flowChartSort"}, {127, u"flowChartExtract"},
    {128, u"flowChartMerge"}, {129, u"flowChartOfflineStorage"}, {130, u"flowChartOnlineStorage"},
    {131, u"flowChartMagneticTape"}, {132, u"flowChartMagneticDisk"}, {133, u"flowChartMagneticDrum"},
    {134, u"flowChartDisplay"}, {135, u"flowChartDelay"}, {176, u"flowChartAlternateProcess"},
    {177, u"flowChartOffpageConnector"}, {182, u"leftRightUpArrow"}, {183, u"sun"}, {184, u"moon"},
    {185, u"bracketPair"}, {186, u"bracePair"}, {187, u"star4"}, {188, u"doubleWave"}, {189, u"actionButtonBlank"},
    {190, u"actionButtonHome"}, {191, u"actionButtonHelp"}, {192, u"actionButtonInformation"},
    {193, u"actionButtonForwardNext"}, {194, u"actionButtonBackPrevious"}, {195, u"actionButtonEnd"},
    {196, u"actionButtonBeginning"}, {197, u"actionButtonReturn"}, {198, u"actionButtonDocument"},
    {199, u"actionButtonSound"}, {200, u"actionButtonMovie"}, {1000, u"lineInv"}, {1001, u"nonIsoscelesTrapezoid"},
    {1002, u"heptagon"}, {1003, u"decagon"}, {1004, u"dodecagon"}, {1006, u"star6"}, {1007, u"star7"},
    {1009, u"star10"}, {1010, u"star12"}, {1011, u"round1Rect"}, {1012, u"round2SameRect"}, {1013, u"round2DiagRect"},
    {1014, u"snipRoundRect"}, {1015, u"snip1Rect"}, {1016, u"snip2SameRect"}, {1017, u"snip2DiagRect"},
    {1018, u"teardrop"}, {1019, u"pieWedge"}, {1020, u"pie"}, {1021, u"rightArrow"}, {1022, u"leftCircularArrow"},
    {1023, u"leftRightCircularArrow"}, {1024, u"frame"}, {1025, u"halfFrame"}, {1026, u"corner"},
    {1027, u"diagStripe"}, {1028, u"chord"}, {1029, u"cloud"}, {1030, u"leftRightRibbon"}, {1031, u"gear6"},
    {1032, u"gear9"}, {1033, u"funnel"}, {1034, u"mathPlus"}, {1035, u"mathMinus"}, {1036, u"mathMultiply"},
    {1037, u"mathDivide"}, {1038, u"mathEqual"}, {1039, u"mathNotEqual"}, {1040, u"cornerTabs"},
    {1041, u"squareTabs"}, {1042, u"plaqueTabs"}, {1043, u"chartX"}, {1044, u"chartStar"}, {1045, u"chartPlus"},
    {1046, u"swooshArrow"}, {1047, u"trapezoid"},
};

// The streams are chained: ReadShapes pulls from the inflater, which pulls from the memory stream.
// The memory stream is declared first so that it outlives the inflater that refers to it.
std::unique_ptr<TShapePresets::TShapeList> ReadEmbeddedShapes() {
  morvaine::runtime::TReadOnlyMemoryStream resource(
      std::span<const uint8_t>(embedded::PresetShapes0, embedded::PresetShapesSize0));
  TZlibInflateStream xml(resource);
  return TShapePresets::ReadShapes(xml);
}

} // namespace

// Walks the root's children with one forward-only reader. Any departure from the expected frame
// raises the internal error, and the partly filled map is then freed with its owner. If two
// children share a name, the later one replaces the earlier.
std::unique_ptr<TShapePresets::TShapeList> TShapePresets::ReadShapes(TStream& xml) {
  auto result = std::make_unique<TShapeList>();
  const std::unique_ptr<TOpenXmlReader> reader = TOpenXmlReader::CreateFromSimpleStream(xml);
  if (!reader->NextTag() || reader->AtEndElement()) Internal();
  // Compared letter for letter, so this spelling has to match the one in the document.
  if (reader->RecordLocalName() != u"presetShapeDefinitons") Internal();
  // Kept before the reader moves on, because the loop below recognises the root's closing tag by
  // this raw name.
  const std::u16string rootRaw = reader->RecordRawName();
  // A root closed in its own tag has no children and no separate closing tag for the loop to stop
  // at.
  if (reader->IsSimpleTag()) Internal();
  reader->NextTag();
  if (reader->Eof() || reader->AtEndElement()) Internal();
  TXlsxShapeReader shapeReader(*reader);
  // Nothing in the loop body advances the reader except ReadShapeDef, so that call must leave it
  // on the next child or on the root's closing tag.
  while (!reader->AtEndElement(rootRaw)) {
    // Taken before ReadShapeDef, which moves the reader off this tag.
    std::u16string name = reader->RecordLocalName();
    IShapeGeomPtr geom;
    shapeReader.ReadShapeDef(name, geom);
    (*result)[std::move(name)] = std::move(geom);
  }
  return result;
}

const TShapePresets::TShapeList& TShapePresets::ShapeList() {
  // call_once leaves the flag unset when the read raises, so a later call tries again.
  static std::once_flag once;
  static std::unique_ptr<TShapeList> shapes;
  // The pointer is assigned only after the whole document has been read, so a failure leaves it
  // null. Threads that arrive during the read wait here and then see the finished map.
  std::call_once(once, [] { shapes = ReadEmbeddedShapes(); });
  return *shapes;
}

// On failure propertyId is 0 and the result false, so a caller never sees a number left from an
// earlier call.
bool TShapePresets::GetBiff8Adjust(std::u16string_view name, int32_t& propertyId) {
  propertyId = 0;
  if (name.substr(0, 3) != u"adj") return false;
  const std::u16string_view suffix = name.substr(3);
  if (suffix.empty()) {
    propertyId = 327;
    return true;
  }
  // At most two characters, all ASCII digits, which keeps the conversion below from meeting a
  // sign, a space or an overflow.
  if (suffix.size() > 2 || !std::all_of(suffix.begin(), suffix.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
    return false;
  const int32_t n = Convert::ToInt32(suffix);
  if (n < 1 || n > 10) return false;
  // "adj8" gives 326 + 8 = 334. "adj0" and "adj11" were turned away by the range test above.
  propertyId = 326 + n;
  return true;
}

// Divides by 21600 / 100000 = 0.216, so 10800 becomes 50000 and 21600 becomes 100000.
int32_t TShapePresets::ConvertAdjustFromBiff8(int64_t value) {
  const double r = std::nearbyint(static_cast<double>(value) / 0.216);
  // Tested while still a double, since casting a double that does not fit the integer type is
  // undefined.
  if (!(r >= INT32_MIN && r <= INT32_MAX)) throw ERangeError(u"Adjust value out of range");
  return static_cast<int32_t>(r);
}

// Decides which shapes escape the upper limit in ConvertAdjustToBiff8. Type 14 has no row in the
// name table but counts here; other arrow-like presets, such as 76 (quadArrow), do not.
bool TShapePresets::IsArrow(TShapeType shapeType) {
  switch (static_cast<int32_t>(shapeType)) {
  case 13: case 14: case 66: case 67: case 68: case 69: case 70: case 93: case 94: case 1021: return true;
  default: return false;
  }
}

int64_t TShapePresets::ConvertAdjustToBiff8(int32_t propertyId, TShapeType shapeType, int64_t& defaultValue,
                                            int64_t value) {
  // Half of 21600, for the types without a case below. The default depends on the shape type
  // alone, not on value or propertyId.
  defaultValue = 10800;
  int64_t r = static_cast<int64_t>(VevMath::Round(static_cast<double>(value) * 0.216));
  // Only the upper end is limited. A value of 150000 scales to 32400 and is cut to 21600, but
  // stays 32400 for option 328, the second adjust value, of an arrow.
  if (r > 21600 && !(propertyId == 328 && IsArrow(shapeType))) r = 21600;
  switch (static_cast<int32_t>(shapeType)) {
  case 2: defaultValue = 3424; break;
  case 7: case 8: case 9: case 11: case 22: case 132: case 1047: defaultValue = 5400; break;
  case 10: defaultValue = 6171; break;
  case 111: case 117: case 119: defaultValue = 4320; break;
  // The smiley face counts from a shifted origin, so 10000 scales to 2160 and is returned as
  // 18675. The shift follows the limit, which therefore applies to the unshifted value.
  case 96:
    defaultValue = 17400;
    r += 16515;
    break;
  default: break;
  }
  return r;
}

std::optional<std::u16string_view> TDrawingPresetGeom::ShapeTypeToString(TShapeType shapeType) {
  const int32_t key = static_cast<int32_t>(shapeType);
  const auto found = std::lower_bound(std::begin(PresetNames), std::end(PresetNames), key,
                                      [](const TPresetName& p, int32_t k) { return p.ShapeType < k; });
  // The search stops at the first type not below the key, which for a gap is a neighbour: 8 lands
  // on the row of 9. The equality test turns that into no result.
  if (found == std::end(PresetNames) || found->ShapeType != key) return std::nullopt;
  return found->Name;
}

std::optional<TShapeType> TDrawingPresetGeom::StringToShapeType(std::u16string_view name) {
  // The last type of a name wins, so "rightArrow" gives 1021 rather than 13.
  std::optional<TShapeType> result;
  // The rows are ordered by type, not by name, so the whole table is scanned, and there is no
  // early exit because a later row may carry the same name.
  for (const TPresetName& p : PresetNames)
    if (p.Name == name) result = static_cast<TShapeType>(p.ShapeType);
  return result;
}

} // namespace sarvex
