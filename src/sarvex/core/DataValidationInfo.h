#pragma once
// The settings of one data validation: what is allowed, the messages shown and their style.
#include <cstdint>
#include <string>

namespace sarvex {

// What a validation allows, how it compares, the icon of its error box and the input method it
// asks for; TDataValidationInfo holds each as its 32-bit value.
enum class TDataValidationDataType : int32_t { AnyValue, WholeNumber, Decimal, List, Date, Time, TextLength, Custom };
enum class TDataValidationConditionType : int32_t {
  Between, NotBetween, EqualTo, NotEqualTo, GreaterThan, LessThan, GreaterThanOrEqualTo, LessThanOrEqualTo
};
enum class TDataValidationIcon : int32_t { Stop, Warning, Information };
enum class TDataValidationImeMode : int32_t {
  NoControl, Off, On, Disabled, Hiragana, FullKatakana, HalfKatakana, FullAlpha, HalfAlpha, FullHangul, HalfHangul
};

struct TDataValidationInfo {
  int32_t ValidationType = 0;
  int32_t Condition = 0;
  std::u16string FirstFormula;
  std::u16string SecondFormula;
  bool IgnoreEmptyCells = false;
  bool InCellDropDown = false; // XLSX "showDropDown"
  bool ExtraFlag = false;
  bool ShowErrorBox = false;
  std::u16string ErrorBoxCaption;
  std::u16string ErrorBoxText;
  bool ShowInputBox = false;
  std::u16string InputBoxCaption;
  std::u16string InputBoxText;
  int32_t ErrorIcon = 0;
  int32_t ImeMode = 0;

  static TDataValidationInfo Create(int32_t validationType, int32_t condition, std::u16string firstFormula,
                                    std::u16string secondFormula, bool ignoreEmptyCells, bool inCellDropDown,
                                    bool extraFlag, bool showErrorBox, std::u16string errorBoxCaption,
                                    std::u16string errorBoxText, bool showInputBox, std::u16string inputBoxCaption,
                                    std::u16string inputBoxText, int32_t errorIcon) {
    return {validationType,          condition,           std::move(firstFormula),  std::move(secondFormula),
            ignoreEmptyCells,        inCellDropDown,      extraFlag,                showErrorBox,
            std::move(errorBoxCaption), std::move(errorBoxText), showInputBox,      std::move(inputBoxCaption),
            std::move(inputBoxText), errorIcon,           0};
  }
  static TDataValidationInfo Empty() { return {}; }
  bool operator==(const TDataValidationInfo&) const = default;
};

} // namespace sarvex
