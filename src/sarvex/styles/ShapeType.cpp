/*
 * Turns shape and object type numbers into their member names. Shape numbers fall into two dense
 * runs, so each run has a table indexed by position, with the far-off Nil handled by itself.
 * Object numbers are few and scattered, so they are kept as pairs and searched. Both lookups
 * answer a number without a name with an empty view instead of raising an error. The tables repeat
 * the enums of the header by hand, so a member added there needs its name added here at the
 * matching place.
 */
#include "sarvex/styles/ShapeType.h"

#include <array>

#include "sarvex/core/TableText.h"

namespace sarvex {

namespace {

// Values 0 to 202.
constexpr auto ShapeNames = MakeTextList<[] {
  // The position of a name is its value: Rectangle stands at 1, Line at 20 and TextBox at 202.
  // Dropping a name would still compile, since the array fills up with empty views at its end, but
  // each later name would then answer for the value before its own. A name too many does not
  // compile.
  return std::array<std::u16string_view, 203>{
      u"NotPrimitive", u"Rectangle", u"RoundRectangle", u"Ellipse", u"Diamond", u"IsocelesTriangle",
      u"RightTriangle", u"Parallelogram", u"Trapezoid", u"Hexagon", u"Octagon", u"Plus", u"Star", u"Arrow",
      u"ThickArrow", u"HomePlate", u"Cube", u"Balloon", u"Seal", u"Arc", u"Line", u"Plaque", u"Can", u"Donut",
      u"TextSimple", u"TextOctagon", u"TextHexagon", u"TextCurve", u"TextWave", u"TextRing", u"TextOnCurve",
      u"TextOnRing", u"StraightConnector1", u"BentConnector2", u"BentConnector3", u"BentConnector4",
      u"BentConnector5", u"CurvedConnector2", u"CurvedConnector3", u"CurvedConnector4", u"CurvedConnector5",
      u"Callout1", u"Callout2", u"Callout3", u"AccentCallout1", u"AccentCallout2", u"AccentCallout3",
      u"BorderCallout1", u"BorderCallout2", u"BorderCallout3", u"AccentBorderCallout1", u"AccentBorderCallout2",
      u"AccentBorderCallout3", u"Ribbon", u"Ribbon2", u"Chevron", u"Pentagon", u"NoSmoking", u"Seal8", u"Seal16",
      u"Seal32", u"WedgeRectCallout", u"WedgeRRectCallout", u"WedgeEllipseCallout", u"Wave", u"FoldedCorner",
      u"LeftArrow", u"DownArrow", u"UpArrow", u"LeftRightArrow", u"UpDownArrow", u"IrregularSeal1",
      u"IrregularSeal2", u"LightningBolt", u"Heart", u"PictureFrame", u"QuadArrow", u"LeftArrowCallout",
      u"RightArrowCallout", u"UpArrowCallout", u"DownArrowCallout", u"LeftRightArrowCallout", u"UpDownArrowCallout",
      u"QuadArrowCallout", u"Bevel", u"LeftBracket", u"RightBracket", u"LeftBrace", u"RightBrace", u"LeftUpArrow",
      u"BentUpArrow", u"BentArrow", u"Seal24", u"StripedRightArrow", u"NotchedRightArrow", u"BlockArc",
      u"SmileyFace", u"VerticalScroll", u"HorizontalScroll", u"CircularArrow", u"NotchedCircularArrow",
      u"UturnArrow", u"CurvedRightArrow", u"CurvedLeftArrow", u"CurvedUpArrow", u"CurvedDownArrow", u"CloudCallout",
      u"EllipseRibbon", u"EllipseRibbon2", u"FlowChartProcess", u"FlowChartDecision", u"FlowChartInputOutput",
      u"FlowChartPredefinedProcess", u"FlowChartInternalStorage", u"FlowChartDocument", u"FlowChartMultidocument",
      u"FlowChartTerminator", u"FlowChartPreparation", u"FlowChartManualInput", u"FlowChartManualOperation",
      u"FlowChartConnector", u"FlowChartPunchedCard", u"FlowChartPunchedTape", u"FlowChartSummingJunction",
      u"FlowChartOr", u"FlowChartCollate", u"FlowChartSort", u"FlowChartExtract", u"FlowChartMerge",
      u"FlowChartOfflineStorage", u"FlowChartOnlineStorage", u"FlowChartMagneticTape", u"FlowChartMagneticDisk",
      u"FlowChartMagneticDrum", u"FlowChartDisplay", u"FlowChartDelay", u"TextPlainText", u"TextStop",
      u"TextTriangle", u"TextTriangleInverted", u"TextChevron", u"TextChevronInverted", u"TextRingInside",
      u"TextRingOutside", u"TextArchUpCurve", u"TextArchDownCurve", u"TextCircleCurve", u"TextButtonCurve",
      u"TextArchUpPour", u"TextArchDownPour", u"TextCirclePour", u"TextButtonPour", u"TextCurveUp", u"TextCurveDown",
      u"TextCascadeUp", u"TextCascadeDown", u"TextWave1", u"TextWave2", u"TextWave3", u"TextWave4", u"TextInflate",
      u"TextDeflate", u"TextInflateBottom", u"TextDeflateBottom", u"TextInflateTop", u"TextDeflateTop",
      u"TextDeflateInflate", u"TextDeflateInflateDeflate", u"TextFadeRight", u"TextFadeLeft", u"TextFadeUp",
      u"TextFadeDown", u"TextSlantUp", u"TextSlantDown", u"TextCanUp", u"TextCanDown", u"FlowChartAlternateProcess",
      u"FlowChartOffpageConnector", u"Callout90", u"AccentCallout90", u"BorderCallout90", u"AccentBorderCallout90",
      u"LeftRightUpArrow", u"Sun", u"Moon", u"BracketPair", u"BracePair", u"Seal4", u"DoubleWave",
      u"ActionButtonBlank", u"ActionButtonHome", u"ActionButtonHelp", u"ActionButtonInformation",
      u"ActionButtonForwardNext", u"ActionButtonBackPrevious", u"ActionButtonEnd", u"ActionButtonBeginning",
      u"ActionButtonReturn", u"ActionButtonDocument", u"ActionButtonSound", u"ActionButtonMovie", u"HostControl",
      u"TextBox",
  };
}>();

// Values 1000 to 1047; 1005 is no member.
constexpr auto DrawingShapeNames = MakeTextList<[] {
  // The position is the value minus 1000, so RightArrow, 1021, stands at 21. The empty string at
  // position 5 holds the place of 1005; without it Star6 and all names after it would move down by
  // one.
  return std::array<std::u16string_view, 48>{
      u"LineInv", u"NonIsoscelesTrapezoid", u"Heptagon", u"Decagon", u"Dodecagon", u"", u"Star6", u"Star7", u"Star8",
      u"Star10", u"Star12", u"Round1Rect", u"Round2SameRect", u"Round2DiagRect", u"SnipRoundRect", u"Snip1Rect",
      u"Snip2SameRect", u"Snip2DiagRect", u"Teardrop", u"PieWedge", u"Pie", u"RightArrow", u"LeftCircularArrow",
      u"LeftRightCircularArrow", u"Frame", u"HalfFrame", u"Corner", u"DiagStripe", u"Chord", u"Cloud",
      u"LeftRightRibbon", u"Gear6", u"Gear9", u"Funnel", u"MathPlus", u"MathMinus", u"MathMultiply", u"MathDivide",
      u"MathEqual", u"MathNotEqual", u"CornerTabs", u"SquareTabs", u"PlaqueTabs", u"ChartX", u"ChartStar",
      u"ChartPlus", u"SwooshArrow", u"Trapezoid2007",
  };
}>();

// The number is stored beside the name because object types start at -1 and skip 10, 21 to 24 and
// 26 to 29, which rules out using the value as an index.
struct TObjectTypeName {
  int32_t Value;
  std::u16string_view Name;
};

constexpr TObjectTypeName ObjectNames[] = {
    {-1, u"Undefined"}, {0, u"Group"},      {1, u"Line"},       {2, u"Rectangle"},  {3, u"Oval"},
    {4, u"Arc"},        {5, u"Chart"},      {6, u"Text"},       {7, u"Button"},     {8, u"Picture"},
    {9, u"Polygon"},    {11, u"CheckBox"},  {12, u"OptionButton"}, {13, u"EditBox"}, {14, u"Label"},
    {15, u"DialogBox"}, {16, u"Spinner"},   {17, u"ScrollBar"}, {18, u"ListBox"},   {19, u"GroupBox"},
    {20, u"ComboBox"},  {25, u"Comment"},   {30, u"MicrosoftOfficeDrawing"},
};

} // namespace

// The enum can hold any int32_t, so the number is checked against each range before it is used as
// an index. Negative numbers, 203 to 999, and those from 1048 up, apart from 4095, fall through to
// the empty view.
std::u16string_view TShapeTypeRTTI(TShapeType value) {
  const auto v = static_cast<int32_t>(value);
  // The lower bound is tested on the signed number; cast to size_t first, -1 would become a huge
  // index.
  if (v >= 0 && v < static_cast<int32_t>(ShapeNames.size())) return ShapeNames[static_cast<size_t>(v)];
  // 1005 passes this test too and picks up the empty placeholder, so it looks to the caller like
  // any other number without a name.
  if (v >= 1000 && v < 1000 + static_cast<int32_t>(DrawingShapeNames.size()))
    return DrawingShapeNames[static_cast<size_t>(v - 1000)];
  if (v == 4095) return u"Nil";
  return {};
}

// A linear search is enough for 23 entries and does not depend on their order. The view points at
// a string literal, so it stays valid after the call.
std::u16string_view TObjectTypeRTTI(TObjectType value) {
  for (const auto& entry : ObjectNames)
    if (entry.Value == static_cast<int32_t>(value)) return entry.Name;
  return {};
}

} // namespace sarvex
