#pragma once
// The abstract workbook API through which callers create, fill, read and save workbooks. The
// value types of the library ask a workbook for a few answers (palette, theme colours, fonts,
// sheet names, date system, protection state) through the operations declared here.
#include <cstdint>
#include <string>
#include <string_view>

#include "sarvex/core/CoreThemeFont.h"
#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/UIColor.h"
#include "sarvex/core/VevFont.h"

namespace sarvex {

class TCoreExcelFile : public TSarvexObject {};

// Sheets and palette entries are 1-based.
class TExcelFile : public TCoreExcelFile {
public:
  // Entries of the indexed colour palette.
  static constexpr int32_t ColorPaletteCount = 56;
  ~TExcelFile() override;
  int32_t Get_ColorPaletteCount() const { return ColorPaletteCount; }

  // Sheets and sheet view
  virtual int32_t Get_SheetCount() = 0;
  // The active sheet hides zero values.
  virtual bool Get_HideZeroValues() = 0;

  // Protection
  virtual bool Get_RecommendReadOnly() = 0;
  virtual bool Get_HasWorkbookPassword() = 0;
  virtual bool Get_HasSharedWorkbookPassword() = 0;

  // Workbook options: dates counted in the 1904 system.
  virtual bool Get_OptionsDates1904() = 0;

  // Sheets
  virtual std::u16string GetSheetName(int32_t sheet) = 0;
  // 1-based index of the sheet with that name; when there is none, raises "Sheet does not
  // exist" if raiseWhenMissing, else returns -1.
  virtual int32_t GetSheetIndex(std::u16string_view sheetName, bool raiseWhenMissing) = 0;
  // The linked workbook of that file name in this file's workspace, or null.
  virtual TExcelFile* GetSupportingFile(std::u16string_view fileName) = 0;

  // Fonts: the font at an index of the font table, and the index of an equal font, appended
  // when the table has none.
  virtual TVevFont GetFont(int32_t fontIndex) = 0;
  virtual int32_t AddFont(const TVevFont& font) = 0;
  // The font of the Normal style.
  virtual TVevFont GetDefaultFont() = 0;

  // Colours and themes
  // Palette entry 1..ColorPaletteCount.
  virtual TUIColor GetColorPalette(int32_t index) = 0;
  // 1-based index of the palette entry nearest to an ARGB colour.
  virtual int32_t NearestColorIndex(TUIColor color) = 0;
  // Changes whenever the palette changes; 0 while the workbook has no palette of its own.
  virtual int32_t GetColorPaletteVersion() = 0;
  // A copy of the theme's definition of a slot; a slot outside the scheme raises.
  virtual TDrawingColor GetColorTheme(TThemeColor theme) = 0;
  // The theme's major or minor font (owned by the workbook); null for any other scheme.
  virtual TCoreThemeFont* GetThemeFont(TFontScheme scheme) = 0;
};

} // namespace sarvex
