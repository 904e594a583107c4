#pragma once
// The OBJ client data of a drawing object, as far as the XLSX drawing writer asks it: the object
// type and the flags that decide whether and how the object is written. The object model of the
// BIFF8 OBJ record with its subrecords completes it.
#include <cstdint>

namespace sarvex {

// OBJ object types the drawing layer distinguishes.
namespace TObjType {
inline constexpr int32_t Group = 0;
inline constexpr int32_t Line = 1;
inline constexpr int32_t Rectangle = 2;
inline constexpr int32_t Oval = 3;
inline constexpr int32_t Arc = 4;
inline constexpr int32_t Chart = 5;
inline constexpr int32_t Text = 6;
inline constexpr int32_t Button = 7;
inline constexpr int32_t Picture = 8;
inline constexpr int32_t Polygon = 9;
inline constexpr int32_t CheckBox = 11;
inline constexpr int32_t OptionButton = 12;
inline constexpr int32_t EditBox = 13;
inline constexpr int32_t Label = 14;
inline constexpr int32_t Spinner = 16;
inline constexpr int32_t ScrollBar = 17;
inline constexpr int32_t ListBox = 18;
inline constexpr int32_t GroupBox = 19;
inline constexpr int32_t ComboBox = 20;
inline constexpr int32_t Comment = 25;
inline constexpr int32_t MsoDrawing = 30;
} // namespace TObjType

class RUrObj {
public:
  explicit RUrObj(int32_t objType) : FObjType(objType) {}

  int32_t Get_ObjType() const { return FObjType; }
  // The object keeps the XML of a chart read from an XLSX package.
  bool IsXlsxChart() const { return XlsxChart; }
  // An auto-filter or data-validation arrow.
  bool Get_IsSpecialDropdown() const { return SpecialDropdown; }
  bool Get_IsActiveXOrFormControlOrCameraOrOle() const { return ActiveXOrFormControlOrCameraOrOle; }
  bool Get_IsActiveXWithData() const { return ActiveXWithData; }
  bool Get_IsOleObject() const { return OleObject; }
  bool Get_IsWebExtension() const { return WebExtension; }
  bool Get_IsLocked() const { return Locked; }
  bool Get_IsPrintable() const { return Printable; }

  bool XlsxChart = false;
  bool SpecialDropdown = false;
  bool ActiveXOrFormControlOrCameraOrOle = false;
  bool ActiveXWithData = false;
  bool OleObject = false;
  bool WebExtension = false;
  bool Locked = true;
  bool Printable = true;

private:
  int32_t FObjType;
};

} // namespace sarvex
