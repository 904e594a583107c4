#pragma once
// Measuring cell text for automatic row heights and column widths: the height a cell's text needs
// in twips and the width in 1/256 of the default font's digit width, from the cell format's font
// (measured through fontconfig and FreeType, the digit width when no font can be found), its
// wrapping, rotation and indentation. Merged areas that need more room than their rows or columns
// give are collected for the caller instead of sizing a single row or column.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "sarvex/core/RichString.h"
#include "sarvex/core/VevFont.h"
#include "sarvex/core/VevFormat.h"
#include "sarvex/core/XlsCellRange.h"

namespace sarvex {

class TExcelFile;
class TPlatformFont;
class TSheet;

// How merged areas that need more room grow: 0 not at all, 1 the last row or column, 2..5 the
// 2nd..5th from the end, 6 the first, 7..10 the 2nd..5th from the start, 11 all evenly.
namespace TAutofitMerged {
inline constexpr int32_t None = 0;
inline constexpr int32_t OnLastCell = 1;
inline constexpr int32_t OnFirstCell = 6;
inline constexpr int32_t Balanced = 11;
} // namespace TAutofitMerged

// The adjustments of a fit: the measured size times Adjustment (1, or below 0, leaves it),
// plus AdjustmentFixed, then at most MaxSize (0: no maximum) and at least MinSize; a negative
// bound stands for the current size. MergedMode is one of TAutofitMerged.
struct TAutofitOptions {
  double Adjustment = 1;
  int32_t AdjustmentFixed = 0;
  int32_t MinSize = 0;
  int32_t MaxSize = 0;
  int32_t MergedMode = TAutofitMerged::None;
};

// A merged area (1-based) and the size it needs: twips for rows, column-width units for columns.
struct TMultipleCellAutofit {
  TXlsCellRange Range;
  int32_t NeededSize = 0;
};
using TMultipleCellAutofitList = std::vector<TMultipleCellAutofit>;

// What both calculators share: the sheet, the fonts met so far and text measuring.
class TCellTextMeasure {
public:
  // sheetIndex is 1-based; workbook answers formats, fonts and the widths of columns.
  TCellTextMeasure(TExcelFile& workbook, TSheet& sheet, int32_t sheetIndex);
  ~TCellTextMeasure();
  TCellTextMeasure(const TCellTextMeasure&) = delete;
  TCellTextMeasure& operator=(const TCellTextMeasure&) = delete;

protected:
  // The merged area holding the 0-based cell, or the cell itself.
  TXlsCellRange MergedBounds(int32_t row, int32_t col) const;
  // The width of text[first, last) on screen in pixels at 96 dpi (glyphs hinted to whole pixels,
  // as the text is shown), each character in the font of its run.
  double TextWidth(const TRichString& text, const TVevFont& cellFont, size_t first, size_t last);
  // The widest line (lines end at line breaks) in pixels.
  double WidestLine(const TRichString& text, const TVevFont& cellFont);
  // The number of lines the text takes when it wraps within width pixels.
  int32_t WrappedLines(const TRichString& text, const TVevFont& cellFont, double width);
  // The height of one line in twips: the tallest font of the text.
  int32_t LineHeight(const TRichString& text, const TVevFont& cellFont) const;
  // The pixels of width of the 0-based columns (hidden ones count 0).
  double ColumnsWidth(int32_t col1, int32_t col2) const;
  double IndentPixels(const TVevFormat& format) const;
  // Pixels per column-width unit.
  double PixelsPerUnit() const { return FDigitWidth / 256.0; }
  TVevFormat Format(int32_t xf) const;

  TExcelFile& FWorkbook;
  TSheet& FSheet;
  int32_t FSheetIndex;

private:
  const TVevFont& FontAt(const TRichString& text, const TVevFont& cellFont, size_t index) const;
  double CharWidth(const TVevFont& font, char16_t c);
  TPlatformFont* PlatformFont(const TVevFont& font);

  double FDigitWidth;
  int32_t FDefaultSize20;
  std::vector<TXlsCellRange> FMerged;
  // Fonts by name, style and size; a null entry: the platform has no font at all.
  std::map<std::tuple<std::u16string, int32_t, int32_t>, std::unique_ptr<TPlatformFont>> FFonts;
};

class TRowHeightCalc : public TCellTextMeasure {
public:
  using TCellTextMeasure::TCellTextMeasure;
  // The twips the text of the cell (1-based row and column; column -1: an empty row in its own
  // format) needs. A cell of a merged area over several rows adds the area to autofitList and
  // needs nothing of its row; the other cells of a merged area need nothing.
  int32_t CalcCellHeight(int32_t row, int32_t col, const TRichString& text, int32_t xf,
                         TMultipleCellAutofitList& autofitList);
};

class TColWidthCalc : public TCellTextMeasure {
public:
  using TCellTextMeasure::TCellTextMeasure;
  // The column-width units the text of the cell (1-based) needs, margins included; merged areas
  // over several columns go to autofitList as for rows.
  int32_t CalcCellWidth(int32_t row, int32_t col, const TRichString& text, int32_t xf,
                        TMultipleCellAutofitList& autofitList);
};

} // namespace sarvex
