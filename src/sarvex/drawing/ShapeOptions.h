#pragma once
// The Escher shape options of a drawing object as a free-standing bag: the option ids with their
// names and storage types, one option's value, and the bag through which XLS records, XLSX
// drawings and the API hand a shape's options around. Booleans live as bits of their group's
// option, each with a "use" bit 16 places higher.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/styles/HyperLink.h"

namespace sarvex {

class TExcelFile;

// Option ids; ids outside the list are valid keys too.
enum class TShapeOption : int32_t {
  None = 0,
  Rotation = 4,
  LockRotation = 119,
  fLockAspectRatio = 120,
  fLockPosition = 121,
  fLockAgainstSelect = 122,
  fLockCropping = 123,
  fLockVertices = 124,
  fLockText = 125,
  fLockAdjustHandles = 126,
  fLockAgainstGrouping = 127,
  lTxid = 128,
  dxTextLeft = 129,
  dyTextTop = 130,
  dxTextRight = 131,
  dyTextBottom = 132,
  WrapText = 133,
  scaleText = 134,
  anchorText = 135,
  txflTextFlow = 136,
  cdirFont = 137,
  hspNext = 138,
  txdir = 139,
  fSelectText = 187,
  fAutoTextMargin = 188,
  fRotateText = 189,
  fFitShapeToText = 190,
  fFitTextToShape = 191,
  gtextUNICODE = 192,
  gtextRTF = 193,
  gtextAlign = 194,
  gtextSize = 195,
  gtextSpacing = 196,
  gtextFont = 197,
  gtextFReverseRows = 240,
  fGtext = 241,
  gtextFVertical = 242,
  gtextFKern = 243,
  gtextFTight = 244,
  gtextFStretch = 245,
  gtextFShrinkFit = 246,
  gtextFBestFit = 247,
  gtextFNormalize = 248,
  gtextFDxMeasure = 249,
  gtextFBold = 250,
  gtextFItalic = 251,
  gtextFUnderline = 252,
  gtextFShadow = 253,
  gtextFSmallcaps = 254,
  gtextFStrikethrough = 255,
  cropFromTop = 256,
  cropFromBottom = 257,
  cropFromLeft = 258,
  cropFromRight = 259,
  pib = 260,
  pibName = 261,
  pibFlags = 262,
  pictureTransparent = 263,
  pictureContrast = 264,
  pictureBrightness = 265,
  pictureGamma = 266,
  pictureId = 267,
  pictureDblCrMod = 268,
  pibPrintName = 272,
  pibPrintFlags = 273,
  fNoHitTestPicture = 316,
  pictureGray = 317,
  pictureBiLevel = 318,
  pictureActive = 319,
  geoLeft = 320,
  geoTop = 321,
  geoRight = 322,
  geoBottom = 323,
  shapePath = 324,
  pVertices = 325,
  pSegmentInfo = 326,
  adjustValue = 327,
  adjust2Value = 328,
  adjust3Value = 329,
  adjust4Value = 330,
  adjust5Value = 331,
  adjust6Value = 332,
  adjust7Value = 333,
  adjust8Value = 334,
  adjust9Value = 335,
  adjust10Value = 336,
  pConnectionSites = 337,
  pConnectionSitesDir = 338,
  xLimo = 339,
  yLimo = 340,
  pAdjustHandles = 341,
  pGuides = 342,
  pInscribe = 343,
  fShadowOK = 378,
  f3DOK = 379,
  fLineOK = 380,
  fGtextOK = 381,
  fFillShadeShapeOK = 382,
  fFillOK = 383,
  fillType = 384,
  fillColor = 385,
  fillOpacity = 386,
  fillBackColor = 387,
  fillBackOpacity = 388,
  fillCrMod = 389,
  fillBlip = 390,
  fillBlipName = 391,
  fillBlipFlags = 392,
  fillWidth = 393,
  fillHeight = 394,
  fillAngle = 395,
  fillFocus = 396,
  fillToLeft = 397,
  fillToTop = 398,
  fillToRight = 399,
  fillToBottom = 400,
  fillRectLeft = 401,
  fillRectTop = 402,
  fillRectRight = 403,
  fillRectBottom = 404,
  fillDztype = 405,
  fillShadePreset = 406,
  fillShadeColors = 407,
  fillOriginX = 408,
  fillOriginY = 409,
  fillShapeOriginX = 410,
  fillShapeOriginY = 411,
  fillShadeType = 412,
  fFilled = 443,
  fHitTestFill = 444,
  fillShape = 445,
  fillUseRect = 446,
  fNoFillHitTest = 447,
  lineColor = 448,
  lineOpacity = 449,
  lineBackColor = 450,
  lineCrMod = 451,
  lineType = 452,
  lineFillBlip = 453,
  lineFillBlipName = 454,
  lineFillBlipFlags = 455,
  lineFillWidth = 456,
  lineFillHeight = 457,
  lineFillDztype = 458,
  lineWidth = 459,
  lineMiterLimit = 460,
  lineStyle = 461,
  lineDashing = 462,
  lineDashStyle = 463,
  lineStartArrowhead = 464,
  lineEndArrowhead = 465,
  lineStartArrowWidth = 466,
  lineStartArrowLength = 467,
  lineEndArrowWidth = 468,
  lineEndArrowLength = 469,
  lineJoinStyle = 470,
  lineEndCapStyle = 471,
  lineColorExt = 473,
  fInsetPen = 505,
  fInsetPenOK = 506,
  fArrowheadsOK = 507,
  fLine = 508,
  fHitTestLine = 509,
  lineFillShape = 510,
  fNoLineDrawDash = 511,
  shadowType = 512,
  shadowColor = 513,
  shadowHighlight = 514,
  shadowCrMod = 515,
  shadowOpacity = 516,
  shadowOffsetX = 517,
  shadowOffsetY = 518,
  shadowSecondOffsetX = 519,
  shadowSecondOffsetY = 520,
  shadowScaleXToX = 521,
  shadowScaleYToX = 522,
  shadowScaleXToY = 523,
  shadowScaleYToY = 524,
  shadowPerspectiveX = 525,
  shadowPerspectiveY = 526,
  shadowWeight = 527,
  shadowOriginX = 528,
  shadowOriginY = 529,
  fShadow = 574,
  fshadowObscured = 575,
  perspectiveType = 576,
  perspectiveOffsetX = 577,
  perspectiveOffsetY = 578,
  perspectiveScaleXToX = 579,
  perspectiveScaleYToX = 580,
  perspectiveScaleXToY = 581,
  perspectiveScaleYToY = 582,
  perspectivePerspectiveX = 583,
  perspectivePerspectiveY = 584,
  perspectiveWeight = 585,
  perspectiveOriginX = 586,
  perspectiveOriginY = 587,
  fPerspective = 639,
  c3DSpecularAmt = 640,
  c3DDiffuseAmt = 641,
  c3DShininess = 642,
  c3DEdgeThickness = 643,
  c3DExtrudeForward = 644,
  c3DExtrudeBackward = 645,
  c3DExtrudePlane = 646,
  c3DExtrusionColor = 647,
  c3DCrMod = 648,
  f3D = 700,
  fc3DMetallic = 701,
  fc3DUseExtrusionColor = 702,
  fc3DLightFace = 703,
  c3DYRotationAngle = 704,
  c3DXRotationAngle = 705,
  c3DRotationAxisX = 706,
  c3DRotationAxisY = 707,
  c3DRotationAxisZ = 708,
  c3DRotationAngle = 709,
  c3DRotationCenterX = 710,
  c3DRotationCenterY = 711,
  c3DRotationCenterZ = 712,
  c3DRenderMode = 713,
  c3DTolerance = 714,
  c3DXViewpoint = 715,
  c3DYViewpoint = 716,
  c3DZViewpoint = 717,
  c3DOriginX = 718,
  c3DOriginY = 719,
  c3DSkewAngle = 720,
  c3DSkewAmount = 721,
  c3DAmbientIntensity = 722,
  c3DKeyX = 723,
  c3DKeyY = 724,
  c3DKeyZ = 725,
  c3DKeyIntensity = 726,
  c3DFillX = 727,
  c3DFillY = 728,
  c3DFillZ = 729,
  c3DFillIntensity = 730,
  fc3DConstrainRotation = 763,
  fc3DRotationCenterAuto = 764,
  fc3DParallel = 765,
  fc3DKeyHarsh = 766,
  fc3DFillHarsh = 767,
  hspMaster = 769,
  cxstyle = 771,
  bWMode = 772,
  bWModePureBW = 773,
  bWModeBW = 774,
  wzEquationXML = 780,
  fOleIcon = 826,
  fPreferRelativeResize = 827,
  fLockShapeType = 828,
  fInitiator = 829,
  fDeleteAttachedObject = 830,
  fBackground = 831,
  spcot = 832,
  dxyCalloutGap = 833,
  spcoa = 834,
  spcod = 835,
  dxyCalloutDropSpecified = 836,
  dxyCalloutLengthSpecified = 837,
  fCallout = 889,
  fCalloutAccentBar = 890,
  fCalloutTextBorder = 891,
  fCalloutMinusX = 892,
  fCalloutMinusY = 893,
  fCalloutDropAuto = 894,
  fCalloutLengthSpecified = 895,
  wzName = 896,
  wzDescription = 897,
  pihlShape = 898,
  pWrapPolygonVertices = 899,
  dxWrapDistLeft = 900,
  dyWrapDistTop = 901,
  dxWrapDistRight = 902,
  dyWrapDistBottom = 903,
  lidRegroup = 904,
  hyperlinkHint = 909,
  tableRowProperties = 928,
  xlsxShapeDefinition = 937,
  fLayoutInCell = 944,
  fIsBullet = 945,
  fStandardHR = 946,
  fNoshadeHR = 947,
  fHorizRule = 948,
  fUserDrawn = 949,
  fAllowOverlap = 950,
  fReallyHidden = 951,
  fScriptAnchor = 952,
  fEditedWrap = 953,
  fBehindDocument = 954,
  fOnDblClickNotify = 955,
  fIsButton = 956,
  fOneD = 957,
  fHidden = 958,
  fPrint = 959,
  pRelationTbl = 1284,
  dgmConstrainBounds = 1288,
  lineLeftDashStyle = 1359,
  lineTopDashStyle = 1423,
  lineRightDashStyle = 1487,
  lineBottomDashStyle = 1551,
};

// How an option's value is stored.
enum class TShapeOptionType : int32_t {
  Fixed1616 = 0, Int32 = 1, UInt32 = 2, Hyperlink = 3, Bool = 4, UnicodeString = 5, Bytes = 6, Image = 7, Untyped = 8
};

// The option's name; empty for an id outside the list.
std::u16string TShapeOptionRTTI(TShapeOption id);

enum class TShapeOptionValueType : int32_t { Empty = 0, Number = 1, ByteArray = 2, ImageByteArray = 3 };
std::u16string TShapeOptionValueTypeRTTI(TShapeOptionValueType kind);

using TShapeOptionBytes = std::shared_ptr<const std::vector<uint8_t>>;

// One option's value. Byte arrays are shared between copies and compare by identity.
struct TShapeOptionValue {
  TShapeOptionValueType Kind = TShapeOptionValueType::Empty;
  int64_t Number = 0;
  TShapeOptionBytes Bytes;
  // A Number standing for a picture: its 1-based position in the sheet's image index.
  bool IsBlip = false;

  static TShapeOptionValue Null() { return {}; }
  static TShapeOptionValue Create(int64_t number) { return {TShapeOptionValueType::Number, number, nullptr, false}; }
  static TShapeOptionValue Create(bool isBlip, int64_t number) {
    return {TShapeOptionValueType::Number, number, nullptr, isBlip};
  }
  static TShapeOptionValue Create(TShapeOptionBytes bytes, bool isImage = false) {
    return {isImage ? TShapeOptionValueType::ImageByteArray : TShapeOptionValueType::ByteArray, 0, std::move(bytes),
            false};
  }
  // Kind, number and bytes (shared); not the picture flag.
  static TShapeOptionValue Create(const TShapeOptionValue& other) { return {other.Kind, other.Number, other.Bytes, false}; }
  TShapeOptionValue Clone() const { return Create(*this); }

  bool Get_IsEmpty() const { return Kind == TShapeOptionValueType::Empty; }
  bool Get_IsNumber() const { return Kind == TShapeOptionValueType::Number; }
  bool Get_IsByteArray() const { return Kind == TShapeOptionValueType::ByteArray; }
  bool Get_IsImageByteArray() const { return Kind == TShapeOptionValueType::ImageByteArray; }
  bool Get_IsHyperlink() const { return Get_IsByteArray(); }
  bool IsNull() const { return Get_IsEmpty(); }
  bool HasValue() const { return !IsNull(); }

  // "Incompatible Types" unless a Number.
  int64_t Get_AsNumber() const;
  // The bytes of either byte kind; empty for the others.
  std::span<const uint8_t> Get_AsByteArray() const;
  // The stored hyperlink blob read through the registered factory; "Incompatible Types" unless
  // a byte array.
  THyperLink Get_AsHyperlink() const;
  void CheckValueType(TShapeOptionValueType kind) const;

  bool Equals(const TShapeOptionValue& other) const;
  friend bool operator==(const TShapeOptionValue& a, const TShapeOptionValue& b) { return a.Equals(b); }
};

// Turns stored hyperlink bytes (the body of a BIFF8 HLINK record) into a hyperlink. One instance
// per process, registered by the XLS layer at start-up.
class THLinkFactory {
public:
  virtual ~THLinkFactory() = default;
  virtual THyperLink GetHyperlinkProperties(std::span<const uint8_t> bytes) = 0;
  virtual int32_t CalcHash(std::u16string_view text) = 0;

  // Frees the registered factory and registers this one.
  static void AssignFactory(std::unique_ptr<THLinkFactory> factory);
  static void ReleaseFactory();
};

// The registered factory; raises when none is.
THLinkFactory& HLinkFactory();

class TShapeOptionList;
using IShapeOptionList = TShapeOptionList;
using IShapeOptionListPtr = std::shared_ptr<TShapeOptionList>;

class TShapeOptionList : public TRefCountObject {
public:
  void Add(TShapeOption id, const TShapeOptionValue& value) { FItems[static_cast<int32_t>(id)] = value; }
  TShapeOptionValue Get_Item(TShapeOption id) const;
  std::vector<TShapeOption> Get_Keys() const;
  int32_t Get_Count() const { return static_cast<int32_t>(FItems.size()); }

  int64_t AsLong(TShapeOption id, int64_t defaultValue) const;
  int64_t AsSignedLong(TShapeOption id, int64_t defaultValue) const;
  int32_t AsInt32(TShapeOption id, int32_t defaultValue) const;
  uint32_t AsUInt32(TShapeOption id, uint32_t defaultValue) const;
  double As1616(TShapeOption id, double defaultValue) const;
  // A value equal to the default removes the option.
  void SetLong(TShapeOption id, int64_t value, int64_t defaultValue);
  void Set1616(TShapeOption id, double value, double defaultValue);

  bool AsBool(TShapeOption id, bool defaultValue) const;
  bool AsBool(TShapeOption groupId, bool defaultValue, int32_t bit) const;
  void SetBool(TShapeOption id, bool value);
  void SetBool(TShapeOption groupId, bool value, int32_t bit);

  std::u16string AsUnicodeString(TShapeOption id, std::u16string_view defaultValue) const;
  // An empty text removes the option.
  void SetString(TShapeOption id, std::u16string_view text);
  // The bytes of a ByteArray value (a picture's bytes give nothing).
  std::vector<uint8_t> AsByteArray(TShapeOption id) const;
  // No bytes remove the option.
  void SetByteArray(TShapeOption id, std::span<const uint8_t> bytes, bool isImage);
  void SetBytes(TShapeOption id, std::span<const uint8_t> bytes);
  void SetImage(TShapeOption id, std::span<const uint8_t> bytes);
  std::vector<uint8_t> AsImage(TExcelFile& workbook, std::u16string_view objectPath, TShapeOption id) const;

  void SetDrawingHyperLink(const TDrawingHyperlink& link) { FHyperlink = link; }
  TDrawingHyperlink AsHyperLink(TShapeOption id, const TDrawingHyperlink& defaultValue) const;

  // By the option's storage type; "Value type is invalid for ShapeOption" otherwise.
  void SetValue(TShapeOption id, double value);
  void SetValue(TShapeOption id, bool value);
  void SetValue(TShapeOption id, const TDrawingHyperlink& link);
  void SetValue(TShapeOption id, std::u16string_view text);
  // Without this a text literal would pick the boolean form.
  void SetValue(TShapeOption id, const char16_t* text) { SetValue(id, std::u16string_view(text)); }

  // Every value cloned; the drawing hyperlink is not copied.
  IShapeOptionListPtr Clone() const;

  // Same ids with equal values; the drawing hyperlinks are not compared.
  bool Equals(const TSarvexObject* other) const override;

  static TShapeOptionType ShapeOptionType(TShapeOption id);
  static bool IsASCII(TShapeOption id) { return id == TShapeOption::gtextRTF; }
  static bool IsUTF8(TShapeOption id) { return id == TShapeOption::wzEquationXML; }
  static double Get1616(int64_t number);
  static int64_t Encode1616(double value);
  // The group option holding a boolean, and the boolean's bit in it.
  static TShapeOption CalcBoolKey(TShapeOption id, int32_t& bit);

private:
  std::map<int32_t, TShapeOptionValue> FItems;
  TDrawingHyperlink FHyperlink;
};

IShapeOptionListPtr TShapeOptionList_Create();
inline bool TShapeOptionList_IsASCII(TShapeOption id) { return TShapeOptionList::IsASCII(id); }
inline bool TShapeOptionList_IsUTF8(TShapeOption id) { return TShapeOptionList::IsUTF8(id); }

} // namespace sarvex
