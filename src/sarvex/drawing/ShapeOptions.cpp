/*
 * Keeps the options of a drawing shape as a map from numeric id to a number or a byte array, and
 * turns those raw values into booleans, 16.16 fixed-point numbers, text, images and links. A
 * sorted table gives the id, value type and name of the known options; the SetValue overloads,
 * SetBytes and SetImage check it before they store. Booleans share one number per run of
 * neighbouring ids, so they pass through CalcBoolKey first. Raw link bytes are decoded by a
 * process-wide factory behind a mutex, which has to be assigned before such a link is read.
 */
#include "sarvex/drawing/ShapeOptions.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/TableText.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/styles/ImageUtils.h"

namespace sarvex {

namespace {

// The names are held in the rows (TTableText): the table needs no relocating at program start.
struct TOptionInfo {
  // Search key of FindOption. Rows have to stay in ascending order with no id twice, because the
  // lookup is a binary search and a misplaced row could be missed.
  int32_t Id;
  // Besides choosing which setters accept the option, the type decides how booleans are packed:
  // CalcBoolKey walks over neighbouring Bool rows. Turning row 128 into a Bool, for instance,
  // would move the key of options 119 to 127 from 127 to 128 and shift their bits, so stored
  // values would be read wrongly.
  TShapeOptionType Type;
  // The size fits the longest name in the table, dxyCalloutLengthSpecified with its 25 characters.
  // A longer name needs a larger size here.
  TTableText<25> Name;
};

// Every named option in id order.
constexpr TOptionInfo OptionTable[] = {
    {0, TShapeOptionType::Untyped, u"None"},
    {4, TShapeOptionType::Fixed1616, u"Rotation"},
    {119, TShapeOptionType::Bool, u"LockRotation"},
    {120, TShapeOptionType::Bool, u"fLockAspectRatio"},
    {121, TShapeOptionType::Bool, u"fLockPosition"},
    {122, TShapeOptionType::Bool, u"fLockAgainstSelect"},
    {123, TShapeOptionType::Bool, u"fLockCropping"},
    {124, TShapeOptionType::Bool, u"fLockVertices"},
    {125, TShapeOptionType::Bool, u"fLockText"},
    {126, TShapeOptionType::Bool, u"fLockAdjustHandles"},
    {127, TShapeOptionType::Bool, u"fLockAgainstGrouping"},
    {128, TShapeOptionType::Int32, u"lTxid"},
    {129, TShapeOptionType::Int32, u"dxTextLeft"},
    {130, TShapeOptionType::Int32, u"dyTextTop"},
    {131, TShapeOptionType::Int32, u"dxTextRight"},
    {132, TShapeOptionType::Int32, u"dyTextBottom"},
    {133, TShapeOptionType::Int32, u"WrapText"},
    {134, TShapeOptionType::Int32, u"scaleText"},
    {135, TShapeOptionType::Int32, u"anchorText"},
    {136, TShapeOptionType::Int32, u"txflTextFlow"},
    {137, TShapeOptionType::Int32, u"cdirFont"},
    {138, TShapeOptionType::UInt32, u"hspNext"},
    {139, TShapeOptionType::Int32, u"txdir"},
    {187, TShapeOptionType::Bool, u"fSelectText"},
    {188, TShapeOptionType::Bool, u"fAutoTextMargin"},
    {189, TShapeOptionType::Bool, u"fRotateText"},
    {190, TShapeOptionType::Bool, u"fFitShapeToText"},
    {191, TShapeOptionType::Bool, u"fFitTextToShape"},
    {192, TShapeOptionType::UnicodeString, u"gtextUNICODE"},
    {193, TShapeOptionType::UnicodeString, u"gtextRTF"},
    {194, TShapeOptionType::UInt32, u"gtextAlign"},
    {195, TShapeOptionType::Fixed1616, u"gtextSize"},
    {196, TShapeOptionType::Fixed1616, u"gtextSpacing"},
    {197, TShapeOptionType::UnicodeString, u"gtextFont"},
    {240, TShapeOptionType::Bool, u"gtextFReverseRows"},
    {241, TShapeOptionType::Bool, u"fGtext"},
    {242, TShapeOptionType::Bool, u"gtextFVertical"},
    {243, TShapeOptionType::Bool, u"gtextFKern"},
    {244, TShapeOptionType::Bool, u"gtextFTight"},
    {245, TShapeOptionType::Bool, u"gtextFStretch"},
    {246, TShapeOptionType::Bool, u"gtextFShrinkFit"},
    {247, TShapeOptionType::Bool, u"gtextFBestFit"},
    {248, TShapeOptionType::Bool, u"gtextFNormalize"},
    {249, TShapeOptionType::Bool, u"gtextFDxMeasure"},
    {250, TShapeOptionType::Bool, u"gtextFBold"},
    {251, TShapeOptionType::Bool, u"gtextFItalic"},
    {252, TShapeOptionType::Bool, u"gtextFUnderline"},
    {253, TShapeOptionType::Bool, u"gtextFShadow"},
    {254, TShapeOptionType::Bool, u"gtextFSmallcaps"},
    {255, TShapeOptionType::Bool, u"gtextFStrikethrough"},
    {256, TShapeOptionType::Fixed1616, u"cropFromTop"},
    {257, TShapeOptionType::Fixed1616, u"cropFromBottom"},
    {258, TShapeOptionType::Fixed1616, u"cropFromLeft"},
    {259, TShapeOptionType::Fixed1616, u"cropFromRight"},
    {260, TShapeOptionType::Image, u"pib"},
    {261, TShapeOptionType::UnicodeString, u"pibName"},
    {262, TShapeOptionType::Int32, u"pibFlags"},
    {263, TShapeOptionType::UInt32, u"pictureTransparent"},
    {264, TShapeOptionType::Int32, u"pictureContrast"},
    {265, TShapeOptionType::Int32, u"pictureBrightness"},
    {266, TShapeOptionType::Int32, u"pictureGamma"},
    {267, TShapeOptionType::Int32, u"pictureId"},
    {268, TShapeOptionType::UInt32, u"pictureDblCrMod"},
    {272, TShapeOptionType::UnicodeString, u"pibPrintName"},
    {273, TShapeOptionType::UInt32, u"pibPrintFlags"},
    {316, TShapeOptionType::Bool, u"fNoHitTestPicture"},
    {317, TShapeOptionType::Bool, u"pictureGray"},
    {318, TShapeOptionType::Bool, u"pictureBiLevel"},
    {319, TShapeOptionType::Bool, u"pictureActive"},
    {320, TShapeOptionType::Int32, u"geoLeft"},
    {321, TShapeOptionType::Int32, u"geoTop"},
    {322, TShapeOptionType::Int32, u"geoRight"},
    {323, TShapeOptionType::Int32, u"geoBottom"},
    {324, TShapeOptionType::Int32, u"shapePath"},
    {325, TShapeOptionType::Bytes, u"pVertices"},
    {326, TShapeOptionType::Bytes, u"pSegmentInfo"},
    {327, TShapeOptionType::Int32, u"adjustValue"},
    {328, TShapeOptionType::Int32, u"adjust2Value"},
    {329, TShapeOptionType::Int32, u"adjust3Value"},
    {330, TShapeOptionType::Int32, u"adjust4Value"},
    {331, TShapeOptionType::Int32, u"adjust5Value"},
    {332, TShapeOptionType::Int32, u"adjust6Value"},
    {333, TShapeOptionType::Int32, u"adjust7Value"},
    {334, TShapeOptionType::Int32, u"adjust8Value"},
    {335, TShapeOptionType::Int32, u"adjust9Value"},
    {336, TShapeOptionType::Int32, u"adjust10Value"},
    {337, TShapeOptionType::Bytes, u"pConnectionSites"},
    {338, TShapeOptionType::Bytes, u"pConnectionSitesDir"},
    {339, TShapeOptionType::Int32, u"xLimo"},
    {340, TShapeOptionType::Int32, u"yLimo"},
    {341, TShapeOptionType::Bytes, u"pAdjustHandles"},
    {342, TShapeOptionType::Bytes, u"pGuides"},
    {343, TShapeOptionType::Bytes, u"pInscribe"},
    {378, TShapeOptionType::Bool, u"fShadowOK"},
    {379, TShapeOptionType::Bool, u"f3DOK"},
    {380, TShapeOptionType::Bool, u"fLineOK"},
    {381, TShapeOptionType::Bool, u"fGtextOK"},
    {382, TShapeOptionType::Bool, u"fFillShadeShapeOK"},
    {383, TShapeOptionType::Bool, u"fFillOK"},
    {384, TShapeOptionType::UInt32, u"fillType"},
    {385, TShapeOptionType::UInt32, u"fillColor"},
    {386, TShapeOptionType::Fixed1616, u"fillOpacity"},
    {387, TShapeOptionType::UInt32, u"fillBackColor"},
    {388, TShapeOptionType::Fixed1616, u"fillBackOpacity"},
    {389, TShapeOptionType::UInt32, u"fillCrMod"},
    {390, TShapeOptionType::Image, u"fillBlip"},
    {391, TShapeOptionType::UnicodeString, u"fillBlipName"},
    {392, TShapeOptionType::UInt32, u"fillBlipFlags"},
    {393, TShapeOptionType::Int32, u"fillWidth"},
    {394, TShapeOptionType::Int32, u"fillHeight"},
    {395, TShapeOptionType::Fixed1616, u"fillAngle"},
    {396, TShapeOptionType::Int32, u"fillFocus"},
    {397, TShapeOptionType::Fixed1616, u"fillToLeft"},
    {398, TShapeOptionType::Fixed1616, u"fillToTop"},
    {399, TShapeOptionType::Fixed1616, u"fillToRight"},
    {400, TShapeOptionType::Fixed1616, u"fillToBottom"},
    {401, TShapeOptionType::Int32, u"fillRectLeft"},
    {402, TShapeOptionType::Int32, u"fillRectTop"},
    {403, TShapeOptionType::Int32, u"fillRectRight"},
    {404, TShapeOptionType::Int32, u"fillRectBottom"},
    {405, TShapeOptionType::UInt32, u"fillDztype"},
    {406, TShapeOptionType::Int32, u"fillShadePreset"},
    {407, TShapeOptionType::Bytes, u"fillShadeColors"},
    {408, TShapeOptionType::Fixed1616, u"fillOriginX"},
    {409, TShapeOptionType::Fixed1616, u"fillOriginY"},
    {410, TShapeOptionType::Fixed1616, u"fillShapeOriginX"},
    {411, TShapeOptionType::Fixed1616, u"fillShapeOriginY"},
    {412, TShapeOptionType::UInt32, u"fillShadeType"},
    {443, TShapeOptionType::Bool, u"fFilled"},
    {444, TShapeOptionType::Bool, u"fHitTestFill"},
    {445, TShapeOptionType::Bool, u"fillShape"},
    {446, TShapeOptionType::Bool, u"fillUseRect"},
    {447, TShapeOptionType::Bool, u"fNoFillHitTest"},
    {448, TShapeOptionType::UInt32, u"lineColor"},
    {449, TShapeOptionType::Int32, u"lineOpacity"},
    {450, TShapeOptionType::UInt32, u"lineBackColor"},
    {451, TShapeOptionType::UInt32, u"lineCrMod"},
    {452, TShapeOptionType::UInt32, u"lineType"},
    {453, TShapeOptionType::Image, u"lineFillBlip"},
    {454, TShapeOptionType::UnicodeString, u"lineFillBlipName"},
    {455, TShapeOptionType::UInt32, u"lineFillBlipFlags"},
    {456, TShapeOptionType::Int32, u"lineFillWidth"},
    {457, TShapeOptionType::Int32, u"lineFillHeight"},
    {458, TShapeOptionType::UInt32, u"lineFillDztype"},
    {459, TShapeOptionType::Int32, u"lineWidth"},
    {460, TShapeOptionType::Fixed1616, u"lineMiterLimit"},
    {461, TShapeOptionType::UInt32, u"lineStyle"},
    {462, TShapeOptionType::UInt32, u"lineDashing"},
    {463, TShapeOptionType::Bytes, u"lineDashStyle"},
    {464, TShapeOptionType::UInt32, u"lineStartArrowhead"},
    {465, TShapeOptionType::UInt32, u"lineEndArrowhead"},
    {466, TShapeOptionType::UInt32, u"lineStartArrowWidth"},
    {467, TShapeOptionType::UInt32, u"lineStartArrowLength"},
    {468, TShapeOptionType::UInt32, u"lineEndArrowWidth"},
    {469, TShapeOptionType::UInt32, u"lineEndArrowLength"},
    {470, TShapeOptionType::UInt32, u"lineJoinStyle"},
    {471, TShapeOptionType::UInt32, u"lineEndCapStyle"},
    {473, TShapeOptionType::UInt32, u"lineColorExt"},
    {505, TShapeOptionType::Untyped, u"fInsetPen"},
    {506, TShapeOptionType::Untyped, u"fInsetPenOK"},
    {507, TShapeOptionType::Bool, u"fArrowheadsOK"},
    {508, TShapeOptionType::Bool, u"fLine"},
    {509, TShapeOptionType::Bool, u"fHitTestLine"},
    {510, TShapeOptionType::Bool, u"lineFillShape"},
    {511, TShapeOptionType::Bool, u"fNoLineDrawDash"},
    {512, TShapeOptionType::UInt32, u"shadowType"},
    {513, TShapeOptionType::UInt32, u"shadowColor"},
    {514, TShapeOptionType::UInt32, u"shadowHighlight"},
    {515, TShapeOptionType::UInt32, u"shadowCrMod"},
    {516, TShapeOptionType::Fixed1616, u"shadowOpacity"},
    {517, TShapeOptionType::Int32, u"shadowOffsetX"},
    {518, TShapeOptionType::Int32, u"shadowOffsetY"},
    {519, TShapeOptionType::Int32, u"shadowSecondOffsetX"},
    {520, TShapeOptionType::Int32, u"shadowSecondOffsetY"},
    {521, TShapeOptionType::Fixed1616, u"shadowScaleXToX"},
    {522, TShapeOptionType::Fixed1616, u"shadowScaleYToX"},
    {523, TShapeOptionType::Fixed1616, u"shadowScaleXToY"},
    {524, TShapeOptionType::Fixed1616, u"shadowScaleYToY"},
    {525, TShapeOptionType::Fixed1616, u"shadowPerspectiveX"},
    {526, TShapeOptionType::Fixed1616, u"shadowPerspectiveY"},
    {527, TShapeOptionType::UInt32, u"shadowWeight"},
    {528, TShapeOptionType::Fixed1616, u"shadowOriginX"},
    {529, TShapeOptionType::Fixed1616, u"shadowOriginY"},
    {574, TShapeOptionType::Bool, u"fShadow"},
    {575, TShapeOptionType::Bool, u"fshadowObscured"},
    {576, TShapeOptionType::UInt32, u"perspectiveType"},
    {577, TShapeOptionType::Int32, u"perspectiveOffsetX"},
    {578, TShapeOptionType::Int32, u"perspectiveOffsetY"},
    {579, TShapeOptionType::Fixed1616, u"perspectiveScaleXToX"},
    {580, TShapeOptionType::Fixed1616, u"perspectiveScaleYToX"},
    {581, TShapeOptionType::Fixed1616, u"perspectiveScaleXToY"},
    {582, TShapeOptionType::Fixed1616, u"perspectiveScaleYToY"},
    {583, TShapeOptionType::Fixed1616, u"perspectivePerspectiveX"},
    {584, TShapeOptionType::Fixed1616, u"perspectivePerspectiveY"},
    {585, TShapeOptionType::UInt32, u"perspectiveWeight"},
    {586, TShapeOptionType::Fixed1616, u"perspectiveOriginX"},
    {587, TShapeOptionType::Fixed1616, u"perspectiveOriginY"},
    {639, TShapeOptionType::Bool, u"fPerspective"},
    {640, TShapeOptionType::Fixed1616, u"c3DSpecularAmt"},
    {641, TShapeOptionType::Fixed1616, u"c3DDiffuseAmt"},
    {642, TShapeOptionType::Fixed1616, u"c3DShininess"},
    {643, TShapeOptionType::Int32, u"c3DEdgeThickness"},
    {644, TShapeOptionType::Int32, u"c3DExtrudeForward"},
    {645, TShapeOptionType::Int32, u"c3DExtrudeBackward"},
    {646, TShapeOptionType::UInt32, u"c3DExtrudePlane"},
    {647, TShapeOptionType::UInt32, u"c3DExtrusionColor"},
    {648, TShapeOptionType::UInt32, u"c3DCrMod"},
    {700, TShapeOptionType::Bool, u"f3D"},
    {701, TShapeOptionType::Bool, u"fc3DMetallic"},
    {702, TShapeOptionType::Bool, u"fc3DUseExtrusionColor"},
    {703, TShapeOptionType::Bool, u"fc3DLightFace"},
    {704, TShapeOptionType::Fixed1616, u"c3DYRotationAngle"},
    {705, TShapeOptionType::Fixed1616, u"c3DXRotationAngle"},
    {706, TShapeOptionType::Fixed1616, u"c3DRotationAxisX"},
    {707, TShapeOptionType::Fixed1616, u"c3DRotationAxisY"},
    {708, TShapeOptionType::Fixed1616, u"c3DRotationAxisZ"},
    {709, TShapeOptionType::Fixed1616, u"c3DRotationAngle"},
    {710, TShapeOptionType::Fixed1616, u"c3DRotationCenterX"},
    {711, TShapeOptionType::Fixed1616, u"c3DRotationCenterY"},
    {712, TShapeOptionType::Fixed1616, u"c3DRotationCenterZ"},
    {713, TShapeOptionType::UInt32, u"c3DRenderMode"},
    {714, TShapeOptionType::Fixed1616, u"c3DTolerance"},
    {715, TShapeOptionType::Fixed1616, u"c3DXViewpoint"},
    {716, TShapeOptionType::Fixed1616, u"c3DYViewpoint"},
    {717, TShapeOptionType::Fixed1616, u"c3DZViewpoint"},
    {718, TShapeOptionType::Fixed1616, u"c3DOriginX"},
    {719, TShapeOptionType::Fixed1616, u"c3DOriginY"},
    {720, TShapeOptionType::Fixed1616, u"c3DSkewAngle"},
    {721, TShapeOptionType::Int32, u"c3DSkewAmount"},
    {722, TShapeOptionType::Fixed1616, u"c3DAmbientIntensity"},
    {723, TShapeOptionType::Fixed1616, u"c3DKeyX"},
    {724, TShapeOptionType::Fixed1616, u"c3DKeyY"},
    {725, TShapeOptionType::Fixed1616, u"c3DKeyZ"},
    {726, TShapeOptionType::Fixed1616, u"c3DKeyIntensity"},
    {727, TShapeOptionType::Fixed1616, u"c3DFillX"},
    {728, TShapeOptionType::Fixed1616, u"c3DFillY"},
    {729, TShapeOptionType::Fixed1616, u"c3DFillZ"},
    {730, TShapeOptionType::Fixed1616, u"c3DFillIntensity"},
    {763, TShapeOptionType::Bool, u"fc3DConstrainRotation"},
    {764, TShapeOptionType::Bool, u"fc3DRotationCenterAuto"},
    {765, TShapeOptionType::Bool, u"fc3DParallel"},
    {766, TShapeOptionType::Bool, u"fc3DKeyHarsh"},
    {767, TShapeOptionType::Bool, u"fc3DFillHarsh"},
    {769, TShapeOptionType::UInt32, u"hspMaster"},
    {771, TShapeOptionType::UInt32, u"cxstyle"},
    {772, TShapeOptionType::UInt32, u"bWMode"},
    {773, TShapeOptionType::UInt32, u"bWModePureBW"},
    {774, TShapeOptionType::UInt32, u"bWModeBW"},
    {780, TShapeOptionType::UnicodeString, u"wzEquationXML"},
    {826, TShapeOptionType::Bool, u"fOleIcon"},
    {827, TShapeOptionType::Bool, u"fPreferRelativeResize"},
    {828, TShapeOptionType::Bool, u"fLockShapeType"},
    {829, TShapeOptionType::Bool, u"fInitiator"},
    {830, TShapeOptionType::Bool, u"fDeleteAttachedObject"},
    {831, TShapeOptionType::Bool, u"fBackground"},
    {832, TShapeOptionType::Int32, u"spcot"},
    {833, TShapeOptionType::Int32, u"dxyCalloutGap"},
    {834, TShapeOptionType::UInt32, u"spcoa"},
    {835, TShapeOptionType::UInt32, u"spcod"},
    {836, TShapeOptionType::Int32, u"dxyCalloutDropSpecified"},
    {837, TShapeOptionType::Int32, u"dxyCalloutLengthSpecified"},
    {889, TShapeOptionType::Bool, u"fCallout"},
    {890, TShapeOptionType::Bool, u"fCalloutAccentBar"},
    {891, TShapeOptionType::Bool, u"fCalloutTextBorder"},
    {892, TShapeOptionType::Bool, u"fCalloutMinusX"},
    {893, TShapeOptionType::Bool, u"fCalloutMinusY"},
    {894, TShapeOptionType::Bool, u"fCalloutDropAuto"},
    {895, TShapeOptionType::Bool, u"fCalloutLengthSpecified"},
    {896, TShapeOptionType::UnicodeString, u"wzName"},
    {897, TShapeOptionType::UnicodeString, u"wzDescription"},
    {898, TShapeOptionType::Hyperlink, u"pihlShape"},
    {899, TShapeOptionType::Bytes, u"pWrapPolygonVertices"},
    {900, TShapeOptionType::Int32, u"dxWrapDistLeft"},
    {901, TShapeOptionType::Int32, u"dyWrapDistTop"},
    {902, TShapeOptionType::Int32, u"dxWrapDistRight"},
    {903, TShapeOptionType::Int32, u"dyWrapDistBottom"},
    {904, TShapeOptionType::UInt32, u"lidRegroup"},
    {909, TShapeOptionType::UnicodeString, u"hyperlinkHint"},
    {928, TShapeOptionType::Bytes, u"tableRowProperties"},
    {937, TShapeOptionType::Bytes, u"xlsxShapeDefinition"},
    {944, TShapeOptionType::Bool, u"fLayoutInCell"},
    {945, TShapeOptionType::Bool, u"fIsBullet"},
    {946, TShapeOptionType::Bool, u"fStandardHR"},
    {947, TShapeOptionType::Bool, u"fNoshadeHR"},
    {948, TShapeOptionType::Bool, u"fHorizRule"},
    {949, TShapeOptionType::Bool, u"fUserDrawn"},
    {950, TShapeOptionType::Bool, u"fAllowOverlap"},
    {951, TShapeOptionType::Bool, u"fReallyHidden"},
    {952, TShapeOptionType::Bool, u"fScriptAnchor"},
    {953, TShapeOptionType::Bool, u"fEditedWrap"},
    {954, TShapeOptionType::Bool, u"fBehindDocument"},
    {955, TShapeOptionType::Bool, u"fOnDblClickNotify"},
    {956, TShapeOptionType::Bool, u"fIsButton"},
    {957, TShapeOptionType::Bool, u"fOneD"},
    {958, TShapeOptionType::Bool, u"fHidden"},
    {959, TShapeOptionType::Bool, u"fPrint"},
    {1284, TShapeOptionType::Bytes, u"pRelationTbl"},
    {1288, TShapeOptionType::Bytes, u"dgmConstrainBounds"},
    {1359, TShapeOptionType::Bytes, u"lineLeftDashStyle"},
    {1423, TShapeOptionType::Bytes, u"lineTopDashStyle"},
    {1487, TShapeOptionType::Bytes, u"lineRightDashStyle"},
    {1551, TShapeOptionType::Bytes, u"lineBottomDashStyle"},
};

// Finds the row by binary search, or gives null for an id that falls into a gap of the table.
const TOptionInfo* FindOption(TShapeOption id) {
  const int32_t key = static_cast<int32_t>(id);
  // lower_bound stops at the first row whose id is not below the key, which need not be the key
  // itself: 5 lands on row 119. Hence the test for the end and for an equal id below.
  const auto found = std::lower_bound(std::begin(OptionTable), std::end(OptionTable), key,
                                      [](const TOptionInfo& info, int32_t k) { return info.Id < k; });
  return found != std::end(OptionTable) && found->Id == key ? found : nullptr;
}

constexpr VevErr InvalidOptionValueType{194};

// Reports an option used with a value of the wrong type, naming the option in the message; the
// name is empty for an id outside the table. Since it does not return, callers use it as a guard
// with no return statement after it.
[[noreturn]] void InvalidValueType(TShapeOption id) {
  TVevMessages::ThrowException(InvalidOptionValueType, {TShapeOptionRTTI(id)});
}

// The mutex and the slot are local statics, so they are built on first use and can be called from
// the start-up code of other modules, whatever the order of initialization. C++ makes that first
// construction thread-safe.
std::mutex& FactoryLock() {
  static std::mutex lock;
  return lock;
}
// The one hyperlink factory of the process, null until AssignFactory fills it. Hold FactoryLock
// while reading or replacing it, as AssignFactory and HLinkFactory do.
std::unique_ptr<THLinkFactory>& FactorySlot() {
  static std::unique_ptr<THLinkFactory> slot;
  return slot;
}

} // namespace

// The table name of an option, or an empty string for an id that has no row.
std::u16string TShapeOptionRTTI(TShapeOption id) {
  const TOptionInfo* info = FindOption(id);
  return info ? std::u16string(info->Name) : std::u16string();
}

std::u16string TShapeOptionValueTypeRTTI(TShapeOptionValueType kind) {
  switch (kind) {
  case TShapeOptionValueType::Empty: return u"Empty";
  case TShapeOptionValueType::Number: return u"Number";
  case TShapeOptionValueType::ByteArray: return u"ByteArray";
  case TShapeOptionValueType::ImageByteArray: return u"ImageByteArray";
  }
  // Reached by a value outside the enumeration, which a cast from an integer can produce.
  return u"";
}

// Throws unless the value holds exactly the requested kind; the message gets the kind held first
// and the kind asked for second. ByteArray and ImageByteArray count as different kinds here.
void TShapeOptionValue::CheckValueType(TShapeOptionValueType kind) const {
  if (Kind != kind)
    TVevMessages::ThrowException(VevErr::IncompatibleTypes,
                                 {TShapeOptionValueTypeRTTI(Kind), TShapeOptionValueTypeRTTI(kind)});
}

// Strict access: an empty value or a byte array throws. Use AsLong of the list when a missing or
// different value should give a default.
int64_t TShapeOptionValue::Get_AsNumber() const {
  CheckValueType(TShapeOptionValueType::Number);
  return Number;
}

// Lenient, unlike Get_AsNumber: a number or an empty value gives an empty span and no exception.
// The span points into the vector that Bytes holds and copies nothing, so it must not be used
// after that vector is gone.
std::span<const uint8_t> TShapeOptionValue::Get_AsByteArray() const {
  if ((Kind == TShapeOptionValueType::ByteArray || Kind == TShapeOptionValueType::ImageByteArray) && Bytes)
    return *Bytes;
  return {};
}

// Decodes a stored link. It accepts a plain ByteArray but not an ImageByteArray, and it throws
// when no factory has been assigned.
THyperLink TShapeOptionValue::Get_AsHyperlink() const {
  CheckValueType(TShapeOptionValueType::ByteArray);
  // The stored blob lacks the cell range that heads an HLINK record body.
  std::vector<uint8_t> body(8, 0);
  // Appending after the eight zero bytes puts the fields at the offsets they have in a full record
  // body: a blob of 40 bytes is passed on as 48, with its first byte at offset 8. Without Bytes
  // the decoder gets the eight zeros alone.
  if (Bytes) body.insert(body.end(), Bytes->begin(), Bytes->end());
  return HLinkFactory().GetHyperlinkProperties(body);
}

bool TShapeOptionValue::Equals(const TShapeOptionValue& other) const {
  // Empty values are handled before the kinds are compared, so two empty values are equal without
  // a look at their other fields.
  if (other.Get_IsEmpty()) return Get_IsEmpty();
  if (Kind != other.Kind) return false;
  if (Kind == TShapeOptionValueType::Number) return Number == other.Number;
  return Bytes == other.Bytes;
}

// Takes ownership of the new factory and destroys the previous one. Null is allowed and leaves the
// process without a factory.
void THLinkFactory::AssignFactory(std::unique_ptr<THLinkFactory> factory) {
  // Declared before the guard on purpose: locals are destroyed in reverse order, so the mutex is
  // released first and the previous factory is destroyed after that. Its destructor can then take
  // its time, or even call back into these functions, without blocking on the non-recursive mutex.
  std::unique_ptr<THLinkFactory> old;
  std::lock_guard<std::mutex> guard(FactoryLock());
  old = std::move(FactorySlot());
  FactorySlot() = std::move(factory);
}

void THLinkFactory::ReleaseFactory() { AssignFactory(nullptr); }

// Gives the assigned factory or throws when there is none. The lock covers the lookup and not the
// use of the result: the reference is good until the next AssignFactory or ReleaseFactory, so
// change the factory when no link is being decoded.
THLinkFactory& HLinkFactory() {
  std::lock_guard<std::mutex> guard(FactoryLock());
  if (!FactorySlot())
    throw std::runtime_error("Sarvex has not been initialized for the current platform. Include the XLS adapter's "
                             "hyperlink factory (sarvex/drawing/HLinkFactory.h) and call InitSarvexHLink at start-up.");
  return *FactorySlot();
}

IShapeOptionListPtr TShapeOptionList_Create() { return std::make_shared<TShapeOptionList>(); }

// An id without a row counts as Untyped. The type-checked setters therefore refuse it, and
// CalcBoolKey ends its run there.
TShapeOptionType TShapeOptionList::ShapeOptionType(TShapeOption id) {
  const TOptionInfo* info = FindOption(id);
  return info ? info->Type : TShapeOptionType::Untyped;
}

// Reads bits 16 to 31 as a signed whole part and bits 0 to 15 as a fraction to be added; higher
// bits are ignored. 0x18000 gives 1 + 32768/65536 = 1.5, and 0xFFFF8000 gives -1 + 0.5 = -0.5.
// Because higher bits do not count, a number stored with or without sign extension reads the same.
double TShapeOptionList::Get1616(int64_t number) {
  // The step through uint16_t and int16_t is what makes the whole part negative when bit 31 is
  // set: 0xFFFF becomes -1.
  const int16_t integer = static_cast<int16_t>(static_cast<uint16_t>((number >> 16) & 0xFFFF));
  return integer + static_cast<double>(number & 0xFFFF) / 65536.0;
}

// The inverse of Get1616. What lies below 1/65536 is cut off, so a value read back can be slightly
// smaller than the one given. NaN, infinities and magnitudes above the limit throw.
int64_t TShapeOptionList::Encode1616(double value) {
  // Beyond this the 64-bit encoding would overflow.
  if (!std::isfinite(value) || std::fabs(value) > 9.0e12)
    TVevMessages::ThrowException(VevErr::ParameterInvalid, {u"value", Convert::ToString(0, value)});
  // Rounding down, not towards zero, keeps the fraction at 0 or above, as Get1616 expects. For
  // -0.5 the whole part is -1 and the fraction 0.5, so the result is -65536 + 32768 = -32768,
  // whose low 32 bits are 0xFFFF8000.
  const double ip = std::floor(value);
  return (static_cast<int64_t>(ip) << 16) + static_cast<int64_t>(std::trunc((value - ip) * 65536.0));
}

// Booleans in an unbroken run of ids are packed into one number stored under the last id of the
// run, and the bit is the distance to that id. fLockText (125) belongs to the run 119 to 127, so
// its key is 127 and its bit 2; 127 itself has bit 0. An id that is not Bool comes back unchanged
// with bit 0.
TShapeOption TShapeOptionList::CalcBoolKey(TShapeOption id, int32_t& bit) {
  int32_t group = static_cast<int32_t>(id);
  bit = -1;
  // The run ends at the first id of another type or without a row. The longest runs in the table,
  // such as 240 to 255, have 16 members, so bits stay within 0 to 15 and leave the upper half of a
  // 32-bit number for the flags that AsBool tests.
  for (int32_t current = group; ShapeOptionType(TShapeOption{current}) == TShapeOptionType::Bool; ++current) {
    group = current;
    ++bit;
  }
  if (bit < 0) bit = 0;
  return TShapeOption{group};
}

// An absent option gives the null value and adds no entry to the list.
TShapeOptionValue TShapeOptionList::Get_Item(TShapeOption id) const {
  const auto found = FItems.find(static_cast<int32_t>(id));
  return found == FItems.end() ? TShapeOptionValue::Null() : found->second;
}

// The ids as stored. Booleans appear under the key of their run, not under their own id: after
// fLockText is set, the list contains 127 and not 125.
std::vector<TShapeOption> TShapeOptionList::Get_Keys() const {
  std::vector<TShapeOption> keys;
  keys.reserve(FItems.size());
  for (const auto& item : FItems) keys.push_back(TShapeOption{item.first});
  return keys;
}

// The stored number at its full 64 bits. The default stands in both for a missing option and for
// one that holds something other than a number.
int64_t TShapeOptionList::AsLong(TShapeOption id, int64_t defaultValue) const {
  const auto found = FItems.find(static_cast<int32_t>(id));
  return found != FItems.end() && found->second.Get_IsNumber() ? found->second.Number : defaultValue;
}

// Keeps the low 32 bits and reads them as signed, so 0xFFFFFFFF gives -1 however it was stored.
// The default goes through the same narrowing and should fit 32 bits too.
int64_t TShapeOptionList::AsSignedLong(TShapeOption id, int64_t defaultValue) const {
  return static_cast<int32_t>(static_cast<uint32_t>(AsLong(id, defaultValue)));
}

int32_t TShapeOptionList::AsInt32(TShapeOption id, int32_t defaultValue) const {
  return static_cast<int32_t>(static_cast<uint32_t>(AsLong(id, defaultValue)));
}

// Keeps the low 32 bits as unsigned: a stored -1 comes back as 4294967295.
uint32_t TShapeOptionList::AsUInt32(TShapeOption id, uint32_t defaultValue) const {
  return static_cast<uint32_t>(AsLong(id, static_cast<int64_t>(defaultValue)));
}

// The default is returned as given, without a trip through the 16.16 encoding, so it is not
// rounded or limited in range.
double TShapeOptionList::As1616(TShapeOption id, double defaultValue) const {
  const auto found = FItems.find(static_cast<int32_t>(id));
  return found != FItems.end() && found->second.Get_IsNumber() ? Get1616(found->second.Number) : defaultValue;
}

// A value equal to the default is not stored, and an older entry is removed. A reader has to pass
// the same default to get the value back.
void TShapeOptionList::SetLong(TShapeOption id, int64_t value, int64_t defaultValue) {
  if (value == defaultValue) FItems.erase(static_cast<int32_t>(id));
  else FItems[static_cast<int32_t>(id)] = TShapeOptionValue::Create(value);
}

// The comparison uses the value before encoding, so a number that differs from the default by less
// than 1/65536 still gets an entry. Encoding happens before the map is touched, so a value that
// Encode1616 rejects leaves the list as it was.
void TShapeOptionList::Set1616(TShapeOption id, double value, double defaultValue) {
  if (value == defaultValue) FItems.erase(static_cast<int32_t>(id));
  else FItems[static_cast<int32_t>(id)] = TShapeOptionValue::Create(Encode1616(value));
}

// Takes the key and bit that CalcBoolKey computes. Bit + 16 says whether the boolean was given at
// all, and bit holds its value.
bool TShapeOptionList::AsBool(TShapeOption groupId, bool defaultValue, int32_t bit) const {
  const auto found = FItems.find(static_cast<int32_t>(groupId));
  if (found == FItems.end() || !found->second.Get_IsNumber()) return defaultValue;
  const int64_t v = found->second.Number;
  // Without the flag the value bit means nothing and the default applies. For bit 2, 0x40004 is
  // true, 0x40000 is an explicit false, and 0x4 alone gives the default.
  if ((v & (int64_t{1} << (bit + 16))) == 0) return defaultValue;
  return (v & (int64_t{1} << bit)) != 0;
}

bool TShapeOptionList::AsBool(TShapeOption id, bool defaultValue) const {
  int32_t bit;
  const TShapeOption group = CalcBoolKey(id, bit);
  return AsBool(group, defaultValue, bit);
}

// Changes one boolean and leaves the other flags and values of its run as they are. For bit 2 on
// an empty list, true stores 0x40004 and false stores 0x40000.
void TShapeOptionList::SetBool(TShapeOption groupId, bool value, int32_t bit) {
  // A missing entry starts at 0, which marks the other booleans of the run as not given, so their
  // readers still get their own defaults.
  int64_t v = AsLong(groupId, 0);
  v |= int64_t{1} << (bit + 16);
  if (value) v |= int64_t{1} << bit;
  else v &= ~(int64_t{1} << bit) & 0xFFFFFFFF;
  // The default passed here differs from the value on purpose, so that SetLong stores the entry
  // and does not erase it. An explicit false must be kept, because a reader's default may be true.
  SetLong(groupId, v, v + 1);
}

void TShapeOptionList::SetBool(TShapeOption id, bool value) {
  int32_t bit;
  const TShapeOption group = CalcBoolKey(id, bit);
  SetBool(group, value, bit);
}

// Decodes stored bytes in the encoding that belongs to the id: ASCII, UTF-8 or, for the rest,
// UTF-16. A last odd byte of UTF-16 data is dropped, so 7 bytes are read as 3 characters. NULs at
// the end are removed, while those inside the text stay. Data made up of NULs alone gives an empty
// string, not the default.
std::u16string TShapeOptionList::AsUnicodeString(TShapeOption id, std::u16string_view defaultValue) const {
  const auto found = FItems.find(static_cast<int32_t>(id));
  if (found == FItems.end() || !found->second.Get_IsByteArray() || !found->second.Bytes)
    return std::u16string(defaultValue);
  const std::vector<uint8_t>& bytes = *found->second.Bytes;
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::u16string text;
  if (IsASCII(id)) text.assign(raw.begin(), raw.end());
  else if (IsUTF8(id)) text = morvaine::runtime::Utf8ToUtf16(raw);
  else text = morvaine::runtime::DecodeUtf16Bytes(raw.substr(0, raw.size() & ~size_t{1}), false);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

// Stores text in the encoding AsUnicodeString will choose for the same id, with a terminating NUL
// that the reader strips again. The two methods must change together. The type of the option is
// not checked here; SetValue does that.
void TShapeOptionList::SetString(TShapeOption id, std::u16string_view text) {
  // Empty text removes the option, so a later read gives the caller's default and not an empty
  // string.
  if (text.empty()) {
    FItems.erase(static_cast<int32_t>(id));
    return;
  }
  std::u16string withNul(text);
  withNul.push_back(u'\0');
  std::string encoded;
  if (IsASCII(id)) {
    // Characters outside ASCII are lost as question marks; one that takes a surrogate pair becomes
    // two of them.
    for (char16_t c : withNul) encoded.push_back(static_cast<char>(c < 0x80 ? c : u'?'));
  } else if (IsUTF8(id)) {
    encoded = morvaine::runtime::Utf16ToUtf8(withNul);
  } else {
    encoded = morvaine::runtime::EncodeUtf16Bytes(withNul, false);
  }
  FItems[static_cast<int32_t>(id)] =
      TShapeOptionValue::Create(std::make_shared<const std::vector<uint8_t>>(encoded.begin(), encoded.end()));
}

// Returns a copy, so changing the result does not touch the list. A missing option and one without
// bytes both give an empty vector.
std::vector<uint8_t> TShapeOptionList::AsByteArray(TShapeOption id) const {
  const auto found = FItems.find(static_cast<int32_t>(id));
  if (found == FItems.end() || !found->second.Get_IsByteArray() || !found->second.Bytes) return {};
  return *found->second.Bytes;
}

// Copies the bytes into a new constant array, so the caller's buffer may go away afterwards. An
// empty span removes the option. SetBytes and SetImage check the type before they come here.
void TShapeOptionList::SetByteArray(TShapeOption id, std::span<const uint8_t> bytes, bool isImage) {
  if (bytes.empty()) {
    FItems.erase(static_cast<int32_t>(id));
    return;
  }
  FItems[static_cast<int32_t>(id)] =
      TShapeOptionValue::Create(std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()), isImage);
}

void TShapeOptionList::SetBytes(TShapeOption id, std::span<const uint8_t> bytes) {
  if (ShapeOptionType(id) != TShapeOptionType::Bytes) InvalidValueType(id);
  SetByteArray(id, bytes, false);
}

void TShapeOptionList::SetImage(TShapeOption id, std::span<const uint8_t> bytes) {
  if (ShapeOptionType(id) != TShapeOptionType::Image) InvalidValueType(id);
  SetByteArray(id, bytes, true);
}

std::vector<uint8_t> TShapeOptionList::AsImage(TExcelFile& workbook, std::u16string_view objectPath,
                                               TShapeOption id) const {
  // An image can be held in two ways: as its own bytes, which are returned directly, or as a
  // number that refers to a picture of the workbook.
  const auto found = FItems.find(static_cast<int32_t>(id));
  if (found == FItems.end()) return {};
  const TShapeOptionValue& value = found->second;
  if (value.Get_IsByteArray()) return value.Bytes ? *value.Bytes : std::vector<uint8_t>();
  // A number counts as a picture reference only when it is marked IsBlip. Zero and negative
  // numbers refer to no picture, and the upper limit keeps the cast to int32_t from changing the
  // value. Whatever fails the test gives an empty result.
  if (value.Get_IsNumber() && value.IsBlip && value.Number > 0 && value.Number <= INT32_MAX) {
    morvaine::runtime::TMemoryStream stream;
    TXlsImgType imageType = TXlsImgType::Unknown;
    workbook.GetImage(static_cast<int32_t>(value.Number), objectPath, imageType, stream, false);
    return std::vector<uint8_t>(stream.Memory().begin(), stream.Memory().end());
  }
  return {};
}

// A link object held by the list takes precedence for pihlShape and is returned as a clone.
// Otherwise the stored bytes are decoded, which needs an assigned factory, and the default is used
// when the option has no bytes.
TDrawingHyperlink TShapeOptionList::AsHyperLink(TShapeOption id, const TDrawingHyperlink& defaultValue) const {
  if (id == TShapeOption::pihlShape && FHyperlink.HasValue()) return TDrawingHyperlink::CloneLink(FHyperlink);
  const auto found = FItems.find(static_cast<int32_t>(id));
  if (found == FItems.end() || !found->second.Get_IsByteArray()) return defaultValue;
  return static_cast<TDrawingHyperlink>(found->second.Get_AsHyperlink());
}

// Stores a number in the form the option's type asks for. Zero is the default passed on, so
// setting 0 removes the option.
void TShapeOptionList::SetValue(TShapeOption id, double value) {
  switch (ShapeOptionType(id)) {
  case TShapeOptionType::Fixed1616: Set1616(id, value, 0); return;
  case TShapeOptionType::Int32:
  case TShapeOptionType::UInt32:
    // The limit lies just below 2 to the power 63, about 9.22e18, because converting a larger
    // double to int64_t is undefined behaviour. NaN and infinities are refused for the same
    // reason.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) InvalidValueType(id);
    // Fractions are cut towards zero: 2.9 becomes 2 and -2.9 becomes -2, while 0.4 becomes 0 and
    // removes the entry. The number is stored unnarrowed; AsInt32 and AsUInt32 reduce it to 32
    // bits when it is read.
    SetLong(id, static_cast<int64_t>(std::trunc(value)), 0);
    return;
  default: InvalidValueType(id);
  }
}

// Unlike a numeric 0, false is stored as an explicit value and does not remove anything.
void TShapeOptionList::SetValue(TShapeOption id, bool value) {
  if (ShapeOptionType(id) != TShapeOptionType::Bool) InvalidValueType(id);
  SetBool(id, value);
}

// The id is checked but not passed on, since the table has a single Hyperlink option, pihlShape.
void TShapeOptionList::SetValue(TShapeOption id, const TDrawingHyperlink& link) {
  if (ShapeOptionType(id) != TShapeOptionType::Hyperlink) InvalidValueType(id);
  SetDrawingHyperLink(link);
}

void TShapeOptionList::SetValue(TShapeOption id, std::u16string_view text) {
  if (ShapeOptionType(id) != TShapeOptionType::UnicodeString) InvalidValueType(id);
  SetString(id, text);
}

IShapeOptionListPtr TShapeOptionList::Clone() const {
  IShapeOptionListPtr result = TShapeOptionList_Create();
  for (const auto& item : FItems) result->Add(TShapeOption{item.first}, item.second.Clone());
  return result;
}

bool TShapeOptionList::Equals(const TSarvexObject* other) const {
  const auto* list = dynamic_cast<const TShapeOptionList*>(other);
  // A null or an object of another class fails the cast and is unequal. With equal sizes and
  // unique keys, finding each entry of this list in the other one is enough; no second pass the
  // other way is needed.
  if (!list || list->FItems.size() != FItems.size()) return false;
  for (const auto& item : FItems) {
    const auto found = list->FItems.find(item.first);
    if (found == list->FItems.end() || !item.second.Equals(found->second)) return false;
  }
  return true;
}

} // namespace sarvex
