#pragma once
// The workbook's DrawingML theme: a name, the version of the XLS THEME record, and the colour,
// font and format schemes. The format scheme keeps the fill, line, effect and background fill
// styles that shapes and charts refer to by position.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/styles/LineStyle.h"
#include "sarvex/styles/ThemeColorScheme.h"
#include "sarvex/styles/ThemeFontScheme.h"

namespace sarvex {

// An empty list, a missing position and a null entry all stand for the built-in style of that
// position.
class TFillStyleList : public TSarvexObject {
public:
  void Add(IFillStylePtr fillStyle) { FItems.push_back(std::move(fillStyle)); }
  int32_t Get_Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raises "Index out of bounds" outside the list.
  const IFillStylePtr& Get_Item(int32_t index) const;
  std::unique_ptr<TFillStyleList> Clone() const;
  // The entry with its placeholder colour replaced by the given colour.
  IFillStylePtr GetRealFillStyle(int32_t index, const TDrawingColor& placeholder) const;
  // At most three entries, each null or equal to the default of its position.
  bool IsStandard(bool background) const;

  // New built-in styles; positions other than 0..2 give no fill.
  static IFillStylePtr GetDefaultFillStyle(int32_t index);
  static IFillStylePtr GetDefaultBkFillStyle(int32_t index);

private:
  std::vector<IFillStylePtr> FItems;
};

class TLineStyleList : public TSarvexObject {
public:
  void Add(ILineStylePtr lineStyle) { FItems.push_back(std::move(lineStyle)); }
  int32_t Get_Count() const { return static_cast<int32_t>(FItems.size()); }
  const ILineStylePtr& Get_Item(int32_t index) const;
  std::unique_ptr<TLineStyleList> Clone() const;
  // The entry's fill with its placeholder colour replaced (null for a line without fill).
  IFillStylePtr GetRealFillStyle(int32_t index, const TDrawingColor& placeholder) const;

  // A new built-in line; positions other than 0..2 give a no-fill line of width 0.
  static ILineStylePtr GetDefaultLineStyle(int32_t index);

private:
  std::vector<ILineStylePtr> FItems;
};

// The effect styles, kept as the XML of the whole list; empty for the built-in list.
class TEffectStyleList : public TSarvexObject {
public:
  std::u16string Xml;
  std::unique_ptr<TEffectStyleList> Clone() const;
};

class TThemeFormatScheme;
using IThemeFormatScheme = TThemeFormatScheme;
using IThemeFormatSchemePtr = std::shared_ptr<IThemeFormatScheme>;

class TThemeFormatScheme : public TRefCountObject {
public:
  // "Office" with four empty lists.
  TThemeFormatScheme();
  TThemeFormatScheme(std::u16string name, std::unique_ptr<TFillStyleList> fillStyleList,
                     std::unique_ptr<TLineStyleList> lineStyleList, std::unique_ptr<TEffectStyleList> effectStyleList,
                     std::unique_ptr<TFillStyleList> bkFillStyleList);

  IThemeFormatSchemePtr Clone() const;
  const std::u16string& Get_Name() const { return FName; }
  void Set_Name(std::u16string name) { FName = std::move(name); }
  // The owned lists themselves; callers change them in place.
  TFillStyleList& Get_FillStyleList() const { return *FFillStyleList; }
  TLineStyleList& Get_LineStyleList() const { return *FLineStyleList; }
  TEffectStyleList& Get_EffectStyleList() const { return *FEffectStyleList; }
  TFillStyleList& Get_BkFillStyleList() const { return *FBkFillStyleList; }
  // Named "Office" with standard fill and background fill lists; lines and effects do not count.
  bool Get_IsStandard() const;

private:
  std::u16string FName;
  std::unique_ptr<TFillStyleList> FFillStyleList;
  std::unique_ptr<TLineStyleList> FLineStyleList;
  std::unique_ptr<TEffectStyleList> FEffectStyleList;
  std::unique_ptr<TFillStyleList> FBkFillStyleList;
};

IThemeFormatSchemePtr TThemeFormatScheme_Create();

class TThemeElements;
using IThemeElements = TThemeElements;
using IThemeElementsPtr = std::shared_ptr<IThemeElements>;

class TThemeElements : public TRefCountObject {
public:
  // The three standard schemes.
  TThemeElements();
  // Keeps the given schemes themselves.
  TThemeElements(IThemeColorSchemePtr colorScheme, IThemeFontSchemePtr fontScheme, IThemeFormatSchemePtr formatScheme);

  // A deep copy.
  IThemeElementsPtr Clone() const;
  bool Get_IsStandard() const;
  const IThemeColorSchemePtr& Get_ColorScheme() const { return FColorScheme; }
  const IThemeFontSchemePtr& Get_FontScheme() const { return FFontScheme; }
  const IThemeFormatSchemePtr& Get_FormatScheme() const { return FFormatScheme; }

private:
  IThemeColorSchemePtr FColorScheme;
  IThemeFontSchemePtr FFontScheme;
  IThemeFormatSchemePtr FFormatScheme;
};

IThemeElementsPtr TThemeElements_Create();

class TTheme;
using ITheme = TTheme;
using IThemePtr = std::shared_ptr<ITheme>;

class TTheme : public TRefCountObject {
public:
  // The built-in theme: "Office Theme", version 124226, standard elements.
  TTheme();
  // Keeps the elements; no name and version 0.
  explicit TTheme(IThemeElementsPtr elements);

  // A deep copy of the elements only: the copy has no name and version 0.
  IThemePtr Clone() const;
  const std::u16string& Get_Name() const { return FName; }
  void Set_Name(std::u16string name) { FName = std::move(name); }
  const IThemeElementsPtr& Get_Elements() const { return FElements; }
  int32_t Get_ThemeVersion() const { return FThemeVersion; }
  void Set_ThemeVersion(int32_t version) { FThemeVersion = version; }
  // The built-in version marks a standard theme whatever it holds; otherwise the name and
  // every scheme must be the built-in ones.
  bool Get_IsStandard() const;

private:
  std::u16string FName;
  int32_t FThemeVersion = 0;
  IThemeElementsPtr FElements;
};

IThemePtr TTheme_Create();

} // namespace sarvex
