/*
 * Describes how a shape's area is painted, as objects that can be copied, ordered and compared. A
 * fill passes its kind to the TFillStyle base and keeps its parts: colours and small structs by
 * value, a gradient definition or picture mode through a unique_ptr, and the picture itself
 * through a shared pointer to const. Cloning goes through the virtual MemberwiseClone, which
 * copy-constructs the concrete class, so the two fills with a unique_ptr member declare their own
 * copy constructors. Solid, gradient and pattern fills, which carry colours, also override
 * ReplacePhClr. The factories at the end hand out shared pointers, to const except for the picture
 * fill.
 */
#pragma once
// The concrete DrawingML fills (none, solid, gradient, picture, pattern, group) and the small
// values they are built from. Every fill is immutable once built; a changed fill is a new one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/Nullable.h"
#include "sarvex/styles/DrawingCoordinate.h"
#include "sarvex/styles/FillStyle.h"

namespace sarvex {

enum class TPathShadeType : int32_t { Shape = 0, Circle = 1, Rect = 2 };
// The values work as two bits, FlipX 1 and FlipY 2, so FlipXY is 1 + 2 = 3. Renumbering would
// break that.
enum class TFlipMode : int32_t { NoFlip = 0, FlipX = 1, FlipY = 2, FlipXY = 3 };
enum class TBlipCompression : int32_t { NoCompression = 0, Email = 1, Screen = 2, Print = 3, HqPrint = 4 };
// Numbered row by row, so a value is row * 3 + column: CenterRight is row 1, column 2, hence 5.
enum class TDrawingRectAlign : int32_t {
  TopLeft = 0, TopCenter = 1, TopRight = 2, CenterLeft = 3, Center = 4, CenterRight = 5, BottomLeft = 6,
  BottomCenter = 7, BottomRight = 8
};
// The DrawingML preset patterns, 0 to 53.
enum class TDrawingPattern : int32_t {
  // The values are implicit, counted from pct5 = 0 to zigZag = 53, so a name inserted anywhere but
  // at the end renumbers those after it.
  pct5, pct10, pct20, pct25, pct30, pct40, pct50, pct60, pct70, pct75, pct80, pct90, horz, vert, ltHorz, ltVert,
  dkHorz, dkVert, narHorz, narVert, dashHorz, dashVert, cross, dnDiag, upDiag, ltDnDiag, ltUpDiag, dkDnDiag,
  dkUpDiag, wdDnDiag, wdUpDiag, dashDnDiag, dashUpDiag, diagCross, smCheck, lgCheck, smGrid, lgGrid, dotGrid,
  smConfetti, lgConfetti, horzBrick, diagBrick, solidDmnd, openDmnd, dotDmnd, plaid, sphere, weave, divot, shingle,
  wave, trellis, zigZag
};

// A rectangle in fractions of the box it refers to; values may lie outside 0..1.
struct TDrawingRelativeRect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;

  // Without arguments the four edges stay 0, so width and height are 0 too.
  static TDrawingRelativeRect Create() { return {}; }
  static TDrawingRelativeRect Create(double left, double top, double right, double bottom) {
    // Aggregate initialisation takes the values in declaration order, so the fields must stay in
    // the order Left, Top, Right, Bottom.
    return {left, top, right, bottom};
  }
  // Right counts as an edge position here, not as a distance from the right side: Left 0.25 and
  // Right 0.75 give 0.5. Nothing orders the edges, so a Right below Left gives a negative width.
  double Get_Width() const { return Right - Left; }
  double Get_Height() const { return Bottom - Top; }
  // Tolerant for rounding differences.
  int32_t CompareTo(const TDrawingRelativeRect& other) const;
  // Exact.
  bool Equals(const TDrawingRelativeRect& other) const {
    // Stricter than CompareTo: 0.1 + 0.2 and 0.3 differ as doubles, so two rectangles can rank as
    // equal there and still be unequal here. A NaN edge makes a rectangle unequal even to itself.
    return Left == other.Left && Top == other.Top && Right == other.Right && Bottom == other.Bottom;
  }
  friend bool operator==(const TDrawingRelativeRect& a, const TDrawingRelativeRect& b) { return a.Equals(b); }
  int32_t GetHashCode() const;
};

// One colour at one position along a gradient. A default-constructed stop sits at position 0. The
// fields are private and the colour has no setter, so a stop of another colour is made with
// Create.
struct TDrawingGradientStop {
  // Raises message 5 for a position outside 0..1.
  static TDrawingGradientStop Create(const TDrawingColor& color, double position);
  double Get_Position() const { return FPosition; }
  // Changes this stop in place. A gradient fill exposes its stops only as a const vector, so to
  // move one, copy the stops, change the copy and build a new fill from it.
  void Set_Position(double value);
  const TDrawingColor& Get_Color() const { return FColor; }

  // Position (tolerant), then colour.
  int32_t CompareTo(const TDrawingGradientStop& other) const;
  // Goes through CompareTo and so inherits its tolerance for the position, unlike
  // TDrawingRelativeRect, whose Equals is exact. Tolerant equality is not transitive: a may equal
  // b and b equal c while a and c differ.
  bool Equals(const TDrawingGradientStop& other) const { return CompareTo(other) == 0; }
  friend bool operator==(const TDrawingGradientStop& a, const TDrawingGradientStop& b) { return a.Equals(b); }
  int32_t GetHashCode() const;

private:
  double FPosition = 0;
  TDrawingColor FColor;
};

// The shape of a gradient: linear or path. A plain object owned by its gradient fill.
class TDrawingGradientDef : public TSarvexObject {
public:
  // The overrides return the base pointer type as well, because unique_ptr results cannot be
  // covariant. Each subclass below copies itself as its own class, so no derived field is sliced
  // off.
  virtual std::unique_ptr<TDrawingGradientDef> MemberwiseClone() const = 0;
  // Non-virtual front that dispatches to MemberwiseClone, so a new subclass has only that one to
  // override for copying.
  std::unique_ptr<TDrawingGradientDef> Clone() const { return MemberwiseClone(); }
  // A subclass that keeps this default ranks equal to whatever it is compared with, null included,
  // so both definitions below override it.
  virtual int32_t CompareTo(const TDrawingGradientDef* other) const { return 0; }
};

class TDrawingLinearGradient : public TDrawingGradientDef {
public:
  // Keeps the angle as given, with no range check or wrapping, so 0 and 360 stay different values.
  TDrawingLinearGradient(double angle, bool scaled) : FAngle(angle), FScaled(scaled) {}
  static std::unique_ptr<TDrawingLinearGradient> Create(double angle, bool scaled) {
    return std::make_unique<TDrawingLinearGradient>(angle, scaled);
  }
  double Get_Angle() const { return FAngle; }
  bool Get_Scaled() const { return FScaled; }

  std::unique_ptr<TDrawingGradientDef> MemberwiseClone() const override {
    return std::make_unique<TDrawingLinearGradient>(*this);
  }
  int32_t CompareTo(const TDrawingGradientDef* other) const override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  double FAngle;
  bool FScaled;
};

class TDrawingPathGradient : public TDrawingGradientDef {
public:
  // Nullable keeps a missing rectangle apart from one whose edges are all 0.
  TDrawingPathGradient(Nullable<TDrawingRelativeRect> fillToRect, TPathShadeType path)
      : FFillToRect(fillToRect), FPath(path) {}
  static std::unique_ptr<TDrawingPathGradient> Create(Nullable<TDrawingRelativeRect> fillToRect, TPathShadeType path) {
    return std::make_unique<TDrawingPathGradient>(fillToRect, path);
  }
  const Nullable<TDrawingRelativeRect>& Get_FillToRect() const { return FFillToRect; }
  TPathShadeType Get_Path() const { return FPath; }

  std::unique_ptr<TDrawingGradientDef> MemberwiseClone() const override {
    return std::make_unique<TDrawingPathGradient>(*this);
  }
  int32_t CompareTo(const TDrawingGradientDef* other) const override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  Nullable<TDrawingRelativeRect> FFillToRect;
  TPathShadeType FPath;
};

// Declared ahead because the aliases need the name, and the class itself uses IBlipPtr as the
// result of Clone.
class TBlip;
using IBlip = TBlip;
using IBlipPtr = std::shared_ptr<const IBlip>;

// The picture of a picture fill.
class TBlip : public TRefCountObject {
public:
  // The data, strings and transforms come in by value, so a caller that no longer needs a large
  // picture can move it into the parameter instead of copying it.
  TBlip(TBlipCompression compressionState, std::vector<uint8_t> pictureData, std::u16string imageFileName,
        std::u16string contentType, std::vector<std::u16string> transforms, int32_t bStorePos,
        std::u16string link = {});

  IBlipPtr Clone() const;
  TBlipCompression Get_CompressionState() const { return FCompressionState; }
  // A reference into the blip, valid only while some owner keeps the blip alive. Copy the vector
  // if the bytes must outlive it.
  const std::vector<uint8_t>& Get_PictureData() const { return FPictureData; }
  // XML of the picture effects, kept to be written back.
  const std::vector<std::u16string>& Get_Transforms() const { return FTransforms; }
  const std::u16string& Get_ImageFileName() const { return FImageFileName; }
  const std::u16string& Get_ContentType() const { return FContentType; }
  // Position in the XLS picture store, -1 when the picture is not taken from it. Takes no part
  // in equality, order or hash.
  int32_t Get_BStorePos() const { return FBStorePos; }
  // The target of a linked picture, kept as an external link; empty for a picture held only in
  // the file.
  const std::u16string& Get_Link() const { return FLink; }

  // -1 against null or another class.
  int32_t CompareTo(const TSarvexObject* other) const;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  TBlipCompression FCompressionState;
  std::vector<uint8_t> FPictureData;
  std::u16string FImageFileName;
  std::u16string FContentType;
  std::vector<std::u16string> FTransforms;
  int32_t FBStorePos;
  std::u16string FLink;
};

IBlipPtr TBlip_Create(TBlipCompression compressionState, std::vector<uint8_t> pictureData,
                      std::u16string imageFileName, std::u16string contentType);
IBlipPtr TBlip_Create(TBlipCompression compressionState, std::vector<uint8_t> pictureData,
                      std::u16string imageFileName, std::u16string contentType, std::vector<std::u16string> transforms);
IBlipPtr TBlip_Create(TBlipCompression compressionState, std::vector<uint8_t> pictureData,
                      std::u16string imageFileName, std::u16string contentType, std::vector<std::u16string> transforms,
                      int32_t bStorePos);
// The one overload that accepts a link; the shorter ones give the caller no way to pass it.
IBlipPtr TBlip_Create(TBlipCompression compressionState, std::vector<uint8_t> pictureData,
                      std::u16string imageFileName, std::u16string contentType, std::vector<std::u16string> transforms,
                      int32_t bStorePos, std::u16string link);

// Stretch or tile: how a picture fills its shape. A plain object owned by its picture fill.
class TBlipFillMode : public TSarvexObject {
public:
  // Lets an owner that knows only the base type duplicate the concrete mode, which is the position
  // TBlipFill is in with its FFillMode.
  virtual std::unique_ptr<TBlipFillMode> Copy() const = 0;
  // Returning 0 makes two modes rank as equal whatever they hold, so a mode with fields has to
  // override this, as stretch and tile do.
  virtual int32_t CompareTo(const TBlipFillMode* other) const { return 0; }
};

class TBlipFillStretch : public TBlipFillMode {
public:
  explicit TBlipFillStretch(const TDrawingRelativeRect& fillRect) : FFillRect(fillRect) {}
  static std::unique_ptr<TBlipFillStretch> Create(const TDrawingRelativeRect& fillRect) {
    return std::make_unique<TBlipFillStretch>(fillRect);
  }
  const TDrawingRelativeRect& Get_FillRect() const { return FFillRect; }

  std::unique_ptr<TBlipFillMode> Copy() const override { return std::make_unique<TBlipFillStretch>(*this); }
  int32_t CompareTo(const TBlipFillMode* other) const override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  TDrawingRelativeRect FFillRect;
};

class TBlipFillTile : public TBlipFillMode {
public:
  // tx and ty share a type, as do sx and sy, so swapped arguments still compile. In both pairs x
  // comes before y.
  TBlipFillTile(TDrawingRectAlign align, TFlipMode flip, TDrawingCoordinate tx, TDrawingCoordinate ty, double sx,
                double sy)
      : FAlign(align), FFlip(flip), FTx(tx), FTy(ty), FSx(sx), FSy(sy) {}
  static std::unique_ptr<TBlipFillTile> Create(TDrawingRectAlign align, TFlipMode flip, TDrawingCoordinate tx,
                                               TDrawingCoordinate ty, double sx, double sy) {
    return std::make_unique<TBlipFillTile>(align, flip, tx, ty, sx, sy);
  }
  TDrawingRectAlign Get_Align() const { return FAlign; }
  TFlipMode Get_Flip() const { return FFlip; }
  TDrawingCoordinate Get_Tx() const { return FTx; }
  TDrawingCoordinate Get_Ty() const { return FTy; }
  double Get_Sx() const { return FSx; }
  double Get_Sy() const { return FSy; }

  std::unique_ptr<TBlipFillMode> Copy() const override { return std::make_unique<TBlipFillTile>(*this); }
  int32_t CompareTo(const TBlipFillMode* other) const override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  TDrawingRectAlign FAlign;
  TFlipMode FFlip;
  TDrawingCoordinate FTx;
  TDrawingCoordinate FTy;
  double FSx;
  double FSy;
};

// Has no fields of its own, so the kind passed to the base is all that this class adds. It keeps
// the inherited GetHashCode and ReplacePhClr, having no colour to replace.
class TNoFill : public TFillStyle {
public:
  TNoFill() : TFillStyle(TFillStyleType::NoFill) {}
  IFillStylePtr MemberwiseClone() const override { return std::make_shared<TNoFill>(*this); }
  int32_t CompareTo(const TSarvexObject* other) const override;
  bool Equals(const TSarvexObject* other) const override;
};

// As empty as TNoFill, but a separate class with its own kind, so code that looks at the kind can
// keep the two apart.
class TGroupFill : public TFillStyle {
public:
  TGroupFill() : TFillStyle(TFillStyleType::GroupFill) {}
  IFillStylePtr MemberwiseClone() const override { return std::make_shared<TGroupFill>(*this); }
  int32_t CompareTo(const TSarvexObject* other) const override;
  bool Equals(const TSarvexObject* other) const override;
};

class TSolidFill : public TFillStyle {
public:
  explicit TSolidFill(const TDrawingColor& color) : TFillStyle(TFillStyleType::SolidFill), FColor(color) {}
  const TDrawingColor& Get_Color() const { return FColor; }

  IFillStylePtr MemberwiseClone() const override { return std::make_shared<TSolidFill>(*this); }
  int32_t CompareTo(const TSarvexObject* other) const override;
  // PhClr is the DrawingML placeholder colour, which theme styles use where the colour of the
  // styled shape is to go. The method is const and hands its result back as a pointer, so other
  // holders of this fill do not see their colour change.
  IFillStylePtr ReplacePhClr(const TDrawingColor& color) const override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  TDrawingColor FColor;
};

class TGradientFill : public TFillStyle {
public:
  // The definition arrives as a unique_ptr, so the caller gives it up and two fills cannot share
  // one.
  TGradientFill(Nullable<TDrawingRelativeRect> tileRect, bool rotateWithShape, TFlipMode flip,
                std::vector<TDrawingGradientStop> gradientStops, std::unique_ptr<TDrawingGradientDef> gradientDef);
  // Needed because the unique_ptr member deletes the implicit copy constructor, while
  // MemberwiseClone copy-constructs. A field added to the class must be handled in this
  // constructor too, since nothing copies it automatically.
  TGradientFill(const TGradientFill& other);

  const Nullable<TDrawingRelativeRect>& Get_TileRect() const { return FTileRect; }
  bool Get_RotateWithShape() const { return FRotateWithShape; }
  TFlipMode Get_Flip() const { return FFlip; }
  const std::vector<TDrawingGradientStop>& Get_GradientStops() const { return FGradientStops; }
  // Owned by the fill; null when there is none.
  const TDrawingGradientDef* Get_GradientDef() const { return FGradientDef.get(); }

  IFillStylePtr MemberwiseClone() const override { return std::make_shared<TGradientFill>(*this); }
  int32_t CompareTo(const TSarvexObject* other) const override;
  // Overridden because the colours sit inside the stops, out of reach of code that knows only the
  // base class.
  IFillStylePtr ReplacePhClr(const TDrawingColor& color) const override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  Nullable<TDrawingRelativeRect> FTileRect;
  bool FRotateWithShape;
  TFlipMode FFlip;
  std::vector<TDrawingGradientStop> FGradientStops;
  // Sole owner of the definition: the raw pointer from Get_GradientDef dangles once the fill is
  // destroyed.
  std::unique_ptr<TDrawingGradientDef> FGradientDef;
};

class TBlipFill : public TFillStyle {
public:
  TBlipFill(int32_t dpi, bool rotateWithShape, IBlipPtr blip, Nullable<TDrawingRelativeRect> sourceRect,
            std::unique_ptr<TBlipFillMode> fillMode);
  // Declared for the same reason as in TGradientFill. A unique_ptr cannot be copied, so
  // duplicating the mode takes TBlipFillMode::Copy, whereas the blip pointer can simply be shared.
  TBlipFill(const TBlipFill& other);

  int32_t Get_Dpi() const { return FDpi; }
  bool Get_RotateWithShape() const { return FRotateWithShape; }
  const IBlipPtr& Get_Blip() const { return FBlip; }
  const Nullable<TDrawingRelativeRect>& Get_SourceRect() const { return FSourceRect; }
  // Owned by the fill; null when there is none.
  const TBlipFillMode* Get_FillMode() const { return FFillMode.get(); }
  // Hands the mode over to the caller; the fill then has none. Only the fill's creator, which
  // holds it unshared, may call this.
  std::unique_ptr<TBlipFillMode> ReleaseFillMode() { return std::move(FFillMode); }

  IFillStylePtr MemberwiseClone() const override { return std::make_shared<TBlipFill>(*this); }
  int32_t CompareTo(const TSarvexObject* other) const override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  int32_t FDpi;
  bool FRotateWithShape;
  // Points to const, so fills that hold the same blip cannot alter it through this field.
  IBlipPtr FBlip;
  Nullable<TDrawingRelativeRect> FSourceRect;
  // ReleaseFillMode moves from this pointer, which leaves it null: Get_FillMode then returns null,
  // and a second release yields null as well.
  std::unique_ptr<TBlipFillMode> FFillMode;
};

class TPatternFill : public TFillStyle {
public:
  // Two colours of one type stand side by side, foreground first and background second. A swap
  // compiles and exchanges their roles in the pattern.
  TPatternFill(const TDrawingColor& fgColor, const TDrawingColor& bgColor, TDrawingPattern pattern)
      : TFillStyle(TFillStyleType::PatternFill), FFgColor(fgColor), FBgColor(bgColor), FPattern(pattern) {}
  const TDrawingColor& Get_FgColor() const { return FFgColor; }
  const TDrawingColor& Get_BgColor() const { return FBgColor; }
  TDrawingPattern Get_Pattern() const { return FPattern; }

  IFillStylePtr MemberwiseClone() const override { return std::make_shared<TPatternFill>(*this); }
  int32_t CompareTo(const TSarvexObject* other) const override;
  IFillStylePtr ReplacePhClr(const TDrawingColor& color) const override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  TDrawingColor FFgColor;
  TDrawingColor FBgColor;
  TDrawingPattern FPattern;
};

// The fills' own interfaces are their classes.
using INoFill = TNoFill;
using ISolidFill = TSolidFill;
using IGradientFill = TGradientFill;
using IBlipFill = TBlipFill;
using IPatternFill = TPatternFill;
using IGroupFill = TGroupFill;

// A pointer to const keeps callers from the non-const members of a fill they may share.
// TBlipFill_Create differs because ReleaseFillMode needs a non-const fill.
std::shared_ptr<const TNoFill> TNoFill_Create();
std::shared_ptr<const TGroupFill> TGroupFill_Create();
std::shared_ptr<const TSolidFill> TSolidFill_Create(const TDrawingColor& color);
// Takes ownership of the definition (null allowed).
std::shared_ptr<const TGradientFill> TGradientFill_Create(Nullable<TDrawingRelativeRect> tileRect, bool rotateWithShape,
                                                          TFlipMode flip, std::vector<TDrawingGradientStop> stops,
                                                          std::unique_ptr<TDrawingGradientDef> gradientDef);
// Keeps a copy of the blip and takes ownership of the mode. The result is not yet shared, so
// its creator may still release the mode.
std::shared_ptr<TBlipFill> TBlipFill_Create(int32_t dpi, bool rotateWithShape, const IBlipPtr& blip,
                                            Nullable<TDrawingRelativeRect> sourceRect,
                                            std::unique_ptr<TBlipFillMode> fillMode);
std::shared_ptr<const TPatternFill> TPatternFill_Create(const TDrawingColor& fgColor, const TDrawingColor& bgColor,
                                                        TDrawingPattern pattern);

} // namespace sarvex
