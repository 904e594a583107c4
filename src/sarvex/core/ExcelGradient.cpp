/*
 * Holds gradient fills and gives them value semantics: checked fractions, copying, comparing and
 * hashing. The stops sit in a shared array, which Stops hands out as a span over the gradient's
 * own storage, so a write through it is seen by whoever shares the array. Clone gives the copy an
 * array of its own, while MemberwiseClone and Set_Stops share one. The subclasses build Equals and
 * GetHashCode on the base versions and add their own fields, so a new field has to go into both.
 */
#include "sarvex/core/ExcelGradient.h"

#include "sarvex/core/Hashing.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

namespace {

// A fraction of 0..1; anything else (not a number included) raises the range message.
double CheckFraction(const char16_t* name, double value) {
  // The test is written as a negation because a NaN fails every comparison: value < 0 || value > 1
  // would let it through.
  if (!(value >= 0 && value <= 1)) TVevMessages::ThrowException(VevErr::ParameterNotInRange, {name, value, 0, 1});
  return value;
}

} // namespace

TGradientStop TGradientStop::Create(const TExcelColor& color, double position) {
  TGradientStop s;
  s.Set_Position(position);
  s.Color = color;
  return s;
}

void TGradientStop::Set_Position(double value) { FPosition = CheckFraction(u"Position", value); }

int32_t TGradientStop::CompareTo(const TGradientStop& other) const {
  if (int32_t r = CompareToValues(FPosition, other.FPosition)) return r;
  return Color.CompareTo(other.Color);
}

int32_t TGradientStop::GetHashCode() const { return Color.GetHashCode(); }

// ---- TExcelGradient ----

std::span<TGradientStop> TExcelGradient::Stops() {
  return FStops ? std::span<TGradientStop>(*FStops) : std::span<TGradientStop>();
}

std::span<const TGradientStop> TExcelGradient::Stops() const {
  return FStops ? std::span<const TGradientStop>(*FStops) : std::span<const TGradientStop>();
}

void TExcelGradient::CreateStops(int32_t count) {
  // A negative count is taken as 0 and gives an empty array, not a null one. The array is new, so
  // gradients that shared the old one keep their stops.
  FStops = std::make_shared<std::vector<TGradientStop>>(static_cast<size_t>(count > 0 ? count : 0));
}

TGradientStops TExcelGradient::CopyStops() const {
  return FStops ? std::make_shared<std::vector<TGradientStop>>(*FStops) : nullptr;
}

bool TExcelGradient::StopsEqual(const TExcelGradient& other) const {
  // Comparing spans makes a null array equal to an empty one. Order matters: the same stops in
  // another order are not equal.
  const std::span<const TGradientStop> a = Stops(), b = other.Stops();
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

bool TExcelGradient::Equals(const TSarvexObject* other) const {
  const auto* g = dynamic_cast<const TExcelGradient*>(other);
  return g && g->FGradientType == FGradientType && StopsEqual(*g);
}

int32_t TExcelGradient::BaseHash() const {
  int32_t stops = 0;
  // Each step mixes the hash so far with the next stop, so order counts here as in StopsEqual.
  // Null and empty arrays both leave 0, as equal gradients must hash alike.
  for (const TGradientStop& s : Stops()) stops = HashCoder::GetHashObj({stops, s.GetHashCode()});
  return HashCoder::GetHashObj({static_cast<int32_t>(FGradientType), stops});
}

int32_t TExcelGradient::GetHashCode() const { return BaseHash(); }

// ---- Linear ----

std::shared_ptr<IExcelGradient> TExcelLinearGradient::Clone() const {
  // The copy constructor copies only the pointer to the stops; without the next line, changing a
  // stop of the clone would change this gradient too.
  auto g = std::make_shared<TExcelLinearGradient>(*this);
  g->FStops = CopyStops();
  return g;
}

std::shared_ptr<TExcelGradient> TExcelLinearGradient::MemberwiseClone() const {
  return std::make_shared<TExcelLinearGradient>(*this);
}

bool TExcelLinearGradient::Equals(const TSarvexObject* other) const {
  const auto* g = dynamic_cast<const TExcelLinearGradient*>(other);
  // Angles are compared exactly as given, so 0 and 360 degrees are different gradients.
  return g && TExcelGradient::Equals(other) && g->RotationAngle == RotationAngle;
}

int32_t TExcelLinearGradient::GetHashCode() const { return HashCoder::GetHashObj({BaseHash(), RotationAngle}); }

// ---- Rectangular ----

void TExcelRectangularGradient::Set_Top(double value) { FTop = CheckFraction(u"Top", value); }
void TExcelRectangularGradient::Set_Left(double value) { FLeft = CheckFraction(u"Left", value); }
void TExcelRectangularGradient::Set_Bottom(double value) { FBottom = CheckFraction(u"Bottom", value); }
void TExcelRectangularGradient::Set_Right(double value) { FRight = CheckFraction(u"Right", value); }

std::shared_ptr<IExcelGradient> TExcelRectangularGradient::Clone() const {
  auto g = std::make_shared<TExcelRectangularGradient>(*this);
  g->FStops = CopyStops();
  return g;
}

std::shared_ptr<TExcelGradient> TExcelRectangularGradient::MemberwiseClone() const {
  return std::make_shared<TExcelRectangularGradient>(*this);
}

bool TExcelRectangularGradient::Equals(const TSarvexObject* other) const {
  const auto* g = dynamic_cast<const TExcelRectangularGradient*>(other);
  return g && TExcelGradient::Equals(other) && g->FTop == FTop && g->FLeft == FLeft && g->FBottom == FBottom &&
         g->FRight == FRight;
}

int32_t TExcelRectangularGradient::GetHashCode() const {
  return HashCoder::GetHashObj({BaseHash(), FTop, FLeft, FBottom, FRight});
}

// ---- Factories ----

std::shared_ptr<IExcelGradient> TExcelLinearGradient_Create() { return std::make_shared<TExcelLinearGradient>(); }

std::shared_ptr<IExcelGradient> TExcelLinearGradient_Create(std::span<const TGradientStop> stops, double rotationAngle) {
  auto g = std::make_shared<TExcelLinearGradient>();
  // The stops are copied out of the span, so the caller's array may change or go away afterwards.
  g->Set_Stops(std::make_shared<std::vector<TGradientStop>>(stops.begin(), stops.end()));
  g->RotationAngle = rotationAngle;
  return g;
}

std::shared_ptr<IExcelGradient> TExcelRectangularGradient_Create() {
  return std::make_shared<TExcelRectangularGradient>();
}

std::shared_ptr<IExcelGradient> TExcelRectangularGradient_Create(std::span<const TGradientStop> stops, double top,
                                                                 double left, double bottom, double right) {
  auto g = std::make_shared<TExcelRectangularGradient>();
  g->Set_Stops(std::make_shared<std::vector<TGradientStop>>(stops.begin(), stops.end()));
  // The setters check each side; one outside 0..1 raises and the half-built gradient is released.
  g->Set_Top(top);
  g->Set_Left(left);
  g->Set_Bottom(bottom);
  g->Set_Right(right);
  return g;
}

bool GradientEquals(const IExcelGradient* a, const IExcelGradient* b) {
  if (!a || !b) return a == b;
  return TSarvexObject::EqualsObj(a, b);
}

} // namespace sarvex
