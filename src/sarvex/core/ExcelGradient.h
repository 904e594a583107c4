#pragma once
// Gradient fills: colour stops laid out along a line at an angle, or from a rectangle out to the
// cell's edges. Fills compare and hash them by value.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/SarvexObject.h"

namespace sarvex {

class TGradientStop {
public:
  TExcelColor Color;

  TGradientStop() = default;
  // Raises the parameter-range message for "Position" outside 0..1.
  static TGradientStop Create(const TExcelColor& color, double position);
  double Position() const { return FPosition; }
  void Set_Position(double value);

  // By position (tolerant of the last bits), then by colour.
  int32_t CompareTo(const TGradientStop& other) const;
  bool Equals(const TGradientStop& other) const { return CompareTo(other) == 0; }
  // The colour's hash only: positions compare with a tolerance, so they stay out of the hash
  // for equal stops to hash alike.
  int32_t GetHashCode() const;
  friend bool operator==(const TGradientStop& a, const TGradientStop& b) { return a.Equals(b); }

private:
  double FPosition = 0;
};

enum class TGradientType : int32_t { Linear = 0, Rectangular = 1 };

using TGradientStops = std::shared_ptr<std::vector<TGradientStop>>;

class IExcelGradient {
public:
  virtual ~IExcelGradient() = default;
  // A new gradient of the same kind with its own copy of the stops.
  virtual std::shared_ptr<IExcelGradient> Clone() const = 0;
  virtual TGradientType GradientType() const = 0;
  // The gradient's own stops: writing into them changes the gradient.
  virtual std::span<TGradientStop> Stops() = 0;
  virtual std::span<const TGradientStop> Stops() const = 0;
  // Makes the gradient refer to the given array (null for no stops).
  virtual void Set_Stops(TGradientStops stops) = 0;
  virtual int32_t GetHashCode() const = 0;
  // Replaces the stops by `count` zeroed stops (position 0, automatic colour).
  virtual void CreateStops(int32_t count) = 0;
};

class TExcelGradient : public TRefCountObject, public IExcelGradient {
public:
  TGradientType GradientType() const override { return FGradientType; }
  std::span<TGradientStop> Stops() override;
  std::span<const TGradientStop> Stops() const override;
  void Set_Stops(TGradientStops stops) override { FStops = std::move(stops); }
  void CreateStops(int32_t count) override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
  // A new object with the same fields; the stops array is shared with this gradient.
  virtual std::shared_ptr<TExcelGradient> MemberwiseClone() const = 0;

protected:
  explicit TExcelGradient(TGradientType type) : FGradientType(type) {}
  bool StopsEqual(const TExcelGradient& other) const;
  int32_t BaseHash() const;
  TGradientStops CopyStops() const;

  TGradientStops FStops;

private:
  TGradientType FGradientType;
};

class TExcelLinearGradient : public TExcelGradient {
public:
  TExcelLinearGradient() : TExcelGradient(TGradientType::Linear) {}
  double RotationAngle = 0; // degrees as given

  std::shared_ptr<IExcelGradient> Clone() const override;
  std::shared_ptr<TExcelGradient> MemberwiseClone() const override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;
};

class TExcelRectangularGradient : public TExcelGradient {
public:
  TExcelRectangularGradient() : TExcelGradient(TGradientType::Rectangular) {}

  // Fractions of the cell, each checked to be within 0..1.
  double Top() const { return FTop; }
  double Left() const { return FLeft; }
  double Bottom() const { return FBottom; }
  double Right() const { return FRight; }
  void Set_Top(double value);
  void Set_Left(double value);
  void Set_Bottom(double value);
  void Set_Right(double value);

  std::shared_ptr<IExcelGradient> Clone() const override;
  std::shared_ptr<TExcelGradient> MemberwiseClone() const override;
  bool Equals(const TSarvexObject* other) const override;
  int32_t GetHashCode() const override;

private:
  double FTop = 0, FLeft = 0, FBottom = 0, FRight = 0;
};

std::shared_ptr<IExcelGradient> TExcelLinearGradient_Create();
std::shared_ptr<IExcelGradient> TExcelLinearGradient_Create(std::span<const TGradientStop> stops, double rotationAngle);
std::shared_ptr<IExcelGradient> TExcelRectangularGradient_Create();
std::shared_ptr<IExcelGradient> TExcelRectangularGradient_Create(std::span<const TGradientStop> stops, double top,
                                                                 double left, double bottom, double right);

// Value equality of two gradients held through their interface; two nulls are equal.
bool GradientEquals(const IExcelGradient* a, const IExcelGradient* b);

} // namespace sarvex
