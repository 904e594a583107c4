/*
 * Defines two separate numberings, one for shapes and one for objects, and declares the lookups
 * that turn their values into text. The same name can have a different number in each: Line is 20
 * as a shape and 1 as an object, and Rectangle is 1 and 2. Being scoped enums, they do not convert
 * into each other without a cast. Both have int32_t beneath them, so a number read from elsewhere
 * can be cast in even if it is no member, and the lookups then return an empty name.
 */
#pragma once
// Shape types (the kind of geometry of a shape, numbered as the XLS drawing format numbers them,
// with DrawingML-only shapes from 1000) and object types (numbered as the XLS OBJ record numbers
// them), with the names of their members. Both have gaps, so names come from tables.
#include <cstdint>
#include <string_view>

namespace sarvex {

// Members up to TextBox take their numbers from their position, so inserting, removing or
// reordering one renumbers all that follow it and puts them out of step with the name table.
enum class TShapeType : int32_t {
  NotPrimitive, Rectangle, RoundRectangle, Ellipse, Diamond, IsocelesTriangle, RightTriangle, Parallelogram,
  Trapezoid, Hexagon, Octagon, Plus, Star, Arrow, ThickArrow, HomePlate, Cube, Balloon, Seal, Arc, Line, Plaque,
  Can, Donut, TextSimple, TextOctagon, TextHexagon, TextCurve, TextWave, TextRing, TextOnCurve, TextOnRing,
  // Counting from NotPrimitive at 0, StraightConnector1 is 32.
  StraightConnector1, BentConnector2, BentConnector3, BentConnector4, BentConnector5, CurvedConnector2,
  CurvedConnector3, CurvedConnector4, CurvedConnector5, Callout1, Callout2, Callout3, AccentCallout1,
  AccentCallout2, AccentCallout3, BorderCallout1, BorderCallout2, BorderCallout3, AccentBorderCallout1,
  AccentBorderCallout2, AccentBorderCallout3, Ribbon, Ribbon2, Chevron, Pentagon, NoSmoking, Seal8, Seal16, Seal32,
  WedgeRectCallout, WedgeRRectCallout, WedgeEllipseCallout, Wave, FoldedCorner, LeftArrow, DownArrow, UpArrow,
  LeftRightArrow, UpDownArrow, IrregularSeal1, IrregularSeal2, LightningBolt, Heart, PictureFrame, QuadArrow,
  LeftArrowCallout, RightArrowCallout, UpArrowCallout, DownArrowCallout, LeftRightArrowCallout, UpDownArrowCallout,
  QuadArrowCallout, Bevel, LeftBracket, RightBracket, LeftBrace, RightBrace, LeftUpArrow, BentUpArrow, BentArrow,
  Seal24, StripedRightArrow, NotchedRightArrow, BlockArc, SmileyFace, VerticalScroll, HorizontalScroll,
  CircularArrow, NotchedCircularArrow, UturnArrow, CurvedRightArrow, CurvedLeftArrow, CurvedUpArrow,
  CurvedDownArrow, CloudCallout, EllipseRibbon, EllipseRibbon2, FlowChartProcess, FlowChartDecision,
  FlowChartInputOutput, FlowChartPredefinedProcess, FlowChartInternalStorage, FlowChartDocument,
  FlowChartMultidocument, FlowChartTerminator, FlowChartPreparation, FlowChartManualInput,
  FlowChartManualOperation, FlowChartConnector, FlowChartPunchedCard, FlowChartPunchedTape,
  FlowChartSummingJunction, FlowChartOr, FlowChartCollate, FlowChartSort, FlowChartExtract, FlowChartMerge,
  FlowChartOfflineStorage, FlowChartOnlineStorage, FlowChartMagneticTape, FlowChartMagneticDisk,
  FlowChartMagneticDrum, FlowChartDisplay, FlowChartDelay, TextPlainText, TextStop, TextTriangle,
  TextTriangleInverted, TextChevron, TextChevronInverted, TextRingInside, TextRingOutside, TextArchUpCurve,
  TextArchDownCurve, TextCircleCurve, TextButtonCurve, TextArchUpPour, TextArchDownPour, TextCirclePour,
  TextButtonPour, TextCurveUp, TextCurveDown, TextCascadeUp, TextCascadeDown, TextWave1, TextWave2, TextWave3,
  TextWave4, TextInflate, TextDeflate, TextInflateBottom, TextDeflateBottom, TextInflateTop, TextDeflateTop,
  TextDeflateInflate, TextDeflateInflateDeflate, TextFadeRight, TextFadeLeft, TextFadeUp, TextFadeDown,
  TextSlantUp, TextSlantDown, TextCanUp, TextCanDown, FlowChartAlternateProcess, FlowChartOffpageConnector,
  Callout90, AccentCallout90, BorderCallout90, AccentBorderCallout90, LeftRightUpArrow, Sun, Moon, BracketPair,
  BracePair, Seal4, DoubleWave, ActionButtonBlank, ActionButtonHome, ActionButtonHelp, ActionButtonInformation,
  ActionButtonForwardNext, ActionButtonBackPrevious, ActionButtonEnd, ActionButtonBeginning, ActionButtonReturn,
  // TextBox ends the counted run at 202. From LineInv on the numbers are written out, so a change
  // in the first run cannot move them.
  ActionButtonDocument, ActionButtonSound, ActionButtonMovie, HostControl, TextBox, LineInv = 1000,
  // 1005 is left out between Dodecagon and Star6; the name table keeps an empty entry for it.
  NonIsoscelesTrapezoid = 1001, Heptagon = 1002, Decagon = 1003, Dodecagon = 1004, Star6 = 1006, Star7 = 1007,
  Star8 = 1008, Star10 = 1009, Star12 = 1010, Round1Rect = 1011, Round2SameRect = 1012, Round2DiagRect = 1013,
  SnipRoundRect = 1014, Snip1Rect = 1015, Snip2SameRect = 1016, Snip2DiagRect = 1017, Teardrop = 1018,
  // RightArrow, 1021, is a different member from Arrow, 13, in the first run.
  PieWedge = 1019, Pie = 1020, RightArrow = 1021, LeftCircularArrow = 1022, LeftRightCircularArrow = 1023,
  Frame = 1024, HalfFrame = 1025, Corner = 1026, DiagStripe = 1027, Chord = 1028, Cloud = 1029,
  LeftRightRibbon = 1030, Gear6 = 1031, Gear9 = 1032, Funnel = 1033, MathPlus = 1034, MathMinus = 1035,
  MathMultiply = 1036, MathDivide = 1037, MathEqual = 1038, MathNotEqual = 1039, CornerTabs = 1040,
  SquareTabs = 1041, PlaqueTabs = 1042, ChartX = 1043, ChartStar = 1044, ChartPlus = 1045, SwooshArrow = 1046,
  // Nil stands apart from both runs, so its name comes from a test of its own and not from a
  // table.
  Trapezoid2007 = 1047, Nil = 4095
};

// Each number is written out because the sequence has gaps, for example at 10 and between
// ComboBox, 20, and Comment, 25.
enum class TObjectType : int32_t {
  Undefined = -1, Group = 0, Line = 1, Rectangle = 2, Oval = 3, Arc = 4, Chart = 5, Text = 6, Button = 7,
  Picture = 8, Polygon = 9, CheckBox = 11, OptionButton = 12, EditBox = 13, Label = 14, DialogBox = 15,
  Spinner = 16, ScrollBar = 17, ListBox = 18, GroupBox = 19, ComboBox = 20, Comment = 25,
  MicrosoftOfficeDrawing = 30
};

// The member's name; empty for a value that is no member.
std::u16string_view TShapeTypeRTTI(TShapeType value);
// Undefined, -1, is a member and has a name, so an empty result means a number outside the list,
// such as 10.
std::u16string_view TObjectTypeRTTI(TObjectType value);

} // namespace sarvex
