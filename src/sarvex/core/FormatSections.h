#pragma once
// A number format split into its sections (positive, negative, zero, text), with the optional
// condition of each section and the choice of the section that renders a number.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sarvex/core/SarvexObject.h"

namespace sarvex {

struct TFormatSection {
  std::u16string Text;
  // 0 without a condition, else the index in the format of the condition's operator.
  int32_t ConditionPos = 0;
};

struct TResultCondition {
  bool HideSignInSection = false;
  bool HideSignInComplement = false;
  bool IsComplement = false;
  std::u16string_view Marker;

  static TResultCondition Create(bool hideSignInSection, bool hideSignInComplement, bool isComplement) {
    return TResultCondition{hideSignInSection, hideSignInComplement, isComplement, u"N"};
  }
  static TResultCondition Null() { return TResultCondition(); }
  bool IsNull() const { return Marker.empty(); }
  bool HasValue() const { return !Marker.empty(); }
};

class TFormatSections : public TSarvexObject {
public:
  explicit TFormatSections(std::u16string format);

  std::u16string Format;
  std::array<TFormatSection, 4> Sections;
  int32_t SectionCount = 0;
  std::array<bool, 4> UsableForNumbers{};

  // The text of the section that renders v ("" when none or empty); found is false when no
  // section renders it, hideMinus when the section renders the absolute value, useGeneral when
  // the slot may not render numbers. sectionIndex receives the slot.
  const std::u16string& GetSection(double v, bool& found, bool& hideMinus, bool& useGeneral,
                                   int32_t* sectionIndex = nullptr) const;
  // Whether a text with formatting runs must be rendered through the format.
  bool ConvertRichToString() const;
  // The condition at position p (right after "["): false when it is none; else whether it holds
  // for v, and the two sign flags.
  bool EvalCondition(int32_t p, double v, bool& holds, bool& hideSignInSection, bool& hideSignInComplement) const;

private:
  void ParseSections();
  void MakeAtSectionLast();
  int32_t GetTargetedSection(double v, bool& hideMinus) const;
};

// Index of the next occurrence of sub in s at or after start, minus start; negative when absent.
int32_t FindFrom(std::u16string_view sub, std::u16string_view s, int32_t start);
// The substring clipped at the end of the string.
std::u16string_view FormatSubstring(std::u16string_view s, int32_t start, int32_t count);

} // namespace sarvex
