#pragma once
// Small structures of the number renderer: the fraction bar and its parts, the digit placeholders
// of a template, and where a rendered text has its fill character and its width-only spaces.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/uList.h"

namespace sarvex {

class UInt32List : public TuList<uint32_t> {};

class TDigitCollection : public TSarvexObject {
public:
  UInt32List Positions;
  int32_t DecIndex = -1;
  int32_t DecPos = -1;

  void Add(uint32_t index) { Positions.Add(index); }
  int32_t Count() const { return Positions.Count(); }
  uint32_t Item(int32_t i) const { return Positions[i]; }
};

struct TCharAndPos {
  int32_t Pos = 0;
  std::u16string Chars; // the character whose width the space at Pos stands for
  bool operator==(const TCharAndPos&) const = default;
};

// Where, in a rendered text, the "*" fill character stands and which spaces stand for the width
// of some character; kept in step with every insertion and removal.
struct TAdaptativeFormats {
  int32_t FillPos = -1;
  std::vector<TCharAndPos> Separators;

  static TAdaptativeFormats Create() { return TAdaptativeFormats(); }
  void AddSeparator(std::u16string_view section, int32_t charIndex, int32_t outputIndex);
  void AddSeparator(std::u16string_view chars, int32_t outputIndex);
  void InsertedPosition(int32_t outputIndex, int32_t count = 1);
  void RemovedPosition(int32_t outputIndex, int32_t count);
  void Mix(const TAdaptativeFormats& other, int32_t offset);
  void Clear() {
    FillPos = -1;
    Separators.clear();
  }
  bool operator==(const TAdaptativeFormats&) const = default;
};

class MathUtils {
public:
  // The last continued-fraction convergent of value whose denominator does not exceed maxDen;
  // with an integer part, that part is taken off first.
  static void CalcFraction(bool withIntegerPart, double maxDen, double value, double& quot, double& num, double& den);
  static void CalcFraction(double maxDen, double value, double& num, double& den);
};

// The parts of a fraction format: indexes into the section text.
class TFraction : public TSarvexObject {
public:
  int32_t DivPos = -1;
  int32_t DenStart = -1;
  int32_t DenEnd = -1;
  int32_t NumStart = -1;
  int32_t NumEnd = -1;
  double FixedDen = -1;
  std::u16string_view Format;
  int32_t StartPos = 0;
  bool HasQuot = false;
  double Quot = 0, Num = 0, Den = 0;

  TFraction(std::u16string_view section, int32_t startPos) : Format(section), StartPos(startPos) {}

  bool HasDiv() const { return DivPos >= 0; }
  bool HasDen() const { return DenStart >= 0; }
  bool IsFixed() const { return FixedDen > 0; }
  double MaxDen() const;

  void AddToNum(int32_t index);
  void AddToDen(int32_t index);
  void DoDiv(int32_t index) {
    if (DivPos < 0) DivPos = index;
  }
  // v >= 0.
  void Calc(double v);

  std::u16string FormatQuot() const;
  std::u16string FormatNum() const;
  std::u16string FormatDen() const;
  std::u16string FormatLast() const;

private:
  std::u16string Sub(int32_t from, int32_t to) const;
};

} // namespace sarvex
