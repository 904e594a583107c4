#pragma once
// A DrawingML shape geometry in memory: adjust values, guides with their formulas, adjust
// handles, connection sites, the text rectangle and the paths. A preset shape is a geometry named
// after its preset; a custom one holds what its file gave.
//
// Guides are immutable once built, so one geometry (and the shared preset guides) may be
// evaluated on several threads at once: every evaluation pass keeps its values in its own
// TEvalId, never in the guides.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/styles/Fills.h"

namespace sarvex {

class TShapeGuide;
class TShapeGeom;
class TShapeFormula;
using IShapeGuide = TShapeGuide;
using IShapeGuidePtr = std::shared_ptr<TShapeGuide>;
using IShapeGeom = TShapeGeom;
using IShapeGeomPtr = std::shared_ptr<TShapeGeom>;

// Deeper nesting of guide formulas evaluates to 0.
inline constexpr int32_t MaxShapeGuideNesting = 1024;

// One evaluation pass of a geometry on one shape rectangle (in EMU): the values of the guides
// computed so far, and the guides being computed right now. A guide met again while it is being
// computed is 0 at once, so a cycle costs nothing.
class TEvalId {
public:
  explicit TEvalId(const TDrawingRelativeRect& rect) : FRect(rect) {}
  const TDrawingRelativeRect& Rect() const { return FRect; }

  bool TryGetValue(const TShapeGuide* guide, double& value) const;
  void SetValue(const TShapeGuide* guide, double value) { FValues[guide] = value; }
  // False when the guide is already being computed.
  bool Enter(const TShapeGuide* guide) { return FActive.insert(guide).second; }
  void Leave(const TShapeGuide* guide) { FActive.erase(guide); }

private:
  TDrawingRelativeRect FRect;
  std::unordered_map<const TShapeGuide*, double> FValues;
  std::unordered_set<const TShapeGuide*> FActive;
};

// A guide: a name (empty for a literal written as a formula argument) and its formula.
class TShapeGuide : public TRefCountObject {
public:
  TShapeGuide(std::u16string name, std::unique_ptr<TShapeFormula> fmla);
  ~TShapeGuide() override;

  const std::u16string& Name() const { return FName; }
  const TShapeFormula* Fmla() const { return FFmla.get(); }

  // The value in this pass, computed once; 0 at the nesting limit, for a guide met again while it
  // is computed, and for arithmetic without a finite result.
  double Value(int32_t level, TEvalId& evalId) const;
  // Imposes a value for one pass (an adjust value the shape gives, for instance).
  void SetCachedValue(TEvalId& evalId, double value) const { evalId.SetValue(this, value); }
  // Coordinates and lengths in points; a path extent of 0 means the shape's own.
  double XInPoints(TEvalId& evalId, double pathWidth) const;
  double YInPoints(TEvalId& evalId, double pathHeight) const;
  double AbsValueInPoints(TEvalId& evalId, double pathExtent, double shapeExtent) const;
  // The name, or for an anonymous guide its value as text ("100000").
  std::u16string NameOrValue() const;
  // A named guide the target holds is shared; anything else is copied for the target.
  IShapeGuidePtr Clone(TShapeGeom& target) const;
  std::u16string ToString() const;

  bool Equals(const TSarvexObject* other) const override;
  static bool EqualsIntf(const IShapeGuide* a, const IShapeGuide* b);

private:
  std::u16string FName;
  std::unique_ptr<TShapeFormula> FFmla;
};

// Guides in order, with the last guide of each name found by name.
class TShapeGuideList : public TSarvexObject {
public:
  void Add(IShapeGuidePtr guide);
  IShapeGuidePtr Find(std::u16string_view name) const;
  int32_t Get_Count() const { return static_cast<int32_t>(FItems.size()); }
  const IShapeGuidePtr& Get_Item(int32_t index) const;
  bool Equals(const TSarvexObject* other) const override;

private:
  std::vector<IShapeGuidePtr> FItems;
  std::unordered_map<std::u16string, IShapeGuidePtr> FByName;
};

struct TShapePoint {
  IShapeGuidePtr X;
  IShapeGuidePtr Y;
  static TShapePoint Create(IShapeGuidePtr x, IShapeGuidePtr y) { return {std::move(x), std::move(y)}; }
  TShapePoint Clone(TShapeGeom& target) const;
  int32_t GetHashCode() const;
  friend bool operator==(const TShapePoint& a, const TShapePoint& b) {
    return TShapeGuide::EqualsIntf(a.X.get(), b.X.get()) && TShapeGuide::EqualsIntf(a.Y.get(), b.Y.get());
  }
};
int32_t GetShapePointHash(const std::vector<TShapePoint>& points);

enum class TShapeActionKind : int32_t { Close = 0, MoveTo = 1, LineTo = 2, ArcTo = 3, CubicBezierTo = 4, QuadBezierTo = 5 };

// One drawing command of a path.
class TShapeAction : public TSarvexObject {
public:
  explicit TShapeAction(TShapeActionKind kind) : Kind(kind) {}
  virtual std::unique_ptr<TShapeAction> Clone(TShapeGeom& target) const = 0;
  const TShapeActionKind Kind;
};

class TShapeActionClose : public TShapeAction {
public:
  TShapeActionClose() : TShapeAction(TShapeActionKind::Close) {}
  std::unique_ptr<TShapeAction> Clone(TShapeGeom& target) const override;
  bool Equals(const TSarvexObject* other) const override;
};

// A move or a line to one point.
class TShapeActionPointTo : public TShapeAction {
public:
  TShapeActionPointTo(TShapeActionKind kind, TShapePoint pt) : TShapeAction(kind), Pt(std::move(pt)) {}
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override { return Pt.GetHashCode(); }
  TShapePoint Pt;
};
class TShapeActionMoveTo : public TShapeActionPointTo {
public:
  explicit TShapeActionMoveTo(TShapePoint pt) : TShapeActionPointTo(TShapeActionKind::MoveTo, std::move(pt)) {}
  std::unique_ptr<TShapeAction> Clone(TShapeGeom& target) const override;
};
class TShapeActionLineTo : public TShapeActionPointTo {
public:
  explicit TShapeActionLineTo(TShapePoint pt) : TShapeActionPointTo(TShapeActionKind::LineTo, std::move(pt)) {}
  std::unique_ptr<TShapeAction> Clone(TShapeGeom& target) const override;
};

class TShapeActionArcTo : public TShapeAction {
public:
  TShapeActionArcTo() : TShapeAction(TShapeActionKind::ArcTo) {}
  std::unique_ptr<TShapeAction> Clone(TShapeGeom& target) const override;
  bool Equals(const TSarvexObject* other) const override;
  IShapeGuidePtr HR, WR, StAng, SwAng;
};

class TShapeActionBezierTo : public TShapeAction {
public:
  TShapeActionBezierTo(TShapeActionKind kind, std::vector<TShapePoint> pts) : TShapeAction(kind), Pts(std::move(pts)) {}
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override { return GetShapePointHash(Pts); }
  std::vector<TShapePoint> Pts;
};
class TShapeActionCubicBezierTo : public TShapeActionBezierTo {
public:
  explicit TShapeActionCubicBezierTo(std::vector<TShapePoint> pts)
      : TShapeActionBezierTo(TShapeActionKind::CubicBezierTo, std::move(pts)) {}
  std::unique_ptr<TShapeAction> Clone(TShapeGeom& target) const override;
};
class TShapeActionQuadBezierTo : public TShapeActionBezierTo {
public:
  explicit TShapeActionQuadBezierTo(std::vector<TShapePoint> pts)
      : TShapeActionBezierTo(TShapeActionKind::QuadBezierTo, std::move(pts)) {}
  std::unique_ptr<TShapeAction> Clone(TShapeGeom& target) const override;
};

enum class TPathFillMode : int32_t { Norm = 0, None = 1, Lighten = 2, LightenLess = 3, Darken = 4, DarkenLess = 5 };

class TShapePath : public TSarvexObject {
public:
  bool ExtrusionOk = false;
  TPathFillMode Fill = TPathFillMode::Norm;
  bool Stroke = false;
  // The path's coordinate space; 0 means the shape's own extent.
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<std::unique_ptr<TShapeAction>> Actions;

  std::unique_ptr<TShapePath> Clone(TShapeGeom& target) const;
  bool Equals(const TSarvexObject* other) const override;
};

class TShapeTextRect : public TSarvexObject {
public:
  IShapeGuidePtr L, T, R, B;
  std::unique_ptr<TShapeTextRect> Clone(TShapeGeom& target) const;
  bool Equals(const TSarvexObject* other) const override;
};

class TShapeAdjustHandle : public TSarvexObject {
public:
  TShapePoint Pos;
  virtual std::unique_ptr<TShapeAdjustHandle> Clone(TShapeGeom& target) const = 0;
};
class TShapeAdjustHandleXY : public TShapeAdjustHandle {
public:
  IShapeGuidePtr GdRefX, GdRefY, MinX, MaxX, MinY, MaxY;
  std::unique_ptr<TShapeAdjustHandle> Clone(TShapeGeom& target) const override;
  bool Equals(const TSarvexObject* other) const override;
};
class TShapeAdjustHandlePolar : public TShapeAdjustHandle {
public:
  IShapeGuidePtr GdRefR, GdRefAng, MinR, MaxR, MinAng, MaxAng;
  std::unique_ptr<TShapeAdjustHandle> Clone(TShapeGeom& target) const override;
  bool Equals(const TSarvexObject* other) const override;
};

class TShapeConnection : public TSarvexObject {
public:
  TShapePoint Pos;
  IShapeGuidePtr Ang;
  std::unique_ptr<TShapeConnection> Clone(TShapeGeom& target) const;
  bool Equals(const TSarvexObject* other) const override;
};

// Owning lists that compare item by item.
template <class T>
class TShapeOwnedList : public TSarvexObject {
public:
  void Add(std::unique_ptr<T> item) { FItems.push_back(std::move(item)); }
  int32_t Get_Count() const { return static_cast<int32_t>(FItems.size()); }
  T& Get_Item(int32_t index) const { return *FItems.at(static_cast<size_t>(index)); }
  bool Equals(const TSarvexObject* other) const override {
    const auto* list = dynamic_cast<const TShapeOwnedList*>(other);
    if (!list || list->FItems.size() != FItems.size()) return false;
    for (size_t i = 0; i < FItems.size(); ++i)
      if (!EqualsObj(FItems[i].get(), list->FItems[i].get())) return false;
    return true;
  }

private:
  std::vector<std::unique_ptr<T>> FItems;
};
using TShapePathList = TShapeOwnedList<TShapePath>;
using TShapeAdjustHandleList = TShapeOwnedList<TShapeAdjustHandle>;
using TShapeConnectionList = TShapeOwnedList<TShapeConnection>;

class TShapeGeom : public TRefCountObject {
public:
  explicit TShapeGeom(std::u16string name) : FName(std::move(name)) {}

  // A guide by name: the guides, then the adjust values, then (when allowed) the preset guides.
  bool FindGuide(std::u16string_view name, bool allowPresets, IShapeGuidePtr& guide) const;
  // The first guide of that name in one list; an empty name finds nothing.
  static bool FindGuide(const TShapeGuideList& list, std::u16string_view name, IShapeGuidePtr& guide);

  IShapeGeomPtr Clone() const { return Clone(FAvList); }
  // A copy whose adjust values are taken from substitutions where it names them.
  IShapeGeomPtr Clone(const TShapeGuideList& substitutions) const;

  const std::u16string& Get_Name() const { return FName; }
  TShapeGuideList& AvList() { return FAvList; }
  const TShapeGuideList& AvList() const { return FAvList; }
  TShapeGuideList& GdList() { return FGdList; }
  const TShapeGuideList& GdList() const { return FGdList; }
  TShapeAdjustHandleList& AhList() { return FAhList; }
  const TShapeAdjustHandleList& AhList() const { return FAhList; }
  TShapeConnectionList& ConnList() { return FConnList; }
  const TShapeConnectionList& ConnList() const { return FConnList; }
  const TShapeTextRect* TextRect() const { return FTextRect.get(); }
  TShapePathList& PathList() { return FPathList; }
  const TShapePathList& PathList() const { return FPathList; }
  void SetTextRect(std::unique_ptr<TShapeTextRect> rect) { FTextRect = std::move(rect); }

  // Equal lists and text rectangle; the name does not count.
  bool Equals(const TSarvexObject* other) const override;

private:
  std::u16string FName;
  TShapeGuideList FAvList;
  TShapeGuideList FGdList;
  TShapeAdjustHandleList FAhList;
  TShapeConnectionList FConnList;
  std::unique_ptr<TShapeTextRect> FTextRect;
  TShapePathList FPathList;
};

IShapeGeomPtr TShapeGeom_Create(std::u16string name);

// ---- Formulas

class TShapeFormula : public TSarvexObject {
public:
  // 0 past the nesting limit; otherwise the arithmetic one level deeper. A result that is not a
  // finite number (a zero divisor, a negative root, an overflow) is 0, with a trace entry.
  double GetValue(int32_t level, TEvalId& evalId) const;
  // The text of a "gd" element's "fmla": the operator, a blank and the arguments.
  std::u16string XlsxString() const { return XlsxName() + u" " + XlsxArgs(); }

  virtual double InternalVal(int32_t level, TEvalId& evalId) const = 0;
  virtual std::u16string XlsxName() const = 0;
  virtual std::u16string XlsxArgs() const = 0;
  virtual std::unique_ptr<TShapeFormula> Clone(TShapeGeom& target) const = 0;
  virtual std::u16string ToString() const;

  // 60000ths of a degree to radians and back.
  static double AngleRad(double angle60000);
  static double Angle60000(double radians);

protected:
  // What a trace entry calls the formula.
  virtual std::u16string TraceText() const { return XlsxString(); }
};

class T1ArgShapeFormula : public TShapeFormula {
public:
  IShapeGuidePtr X;
  std::u16string XlsxArgs() const override;
  std::u16string ToString() const override;
  bool Equals(const TSarvexObject* other) const override;

protected:
  virtual int32_t ArgCount() const { return 1; }
  const IShapeGuidePtr& Arg(int32_t i) const;
  void CloneArgs(const T1ArgShapeFormula& source, TShapeGeom& target);
  double ArgValue(int32_t i, int32_t level, TEvalId& evalId) const;
};
class T2ArgShapeFormula : public T1ArgShapeFormula {
public:
  IShapeGuidePtr Y;

protected:
  int32_t ArgCount() const override { return 2; }
};
class T3ArgShapeFormula : public T2ArgShapeFormula {
public:
  IShapeGuidePtr Z;

protected:
  int32_t ArgCount() const override { return 3; }
};

// The concrete operators: name, arithmetic and copying.
template <class TDerived, class TBase>
class TShapeOperator : public TBase {
public:
  std::unique_ptr<TShapeFormula> Clone(TShapeGeom& target) const override {
    auto result = std::make_unique<TDerived>();
    result->CloneArgs(*this, target);
    return result;
  }
};

#define SARVEX_SHAPE_OPERATOR(Name, Base, Text)                                                                     \
  class Name : public TShapeOperator<Name, Base> {                                                                 \
  public:                                                                                                          \
    double InternalVal(int32_t level, TEvalId& evalId) const override;                                             \
    std::u16string XlsxName() const override { return Text; }                                                      \
  };
SARVEX_SHAPE_OPERATOR(TShapeMulDiv, T3ArgShapeFormula, u"*/")
SARVEX_SHAPE_OPERATOR(TShapeAddSub, T3ArgShapeFormula, u"+-")
SARVEX_SHAPE_OPERATOR(TShapeAddDiv, T3ArgShapeFormula, u"+/")
SARVEX_SHAPE_OPERATOR(TShapeIfElse, T3ArgShapeFormula, u"?:")
SARVEX_SHAPE_OPERATOR(TShapeAbs, T1ArgShapeFormula, u"abs")
SARVEX_SHAPE_OPERATOR(TShapeArcTan, T2ArgShapeFormula, u"at2")
SARVEX_SHAPE_OPERATOR(TShapeCosArcTan, T3ArgShapeFormula, u"cat2")
SARVEX_SHAPE_OPERATOR(TShapeCos, T2ArgShapeFormula, u"cos")
SARVEX_SHAPE_OPERATOR(TShapeMax, T2ArgShapeFormula, u"max")
SARVEX_SHAPE_OPERATOR(TShapeMin, T2ArgShapeFormula, u"min")
SARVEX_SHAPE_OPERATOR(TShapeMod, T3ArgShapeFormula, u"mod")
SARVEX_SHAPE_OPERATOR(TShapePin, T3ArgShapeFormula, u"pin")
SARVEX_SHAPE_OPERATOR(TShapeSinArcTan, T3ArgShapeFormula, u"sat2")
SARVEX_SHAPE_OPERATOR(TShapeSin, T2ArgShapeFormula, u"sin")
SARVEX_SHAPE_OPERATOR(TShapeSqrt, T1ArgShapeFormula, u"sqrt")
SARVEX_SHAPE_OPERATOR(TShapeTan, T2ArgShapeFormula, u"tan")
#undef SARVEX_SHAPE_OPERATOR

// A constant.
class TShapeVal : public TShapeFormula {
public:
  explicit TShapeVal(double val) : Val(val) {}
  double InternalVal(int32_t, TEvalId&) const override { return Val; }
  std::u16string XlsxName() const override { return u"val"; }
  std::u16string XlsxArgs() const override;
  std::unique_ptr<TShapeFormula> Clone(TShapeGeom&) const override { return std::make_unique<TShapeVal>(Val); }
  std::u16string ToString() const override { return XlsxArgs(); }
  bool Equals(const TSarvexObject* other) const override;
  double Val;
};

// A formula whose operator is not known: kept as read, worth 0, written back as it came.
class TShapeUndefFormula : public TShapeFormula {
public:
  explicit TShapeUndefFormula(std::u16string fmlaText) : FmlaText(std::move(fmlaText)) {}
  double InternalVal(int32_t, TEvalId&) const override { return 0; }
  std::u16string XlsxName() const override { return u""; }
  std::u16string XlsxArgs() const override { return FmlaText; }
  std::unique_ptr<TShapeFormula> Clone(TShapeGeom&) const override {
    return std::make_unique<TShapeUndefFormula>(FmlaText);
  }
  bool Equals(const TSarvexObject* other) const override;
  std::u16string FmlaText;
};

enum class TShapePresetGuideType : int32_t {
  Pr_cd, Pr_b, Pr_h, Pr_hc, Pr_hd, Pr_l, Pr_ls, Pr_r, Pr_ss, Pr_ssd, Pr_t, Pr_vc, Pr_w, Pr_wd
};
std::u16string TShapePresetGuideTypeRTTI(TShapePresetGuideType type);

// A built-in guide of the shape rectangle ("w", "ss", "cd" ...) times Mult divided by Div.
class TShapePresetFormula : public TShapeFormula {
public:
  TShapePresetFormula(TShapePresetGuideType presetType, double mult, double div)
      : Mult(mult), Div(div), PresetType(presetType) {}
  double InternalVal(int32_t level, TEvalId& evalId) const override;
  // Preset guides are referred to by name; a guide that copies one ("val hd4") is written as
  // "val" and that name.
  std::u16string XlsxName() const override;
  std::u16string XlsxArgs() const override;
  // "3cd4": the multiplier, the base and the divisor, each 1 left out.
  std::u16string PresetName() const;
  std::unique_ptr<TShapeFormula> Clone(TShapeGeom&) const override {
    return std::make_unique<TShapePresetFormula>(PresetType, Mult, Div);
  }
  bool Equals(const TSarvexObject* other) const override;
  double Mult;
  double Div;
  TShapePresetGuideType PresetType;

protected:
  std::u16string TraceText() const override;
};

// The built-in guides of every geometry. The table is built once and never changes.
struct TShapePresetGuides {
  // "3cd4" is three quarters of "cd"; any multiplier and divisor around the fourteen bases work.
  static bool FindGuide(std::u16string_view name, IShapeGuidePtr& guide);
  // Splits "3cd4" into 3, "cd", 4; a name that is only a number gives an empty base.
  static void CalcPresetMult(std::u16string_view name, std::u16string& baseName, int32_t& mult, int32_t& div);
  static std::u16string GetPresetName(TShapePresetGuideType type);
};

} // namespace sarvex
