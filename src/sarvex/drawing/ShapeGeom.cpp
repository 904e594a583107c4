/*
 * Evaluates, copies and compares shape geometry built from guides. A guide gets its value from a
 * formula whose arguments are guides again, so a request runs down to constants or to the base
 * guides, which read the shape's rectangle from TEvalId. That object also carries the values
 * already found and the guides still in progress, so one instance goes through a whole evaluation.
 * Cloning fills the new geometry in a fixed order, definitions before their users, because
 * references are found again by name in the clone.
 */
#include "sarvex/drawing/ShapeGeom.h"

#include <array>
#include <cmath>
#include <numbers>
#include <typeinfo>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

namespace {

// Asks for the exact class, where dynamic_cast would also accept a derived one. A true result also
// means that b is not null, which the static_casts after it rely on.
bool SameClass(const TSarvexObject& a, const TSarvexObject* b) { return b && typeid(a) == typeid(*b); }

IShapeGuidePtr CloneGuide(const IShapeGuidePtr& guide, TShapeGeom& target) {
  return guide ? guide->Clone(target) : nullptr;
}

void TraceNotFinite(std::u16string_view formula) {
  // Checked first so that the message is not built when nobody listens.
  if (!TSarvexTrace::Get_HasListeners()) return;
  TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
      SarvexError::RecoveryInvalidShapeGuide,
      u"The shape guide formula \"" + std::u16string(formula) + u"\" has no finite value; 0 is used."));
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The position of a name is the numeric value of its TShapePresetGuideType, so the order has to
// follow the enum. GetPresetName cuts off the three characters of the prefix.
constexpr std::array<std::u16string_view, 14> PresetTypeNames{u"Pr_cd", u"Pr_b",   u"Pr_h",  u"Pr_hc", u"Pr_hd",
                                                                u"Pr_l",  u"Pr_ls",  u"Pr_r",  u"Pr_ss", u"Pr_ssd",
                                                                u"Pr_t",  u"Pr_vc",  u"Pr_w",  u"Pr_wd"};

// The fourteen base guides, shared by every geometry and never changed.
const std::unordered_map<std::u16string, IShapeGuidePtr>& PresetGuides() {
  // Built on first use, and C++ runs the initialisation of a local static once even with several
  // threads. The guides can be shared because computed values are kept in TEvalId, not in the
  // guide.
  static const std::unordered_map<std::u16string, IShapeGuidePtr> presets = [] {
    std::unordered_map<std::u16string, IShapeGuidePtr> result;
    for (size_t i = 0; i < PresetTypeNames.size(); ++i) {
      const auto type = static_cast<TShapePresetGuideType>(i);
      const std::u16string name = TShapePresetGuides::GetPresetName(type);
      result.emplace(name, std::make_shared<TShapeGuide>(name, std::make_unique<TShapePresetFormula>(type, 1, 1)));
    }
    return result;
  }();
  return presets;
}

} // namespace

// ---- Evaluation

bool TEvalId::TryGetValue(const TShapeGuide* guide, double& value) const {
  // The key is the guide's address, not its name, so two definitions with one name keep separate
  // values. On a miss, value is left untouched.
  const auto found = FValues.find(guide);
  if (found == FValues.end()) return false;
  value = found->second;
  return true;
}

TShapeGuide::TShapeGuide(std::u16string name, std::unique_ptr<TShapeFormula> fmla)
    : FName(std::move(name)), FFmla(std::move(fmla)) {}
TShapeGuide::~TShapeGuide() = default;

// Computes a guide once per TEvalId and then answers from the stored value, so a new rectangle
// needs a new TEvalId. For a guide a defined as a + 5 - 0, the inner request for a gives 0, and
// the outer one stores 5.
double TShapeGuide::Value(int32_t level, TEvalId& evalId) const {
  double value;
  if (evalId.TryGetValue(this, value)) return value;
  // A guide that reaches itself: no value to wait for.
  if (!evalId.Enter(this)) return 0;
  try {
    value = FFmla ? FFmla->GetValue(level, evalId) : 0;
  } catch (...) {
    // Without this the guide would stay marked as in progress after an exception, and later
    // requests through the same TEvalId would get 0.
    evalId.Leave(this);
    throw;
  }
  evalId.Leave(this);
  evalId.SetValue(this, value);
  return value;
}

// Converts a horizontal position to points, at 12700 EMU each. A non-zero pathWidth means that the
// guide counts in the path's own units. With Left 127000, Right 1397000, pathWidth 100 and value
// 50, the offset is 1270000 * 50 / 100 = 635000, and the result (127000 + 635000) / 12700 = 60.
double TShapeGuide::XInPoints(TEvalId& evalId, double pathWidth) const {
  const TDrawingRelativeRect& r = evalId.Rect();
  double v = Value(0, evalId);
  if (pathWidth != 0) v = (r.Right - r.Left) * v / pathWidth;
  return (r.Left + v) / 12700;
}

// Does the same on the vertical axis, measured from Top.
double TShapeGuide::YInPoints(TEvalId& evalId, double pathHeight) const {
  const TDrawingRelativeRect& r = evalId.Rect();
  double v = Value(0, evalId);
  if (pathHeight != 0) v = (r.Bottom - r.Top) * v / pathHeight;
  return (r.Top + v) / 12700;
}

// For lengths, not positions: the value is scaled but no Left or Top is added. A value of 20 on a
// path extent of 200 and a shape extent of 1270000 gives 127000, which is 10 points.
double TShapeGuide::AbsValueInPoints(TEvalId& evalId, double pathExtent, double shapeExtent) const {
  double v = Value(0, evalId);
  if (pathExtent != 0) v = shapeExtent * v / pathExtent;
  return v / 12700;
}

// Gives the text for a formula argument. A nameless guide is evaluated on the rectangle from
// Create(), not on the shape's, so the text suits formulas that do not depend on the shape's size.
std::u16string TShapeGuide::NameOrValue() const {
  if (!FName.empty()) return FName;
  if (!FFmla) return u"0";
  TEvalId evalId(TDrawingRelativeRect::Create());
  return Convert::ToString(0, FFmla->GetValue(0, evalId));
}

// A named guide already defined in target is reused, so all references to it in the clone lead to
// one object. This is why definitions have to be cloned before whatever refers to them. Base
// guides are left out of the lookup and get copied like nameless ones.
IShapeGuidePtr TShapeGuide::Clone(TShapeGeom& target) const {
  IShapeGuidePtr found;
  if (!FName.empty() && target.FindGuide(FName, false, found)) return found;
  return std::make_shared<TShapeGuide>(FName, FFmla ? FFmla->Clone(target) : nullptr);
}

std::u16string TShapeGuide::ToString() const {
  if (!FName.empty()) return FName;
  return FFmla ? FFmla->ToString() : u"";
}

bool TShapeGuide::Equals(const TSarvexObject* other) const {
  const auto* guide = dynamic_cast<const TShapeGuide*>(other);
  // Compares the definitions, not the values they evaluate to.
  return guide && guide->FName == FName && EqualsObj(FFmla.get(), guide->FFmla.get());
}

bool TShapeGuide::EqualsIntf(const IShapeGuide* a, const IShapeGuide* b) {
  // Null equals only null.
  if (!a || !b) return a == b;
  return a == b || a->Equals(b);
}

// ---- Guide lists

void TShapeGuideList::Add(IShapeGuidePtr guide) {
  // The last definition of a name wins in the lookup, while FItems keeps each one in order. After
  // adding x twice, Find gives the second, but both stay reachable by index. Null and nameless
  // guides are reachable by index only.
  if (guide && !guide->Name().empty()) FByName[guide->Name()] = guide;
  FItems.push_back(std::move(guide));
}

IShapeGuidePtr TShapeGuideList::Find(std::u16string_view name) const {
  const auto found = FByName.find(std::u16string(name));
  return found == FByName.end() ? nullptr : found->second;
}

const IShapeGuidePtr& TShapeGuideList::Get_Item(int32_t index) const {
  // The negative test comes first, since a cast of -1 to size_t gives a huge number.
  if (index < 0 || static_cast<size_t>(index) >= FItems.size()) TVevMessages::ThrowException(VevErr::InvalidIndex, {index});
  return FItems[static_cast<size_t>(index)];
}

bool TShapeGuideList::Equals(const TSarvexObject* other) const {
  const auto* list = dynamic_cast<const TShapeGuideList*>(other);
  // The sizes have to match before the loop, which uses one index for both lists. Order counts:
  // the same guides in another order are not equal.
  if (!list || list->FItems.size() != FItems.size()) return false;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (!TShapeGuide::EqualsIntf(FItems[i].get(), list->FItems[i].get())) return false;
  return true;
}

// ---- Points, commands, handles, connections, text rectangle, paths

TShapePoint TShapePoint::Clone(TShapeGeom& target) const { return {CloneGuide(X, target), CloneGuide(Y, target)}; }

int32_t TShapePoint::GetHashCode() const {
  return HashCoder::GetHash({static_cast<int32_t>(std::hash<const void*>()(X.get())),
                             static_cast<int32_t>(std::hash<const void*>()(Y.get()))});
}

int32_t GetShapePointHash(const std::vector<TShapePoint>& points) {
  // The point hashes are chained from 7, which is also the result for an empty list.
  int32_t h = 7;
  for (const TShapePoint& p : points) h = HashCoder::GetHashIncremental(h, p.GetHashCode());
  return h;
}

std::unique_ptr<TShapeAction> TShapeActionClose::Clone(TShapeGeom&) const { return std::make_unique<TShapeActionClose>(); }
// A close command holds no data, so the class alone decides.
bool TShapeActionClose::Equals(const TSarvexObject* other) const { return SameClass(*this, other); }

bool TShapeActionPointTo::Equals(const TSarvexObject* other) const {
  // The class test keeps a move and a line to the same point apart.
  return SameClass(*this, other) && static_cast<const TShapeActionPointTo*>(other)->Pt == Pt;
}
std::unique_ptr<TShapeAction> TShapeActionMoveTo::Clone(TShapeGeom& target) const {
  return std::make_unique<TShapeActionMoveTo>(Pt.Clone(target));
}
std::unique_ptr<TShapeAction> TShapeActionLineTo::Clone(TShapeGeom& target) const {
  return std::make_unique<TShapeActionLineTo>(Pt.Clone(target));
}

std::unique_ptr<TShapeAction> TShapeActionArcTo::Clone(TShapeGeom& target) const {
  auto result = std::make_unique<TShapeActionArcTo>();
  result->HR = CloneGuide(HR, target);
  result->WR = CloneGuide(WR, target);
  result->StAng = CloneGuide(StAng, target);
  result->SwAng = CloneGuide(SwAng, target);
  return result;
}
bool TShapeActionArcTo::Equals(const TSarvexObject* other) const {
  if (!SameClass(*this, other)) return false;
  const auto& o = static_cast<const TShapeActionArcTo&>(*other);
  return TShapeGuide::EqualsIntf(HR.get(), o.HR.get()) && TShapeGuide::EqualsIntf(WR.get(), o.WR.get()) &&
         TShapeGuide::EqualsIntf(StAng.get(), o.StAng.get()) && TShapeGuide::EqualsIntf(SwAng.get(), o.SwAng.get());
}

bool TShapeActionBezierTo::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TShapeActionBezierTo*>(other);
  // Kind tells cubic from quadratic curves here, in place of the exact class test used by the
  // other commands.
  return o && o->Kind == Kind && o->Pts == Pts;
}
namespace {
std::vector<TShapePoint> ClonePoints(const std::vector<TShapePoint>& points, TShapeGeom& target) {
  std::vector<TShapePoint> result;
  result.reserve(points.size());
  for (const TShapePoint& p : points) result.push_back(p.Clone(target));
  return result;
}
} // namespace
std::unique_ptr<TShapeAction> TShapeActionCubicBezierTo::Clone(TShapeGeom& target) const {
  return std::make_unique<TShapeActionCubicBezierTo>(ClonePoints(Pts, target));
}
std::unique_ptr<TShapeAction> TShapeActionQuadBezierTo::Clone(TShapeGeom& target) const {
  return std::make_unique<TShapeActionQuadBezierTo>(ClonePoints(Pts, target));
}

// Width and Height are plain numbers and are copied as they are; only the actions hold guides that
// must be tied to target. Each action is dereferenced, so the list must not contain null.
std::unique_ptr<TShapePath> TShapePath::Clone(TShapeGeom& target) const {
  auto result = std::make_unique<TShapePath>();
  result->ExtrusionOk = ExtrusionOk;
  result->Fill = Fill;
  result->Stroke = Stroke;
  result->Width = Width;
  result->Height = Height;
  result->Actions.reserve(Actions.size());
  for (const auto& action : Actions) result->Actions.push_back(action->Clone(target));
  return result;
}
bool TShapePath::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TShapePath*>(other);
  // The action counts are compared before the loop so that the index is valid in both lists.
  if (!o || o->ExtrusionOk != ExtrusionOk || o->Fill != Fill || o->Stroke != Stroke || o->Width != Width ||
      o->Height != Height || o->Actions.size() != Actions.size())
    return false;
  for (size_t i = 0; i < Actions.size(); ++i)
    if (!EqualsObj(Actions[i].get(), o->Actions[i].get())) return false;
  return true;
}

// An edge may be null and stays null in the copy.
std::unique_ptr<TShapeTextRect> TShapeTextRect::Clone(TShapeGeom& target) const {
  auto result = std::make_unique<TShapeTextRect>();
  result->L = CloneGuide(L, target);
  result->T = CloneGuide(T, target);
  result->R = CloneGuide(R, target);
  result->B = CloneGuide(B, target);
  return result;
}
bool TShapeTextRect::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TShapeTextRect*>(other);
  return o && TShapeGuide::EqualsIntf(L.get(), o->L.get()) && TShapeGuide::EqualsIntf(T.get(), o->T.get()) &&
         TShapeGuide::EqualsIntf(R.get(), o->R.get()) && TShapeGuide::EqualsIntf(B.get(), o->B.get());
}

// The guides a handle refers to are looked up in target, so the cloned handle points to the
// clone's adjust values and not to those of the source.
std::unique_ptr<TShapeAdjustHandle> TShapeAdjustHandleXY::Clone(TShapeGeom& target) const {
  auto result = std::make_unique<TShapeAdjustHandleXY>();
  result->Pos = Pos.Clone(target);
  result->GdRefX = CloneGuide(GdRefX, target);
  result->GdRefY = CloneGuide(GdRefY, target);
  result->MinX = CloneGuide(MinX, target);
  result->MaxX = CloneGuide(MaxX, target);
  result->MinY = CloneGuide(MinY, target);
  result->MaxY = CloneGuide(MaxY, target);
  return result;
}
bool TShapeAdjustHandleXY::Equals(const TSarvexObject* other) const {
  if (!SameClass(*this, other)) return false;
  const auto& o = static_cast<const TShapeAdjustHandleXY&>(*other);
  return o.Pos == Pos && TShapeGuide::EqualsIntf(GdRefX.get(), o.GdRefX.get()) &&
         TShapeGuide::EqualsIntf(GdRefY.get(), o.GdRefY.get()) && TShapeGuide::EqualsIntf(MinX.get(), o.MinX.get()) &&
         TShapeGuide::EqualsIntf(MaxX.get(), o.MaxX.get()) && TShapeGuide::EqualsIntf(MinY.get(), o.MinY.get()) &&
         TShapeGuide::EqualsIntf(MaxY.get(), o.MaxY.get());
}

// References are tied to target as for the XY handle, here for a radius and an angle.
std::unique_ptr<TShapeAdjustHandle> TShapeAdjustHandlePolar::Clone(TShapeGeom& target) const {
  auto result = std::make_unique<TShapeAdjustHandlePolar>();
  result->Pos = Pos.Clone(target);
  result->GdRefR = CloneGuide(GdRefR, target);
  result->GdRefAng = CloneGuide(GdRefAng, target);
  result->MinR = CloneGuide(MinR, target);
  result->MaxR = CloneGuide(MaxR, target);
  result->MinAng = CloneGuide(MinAng, target);
  result->MaxAng = CloneGuide(MaxAng, target);
  return result;
}
bool TShapeAdjustHandlePolar::Equals(const TSarvexObject* other) const {
  if (!SameClass(*this, other)) return false;
  const auto& o = static_cast<const TShapeAdjustHandlePolar&>(*other);
  return o.Pos == Pos && TShapeGuide::EqualsIntf(GdRefR.get(), o.GdRefR.get()) &&
         TShapeGuide::EqualsIntf(GdRefAng.get(), o.GdRefAng.get()) &&
         TShapeGuide::EqualsIntf(MinR.get(), o.MinR.get()) && TShapeGuide::EqualsIntf(MaxR.get(), o.MaxR.get()) &&
         TShapeGuide::EqualsIntf(MinAng.get(), o.MinAng.get()) && TShapeGuide::EqualsIntf(MaxAng.get(), o.MaxAng.get());
}

// The angle is optional: a null Ang is copied as null and equals only another null.
std::unique_ptr<TShapeConnection> TShapeConnection::Clone(TShapeGeom& target) const {
  auto result = std::make_unique<TShapeConnection>();
  result->Pos = Pos.Clone(target);
  result->Ang = CloneGuide(Ang, target);
  return result;
}
bool TShapeConnection::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TShapeConnection*>(other);
  return o && o->Pos == Pos && TShapeGuide::EqualsIntf(Ang.get(), o->Ang.get());
}

// ---- Geometry

IShapeGeomPtr TShapeGeom_Create(std::u16string name) { return std::make_shared<TShapeGeom>(std::move(name)); }

// A later source is asked only when the earlier ones have nothing, so a guide that a shape defines
// as w hides the base guide w. When nothing is found, guide is set to null, whatever it held
// before.
bool TShapeGeom::FindGuide(std::u16string_view name, bool allowPresets, IShapeGuidePtr& guide) const {
  guide = FGdList.Find(name);
  if (!guide) guide = FAvList.Find(name);
  if (!guide && allowPresets) TShapePresetGuides::FindGuide(name, guide);
  return guide != nullptr;
}

// Walks the list and takes the first guide with the name, while TShapeGuideList::Find gives the
// last one added. An empty name matches nothing.
bool TShapeGeom::FindGuide(const TShapeGuideList& list, std::u16string_view name, IShapeGuidePtr& guide) {
  guide = nullptr;
  if (name.empty()) return false;
  for (int32_t i = 0; i < list.Get_Count(); ++i) {
    const IShapeGuidePtr& g = list.Get_Item(i);
    if (g && g->Name() == name) {
      guide = g;
      return true;
    }
  }
  return false;
}

// Copies the geometry, with adjust values replaced by those of the same name in substitutions.
// Names that occur only in substitutions are ignored. The steps must stay in this order: adjust
// values, guides, then the parts that refer to them.
IShapeGeomPtr TShapeGeom::Clone(const TShapeGuideList& substitutions) const {
  IShapeGeomPtr result = TShapeGeom_Create(FName);
  for (int32_t i = 0; i < FAvList.Get_Count(); ++i) {
    IShapeGuidePtr chosen = FAvList.Get_Item(i);
    IShapeGuidePtr replacement;
    // When a geometry is cloned with its own adjust list there is nothing to replace, so the
    // search is skipped.
    if (&substitutions != &FAvList && chosen && FindGuide(substitutions, chosen->Name(), replacement))
      chosen = replacement;
    result->FAvList.Add(CloneGuide(chosen, *result));
  }
  // Each guide is a definition of its own: a name defined again replaces the earlier definition
  // for what follows, so it is cloned, not looked up in the clone by name. References in its
  // formula find the definitions cloned before it.
  for (int32_t i = 0; i < FGdList.Get_Count(); ++i) {
    const IShapeGuidePtr& guide = FGdList.Get_Item(i);
    // Take x, then y using x, then x again. When y is cloned, the clone's list knows only the
    // first x, so y is tied to that one; whatever follows the second x finds the second.
    result->FGdList.Add(guide && !guide->Name().empty()
                            ? std::make_shared<TShapeGuide>(guide->Name(),
                                                            guide->Fmla() ? guide->Fmla()->Clone(*result) : nullptr)
                            : CloneGuide(guide, *result));
  }
  // From here on both guide lists are complete, so handles, connections, text rectangle and paths
  // can find their guides by name.
  for (int32_t i = 0; i < FAhList.Get_Count(); ++i) result->FAhList.Add(FAhList.Get_Item(i).Clone(*result));
  for (int32_t i = 0; i < FConnList.Get_Count(); ++i) result->FConnList.Add(FConnList.Get_Item(i).Clone(*result));
  if (FTextRect) result->SetTextRect(FTextRect->Clone(*result));
  for (int32_t i = 0; i < FPathList.Get_Count(); ++i) result->FPathList.Add(FPathList.Get_Item(i).Clone(*result));
  return result;
}

bool TShapeGeom::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TShapeGeom*>(other);
  // FName is not compared: two geometries with the same content but different names are equal.
  return o && FAvList.Equals(&o->FAvList) && FGdList.Equals(&o->FGdList) && FAhList.Equals(&o->FAhList) &&
         FConnList.Equals(&o->FConnList) && EqualsObj(FTextRect.get(), o->FTextRect.get()) &&
         FPathList.Equals(&o->FPathList);
}

// ---- Formulas

double TShapeFormula::GetValue(int32_t level, TEvalId& evalId) const {
  // The level rises by one with each nested formula. Beyond the limit a formula counts as 0, which
  // stops very deep chains before they exhaust the stack; this case is not traced.
  if (level > MaxShapeGuideNesting) return 0;
  const double value = InternalVal(level + 1, evalId);
  // Catches infinity and NaN for all formulas in one place, so the InternalVal methods can divide
  // by zero or take the root of a negative number without a check of their own.
  if (std::isfinite(value)) return value;
  TraceNotFinite(TraceText());
  return 0;
}

std::u16string TShapeFormula::ToString() const {
  // The text of typeid names depends on the compiler, so it suits diagnostics and not stored data.
  const char* name = typeid(*this).name();
  std::u16string result;
  for (; *name; ++name) result.push_back(static_cast<char16_t>(*name));
  return result;
}

// Angles are in 60000ths of a degree: 5400000 / 180 * pi / 60000 is pi / 2, or 90 degrees.
double TShapeFormula::AngleRad(double angle60000) { return angle60000 / 180 * std::numbers::pi / 60000; }
double TShapeFormula::Angle60000(double radians) { return radians * 180 / std::numbers::pi * 60000; }

// The casts are valid only when the object really has that argument, so i must be below
// ArgCount().
const IShapeGuidePtr& T1ArgShapeFormula::Arg(int32_t i) const {
  const auto* self = this;
  if (i == 0) return self->X;
  if (i == 1) return static_cast<const T2ArgShapeFormula*>(self)->Y;
  return static_cast<const T3ArgShapeFormula*>(self)->Z;
}

double T1ArgShapeFormula::ArgValue(int32_t i, int32_t level, TEvalId& evalId) const {
  const IShapeGuidePtr& guide = Arg(i);
  // A missing argument counts as 0. The level was already raised by GetValue and is passed on
  // unchanged.
  return guide ? guide->Value(level, evalId) : 0;
}

void T1ArgShapeFormula::CloneArgs(const T1ArgShapeFormula& source, TShapeGeom& target) {
  X = CloneGuide(source.X, target);
  // The argument count is checked before each cast, because a formula with one argument has no Y
  // or Z to write to.
  if (ArgCount() > 1) static_cast<T2ArgShapeFormula*>(this)->Y = CloneGuide(source.Arg(1), target);
  if (ArgCount() > 2) static_cast<T3ArgShapeFormula*>(this)->Z = CloneGuide(source.Arg(2), target);
}

std::u16string T1ArgShapeFormula::XlsxArgs() const {
  std::u16string result;
  for (int32_t i = 0; i < ArgCount(); ++i) {
    if (i > 0) result += u' ';
    // A missing argument is written as 0, the value ArgValue uses for it, so the later arguments
    // keep their positions.
    result += Arg(i) ? Arg(i)->NameOrValue() : u"0";
  }
  return result;
}

std::u16string T1ArgShapeFormula::ToString() const {
  std::u16string result = u"{";
  for (int32_t i = 0; i < ArgCount(); ++i) {
    if (i > 0) result += u", ";
    if (Arg(i)) result += Arg(i)->ToString();
  }
  return result + u"}";
}

bool T1ArgShapeFormula::Equals(const TSarvexObject* other) const {
  if (!SameClass(*this, other)) return false;
  const auto& o = static_cast<const T1ArgShapeFormula&>(*other);
  // The classes are known to match here, so both sides have the same number of arguments and
  // o.Arg(i) is a valid access.
  for (int32_t i = 0; i < ArgCount(); ++i)
    if (!TShapeGuide::EqualsIntf(Arg(i).get(), o.Arg(i).get())) return false;
  return true;
}

double TShapeMulDiv::InternalVal(int32_t level, TEvalId& e) const {
  // Multiplies first: 200, 50 and 100 give 10000 / 100 = 100. A zero divisor gives a value that is
  // not finite, which GetValue turns into 0.
  return ArgValue(0, level, e) * ArgValue(1, level, e) / ArgValue(2, level, e);
}
double TShapeAddSub::InternalVal(int32_t level, TEvalId& e) const {
  return ArgValue(0, level, e) + ArgValue(1, level, e) - ArgValue(2, level, e);
}
double TShapeAddDiv::InternalVal(int32_t level, TEvalId& e) const {
  return (ArgValue(0, level, e) + ArgValue(1, level, e)) / ArgValue(2, level, e);
}
double TShapeIfElse::InternalVal(int32_t level, TEvalId& e) const {
  // Only the chosen branch is evaluated. Zero counts as not positive and selects the third
  // argument.
  return ArgValue(0, level, e) > 0 ? ArgValue(1, level, e) : ArgValue(2, level, e);
}
double TShapeAbs::InternalVal(int32_t level, TEvalId& e) const { return std::fabs(ArgValue(0, level, e)); }
double TShapeArcTan::InternalVal(int32_t level, TEvalId& e) const {
  const double x = ArgValue(0, level, e);
  // The first argument is x and the second y, the reverse of the order atan2 takes. For 1 and 1
  // the result is 45 degrees, or 2700000.
  return Angle60000(std::atan2(ArgValue(1, level, e), x));
}
double TShapeCosArcTan::InternalVal(int32_t level, TEvalId& e) const {
  const double x = ArgValue(0, level, e), y = ArgValue(1, level, e);
  // The angle belongs to the vector (second, third). For 10, 3 and 4 its cosine is 3 / 5, so the
  // result is 6.
  return x * std::cos(std::atan2(ArgValue(2, level, e), y));
}
double TShapeCos::InternalVal(int32_t level, TEvalId& e) const {
  const double x = ArgValue(0, level, e);
  // The second argument is an angle in 60000ths of a degree: 100 and 3600000 (60 degrees) give 50.
  return x * std::cos(AngleRad(ArgValue(1, level, e)));
}
double TShapeMax::InternalVal(int32_t level, TEvalId& e) const {
  const double x = ArgValue(0, level, e), y = ArgValue(1, level, e);
  return x > y ? x : y;
}
double TShapeMin::InternalVal(int32_t level, TEvalId& e) const {
  const double x = ArgValue(0, level, e), y = ArgValue(1, level, e);
  return x < y ? x : y;
}
double TShapeMod::InternalVal(int32_t level, TEvalId& e) const {
  const double x = ArgValue(0, level, e), y = ArgValue(1, level, e), z = ArgValue(2, level, e);
  // This is the length of a vector, not a remainder: 2, 3 and 6 give the root of 49, which is 7.
  return std::sqrt(x * x + y * y + z * z);
}
double TShapePin::InternalVal(int32_t level, TEvalId& e) const {
  const double x = ArgValue(0, level, e), y = ArgValue(1, level, e), z = ArgValue(2, level, e);
  // Limits the middle argument to the range from the first to the third: 0, 150 and 100 give 100.
  // The lower limit is tested first, so it wins when the limits cross: 50, 20 and 10 give 50.
  if (y < x) return x;
  return y > z ? z : y;
}
double TShapeSinArcTan::InternalVal(int32_t level, TEvalId& e) const {
  const double x = ArgValue(0, level, e), y = ArgValue(1, level, e);
  // The sine counterpart of TShapeCosArcTan: 10, 3 and 4 give 10 * 4 / 5 = 8.
  return x * std::sin(std::atan2(ArgValue(2, level, e), y));
}
double TShapeSin::InternalVal(int32_t level, TEvalId& e) const {
  const double x = ArgValue(0, level, e);
  return x * std::sin(AngleRad(ArgValue(1, level, e)));
}
// A negative argument gives NaN, which GetValue reports and replaces with 0.
double TShapeSqrt::InternalVal(int32_t level, TEvalId& e) const { return std::sqrt(ArgValue(0, level, e)); }
double TShapeTan::InternalVal(int32_t level, TEvalId& e) const {
  const double x = ArgValue(0, level, e);
  // At 90 degrees the rounded pi gives a huge but finite tangent, so GetValue lets the result
  // through.
  return x * std::tan(AngleRad(ArgValue(1, level, e)));
}

std::u16string TShapeVal::XlsxArgs() const { return Convert::ToString(0, Val); }
bool TShapeVal::Equals(const TSarvexObject* other) const {
  return SameClass(*this, other) && static_cast<const TShapeVal*>(other)->Val == Val;
}

bool TShapeUndefFormula::Equals(const TSarvexObject* other) const {
  return SameClass(*this, other) && static_cast<const TShapeUndefFormula*>(other)->FmlaText == FmlaText;
}

std::u16string TShapePresetGuideTypeRTTI(TShapePresetGuideType type) {
  const auto i = static_cast<size_t>(type);
  // A type outside the table gives an empty name instead of a read past its end.
  return i < PresetTypeNames.size() ? std::u16string(PresetTypeNames[i]) : std::u16string();
}

// Reads the shape's rectangle and needs no arguments, so the level is ignored. Results are
// relative to the shape's own corner: left and top are 0, and bottom is the height, not r.Bottom.
// XInPoints and YInPoints add the offset later.
double TShapePresetFormula::InternalVal(int32_t, TEvalId& evalId) const {
  const TDrawingRelativeRect& r = evalId.Rect();
  const double w = r.Right - r.Left, h = r.Bottom - r.Top;
  double base = 0;
  switch (PresetType) {
  // A full circle, 360 * 60000. With Mult 3 and Div 4, as in 3cd4, the result is 16200000, or 270
  // degrees.
  case TShapePresetGuideType::Pr_cd: base = 21600000; break;
  case TShapePresetGuideType::Pr_b:
  case TShapePresetGuideType::Pr_h:
  // hd gives the full height, as wd does the width and ssd the shorter side; the divisor in a name
  // such as hd2 makes it a half.
  case TShapePresetGuideType::Pr_hd: base = h; break;
  case TShapePresetGuideType::Pr_hc: base = w / 2; break;
  case TShapePresetGuideType::Pr_l:
  case TShapePresetGuideType::Pr_t: base = 0; break;
  case TShapePresetGuideType::Pr_ls: base = std::max(w, h); break;
  case TShapePresetGuideType::Pr_r:
  case TShapePresetGuideType::Pr_w:
  case TShapePresetGuideType::Pr_wd: base = w; break;
  case TShapePresetGuideType::Pr_ss:
  case TShapePresetGuideType::Pr_ssd: base = std::min(w, h); break;
  case TShapePresetGuideType::Pr_vc: base = h / 2; break;
  }
  // base is a double, so the division keeps fractions, and a Div of 0 gives a value that GetValue
  // replaces with 0.
  return base * Mult / Div;
}

std::u16string TShapePresetFormula::XlsxName() const { return u"val"; }

std::u16string TShapePresetFormula::XlsxArgs() const { return PresetName(); }

// Puts a name together in the form that CalcPresetMult takes apart: multiplier, base name,
// divisor. A factor of 1 is left out, so 3, cd and 4 give 3cd4, while 1, w and 2 give w2.
std::u16string TShapePresetFormula::PresetName() const {
  std::u16string name = TShapePresetGuides::GetPresetName(PresetType);
  if (Mult != 1) name = Convert::ToString(0, Mult) + name;
  if (Div != 1) name += Convert::ToString(0, Div);
  return name;
}

std::u16string TShapePresetFormula::TraceText() const { return PresetName(); }

bool TShapePresetFormula::Equals(const TSarvexObject* other) const {
  const auto* o = dynamic_cast<const TShapePresetFormula*>(other);
  return o && o->PresetType == PresetType && o->Mult == Mult && o->Div == Div;
}

std::u16string TShapePresetGuides::GetPresetName(TShapePresetGuideType type) {
  const std::u16string name = TShapePresetGuideTypeRTTI(type);
  return name.size() > 3 ? name.substr(3) : std::u16string();
}

// Splits a name into leading number, base name and trailing number. For 3cd4, i stops at 1 and j
// at 2, so mult is 3, div is 4 and baseName is cd. For wd2 there is no leading number, and mult
// stays 1.
void TShapePresetGuides::CalcPresetMult(std::u16string_view name, std::u16string& baseName, int32_t& mult,
                                        int32_t& div) {
  baseName.clear();
  mult = 1;
  div = 1;
  const auto length = static_cast<int64_t>(name.size());
  int64_t i = 0;
  if (length > 0 && (name[0] == u'-' || name[0] == u'+')) i = 1;
  while (i < length && IsDigit(name[static_cast<size_t>(i)])) ++i;
  // Nothing but digits, or an empty name: baseName stays empty, and FindGuide finds no base guide
  // for it.
  if (i >= length) return;
  int64_t j = length - 1;
  while (j >= 0 && IsDigit(name[static_cast<size_t>(j)])) --j;
  if (i > j) return;
  if (i > 0) mult = Convert::ToInt32(name.substr(0, static_cast<size_t>(i)));
  if (j < length - 1) div = Convert::ToInt32(name.substr(static_cast<size_t>(j + 1)));
  baseName = name.substr(static_cast<size_t>(i), static_cast<size_t>(j - i + 1));
}

bool TShapePresetGuides::FindGuide(std::u16string_view name, IShapeGuidePtr& guide) {
  guide = nullptr;
  std::u16string baseName;
  int32_t mult, div;
  CalcPresetMult(name, baseName, mult, div);
  const auto& presets = PresetGuides();
  const auto found = presets.find(baseName);
  if (found == presets.end()) return false;
  // A plain base name gives the shared guide, so its value is computed once per evaluation however
  // many formulas use it. A name with factors gets a new guide on each call, which is not added to
  // the table.
  if (mult == 1 && div == 1) {
    guide = found->second;
  } else {
    // The cast holds because PresetGuides gives each entry a TShapePresetFormula.
    const auto& base = static_cast<const TShapePresetFormula&>(*found->second->Fmla());
    guide = std::make_shared<TShapeGuide>(std::u16string(name),
                                          std::make_unique<TShapePresetFormula>(base.PresetType, mult, div));
  }
  return true;
}

} // namespace sarvex
