#pragma once
// The built-in workbook theme as data: its names and version, the twelve scheme colours, the
// Latin typefaces of its major and minor font and their per-script typefaces.
#include <array>
#include <cstdint>

#include "sarvex/core/DrawingColor.h"

namespace sarvex {

struct TDefaultThemeColor {
  // A system colour when not None, otherwise the opaque RGB value.
  TSystemColor System;
  uint32_t Rgb;
};

struct TDefaultScriptTypefaces {
  const char16_t* Script;
  const char16_t* Minor;
  const char16_t* Major;
};

struct TDefaultThemeData {
  const char16_t* ThemeName;
  int32_t ThemeVersion;
  // Name of the colour, font and format schemes alike.
  const char16_t* SchemeName;
  // Position i holds theme colour i (lt1, dk1, lt2, dk2, accent1-6, hlink, folHlink).
  std::array<TDefaultThemeColor, 12> Colors;
  const char16_t* MajorLatin;
  const char16_t* MinorLatin;
  // In the order the default fonts receive and write them.
  std::array<TDefaultScriptTypefaces, 30> Scripts;
};

inline constexpr TDefaultThemeData DefaultTheme = {
    u"Office Theme",
    124226,
    u"Office",
    {{{TSystemColor::window, 0},
      {TSystemColor::windowText, 0},
      {TSystemColor::None, 0xEEECE1},
      {TSystemColor::None, 0x1F497D},
      {TSystemColor::None, 0x4F81BD},
      {TSystemColor::None, 0xC0504D},
      {TSystemColor::None, 0x9BBB59},
      {TSystemColor::None, 0x8064A2},
      {TSystemColor::None, 0x4BACC6},
      {TSystemColor::None, 0xF79646},
      {TSystemColor::None, 0x0000FF},
      {TSystemColor::None, 0x800080}}},
    u"Cambria",
    u"Calibri",
    {{{u"Jpan", u"\uFF2D\uFF33\u3000\uFF30\u30B4\u30B7\u30C3\u30AF", u"\uFF2D\uFF33\u3000\uFF30\u30B4\u30B7\u30C3\u30AF"},
      {u"Hang", u"\uB9D1\uC740 \uACE0\uB515", u"\uB9D1\uC740 \uACE0\uB515"},
      {u"Hans", u"\u5B8B\u4F53", u"\u5B8B\u4F53"},
      {u"Hant", u"\u65B0\u7D30\u660E\u9AD4", u"\u65B0\u7D30\u660E\u9AD4"},
      {u"Arab", u"Arial", u"Times New Roman"},
      {u"Hebr", u"Arial", u"Times New Roman"},
      {u"Thai", u"Tahoma", u"Tahoma"},
      {u"Ethi", u"Nyala", u"Nyala"},
      {u"Beng", u"Vrinda", u"Vrinda"},
      {u"Gujr", u"Shruti", u"Shruti"},
      {u"Khmr", u"DaunPenh", u"MoolBoran"},
      {u"Knda", u"Tunga", u"Tunga"},
      {u"Guru", u"Raavi", u"Raavi"},
      {u"Cans", u"Euphemia", u"Euphemia"},
      {u"Cher", u"Plantagenet Cherokee", u"Plantagenet Cherokee"},
      {u"Yiii", u"Microsoft Yi Baiti", u"Microsoft Yi Baiti"},
      {u"Tibt", u"Microsoft Himalaya", u"Microsoft Himalaya"},
      {u"Thaa", u"MV Boli", u"MV Boli"},
      {u"Deva", u"Mangal", u"Mangal"},
      {u"Telu", u"Gautami", u"Gautami"},
      {u"Taml", u"Latha", u"Latha"},
      {u"Syrc", u"Estrangelo Edessa", u"Estrangelo Edessa"},
      {u"Orya", u"Kalinga", u"Kalinga"},
      {u"Mlym", u"Kartika", u"Kartika"},
      {u"Laoo", u"DokChampa", u"DokChampa"},
      {u"Sinh", u"Iskoola Pota", u"Iskoola Pota"},
      {u"Mong", u"Mongolian Baiti", u"Mongolian Baiti"},
      {u"Viet", u"Arial", u"Times New Roman"},
      {u"Uigh", u"Microsoft Uighur", u"Microsoft Uighur"},
      {u"Geor", u"Sylfaen", u"Sylfaen"}}},
};

} // namespace sarvex
