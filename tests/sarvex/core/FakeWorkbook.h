#pragma once
// A small in-memory workbook for the value types' tests: the default palette, a theme colour
// scheme, a font table and a few sheet names.
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex::test {

class TFakeWorkbook : public TExcelFile {
public:
  TFakeWorkbook() {
    for (uint32_t rgb : DefaultColorPalette) Palette.push_back(TUIColor::FromArgb(0xFF000000u | rgb));
    // The scheme of the default Office theme.
    const uint32_t scheme[] = {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A, 0x4472C4, 0xED7D31,
                               0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};
    for (uint32_t rgb : scheme) Theme.push_back(TDrawingColor::FromColor(TUIColor::FromArgb(0xFF000000u | rgb)));
  }

  std::vector<TUIColor> Palette;
  int32_t PaletteVersion = 0;
  std::vector<TDrawingColor> Theme;
  std::vector<TVevFont> Fonts;
  TVevFont DefaultFont = TVevFont::Create(u"Calibri", 220, TExcelColor::FromTheme(TThemeColor::dk1), TVevFontStyles::None,
                                          TVevUnderline::None, 2, 0, TFontScheme::Minor);
  // Theme fonts by scheme (none, minor, major); tests of the theme values set them.
  TCoreThemeFont* ThemeFonts[3] = {nullptr, nullptr, nullptr};
  std::vector<std::u16string> Sheets{u"Sheet1", u"Data"};
  bool Dates1904 = false;
  int32_t NearestCalls = 0;

  void SetPaletteEntry(int32_t index, TUIColor color) {
    Palette.at(static_cast<size_t>(index - 1)) = color;
    ++PaletteVersion;
  }

  int32_t Get_SheetCount() override { return static_cast<int32_t>(Sheets.size()); }
  bool Get_HideZeroValues() override { return false; }
  bool Get_RecommendReadOnly() override { return false; }
  bool Get_HasWorkbookPassword() override { return false; }
  bool Get_HasSharedWorkbookPassword() override { return false; }
  bool Get_OptionsDates1904() override { return Dates1904; }
  std::u16string GetSheetName(int32_t sheet) override { return Sheets.at(static_cast<size_t>(sheet - 1)); }
  int32_t GetSheetIndex(std::u16string_view sheetName, bool raiseWhenMissing) override {
    for (size_t i = 0; i < Sheets.size(); ++i)
      if (Sheets[i] == sheetName) return static_cast<int32_t>(i + 1);
    if (raiseWhenMissing) throw std::out_of_range("Sheet does not exist");
    return -1;
  }
  TExcelFile* GetSupportingFile(std::u16string_view) override { return nullptr; }
  TVevFont GetFont(int32_t fontIndex) override { return Fonts.at(static_cast<size_t>(fontIndex)); }
  int32_t AddFont(const TVevFont& font) override {
    for (size_t i = 0; i < Fonts.size(); ++i)
      if (Fonts[i] == font) return static_cast<int32_t>(i);
    Fonts.push_back(font);
    return static_cast<int32_t>(Fonts.size() - 1);
  }
  TVevFont GetDefaultFont() override { return DefaultFont; }
  TCoreThemeFont* GetThemeFont(TFontScheme scheme) override {
    const auto i = static_cast<int32_t>(scheme);
    return i >= 0 && i < 3 ? ThemeFonts[i] : nullptr;
  }
  TUIColor GetColorPalette(int32_t index) override { return Palette.at(static_cast<size_t>(index - 1)); }
  int32_t NearestColorIndex(TUIColor color) override {
    ++NearestCalls;
    std::vector<TLabColor> lab(Palette.begin(), Palette.end());
    return NearestLabIndex(lab, TLabColor(color));
  }
  int32_t GetColorPaletteVersion() override { return PaletteVersion; }
  TDrawingColor GetColorTheme(TThemeColor theme) override {
    const auto slot = static_cast<int32_t>(theme);
    if (slot < 0 || slot > 11 || static_cast<size_t>(slot) >= Theme.size())
      TVevMessages::ThrowException(VevErr::ColorNotEnumMember, {u"Theme"});
    return Theme[static_cast<size_t>(slot)];
  }
};

} // namespace sarvex::test
