#pragma once
// Small routines the layers of the library share: unquoting, array comparisons, modulo and
// rounding for comparisons (VevUtils); surrogate and Windows-1252 helpers (CharUtils); a list
// of doubles; a string comparer ignoring ASCII case with its string-to-integer table; and the
// library configuration.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sarvex/core/Comparer.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/uDictionary.h"
#include "sarvex/core/uList.h"

namespace sarvex {

class TFormulaValue;

class VevUtils {
public:
  // Removes the quotes of a text that begins with the quote character: a doubled quote inside
  // gives one, what follows the closing quote is appended. The last character is taken as the
  // closing quote, so an unterminated text loses it.
  static std::u16string UnQuote(std::u16string_view text, char16_t quote);
  static bool CompareMem(std::span<const uint8_t> a, std::span<const uint8_t> b);
  // False when either array is too short for start + count bytes.
  static bool CompareMem(std::span<const uint8_t> a, int32_t startA, std::span<const uint8_t> b, int32_t startB,
                         int32_t count);
  // A missing array (nullopt) sorts first, then the shorter one, then the first differing item.
  static int32_t CompareArray(const std::optional<std::vector<uint8_t>>& a, const std::optional<std::vector<uint8_t>>& b);
  static int32_t CompareArray(const std::optional<std::vector<int32_t>>& a, const std::optional<std::vector<int32_t>>& b);
  // Modulo with the sign of b: MathMod(-1, 360) is 359.
  static double MathMod(double a, double b);
  // Rounded to 8 decimals, for equality and hashes of float properties.
  static double RoundForCompare(double x);
};

class CharUtils {
public:
  static bool IsSurrogatePair(std::u16string_view text, int32_t index);
  static char16_t GetUniFromWin1252(uint8_t value);
};

// A growable list of doubles for the statistical functions.
class TDoubleList : public TSarvexObject {
public:
  void Add(double value) { FList.Add(value); }
  int32_t Get_Count() const { return FList.Count(); }
  void Sort();
  std::vector<double> ToArray() const;
  // A formula array of Get_Count rows and one column.
  TFormulaValue ToFormulaValue() const;

private:
  TuList<double> FList;
};

// Compares strings with ASCII letters taken without case.
class TCaseInsensitiveStringComparer : public IComparer<std::u16string>, public IEqualityComparer<std::u16string> {
public:
  int32_t Compare(const std::u16string& a, const std::u16string& b) const override;
  bool Equals(const std::u16string& a, const std::u16string& b) const override { return Compare(a, b) == 0; }
  // The string hash of the text with its ASCII letters upper-cased.
  int32_t GetHashCode(const std::u16string& s) const override;
  static const std::shared_ptr<const TCaseInsensitiveStringComparer>& Instance();
};

class TCaseInsensitiveHashtableStrInt : public TuDictionary<std::u16string, int32_t> {
public:
  TCaseInsensitiveHashtableStrInt() : TuDictionary(TCaseInsensitiveStringComparer::Instance()) {}
};

class TSarvexConfig {
public:
  // 0: each picture's own resolution is used.
  static double Get_DpiForReadingImages();
};

} // namespace sarvex
