/*
 * Estimates how much height or width the text of one cell needs. The constructor fixes the digit
 * width and default font size that later conversions rest on, and copies the sheet's merged areas,
 * so merges made afterwards are not seen. Each calculation resolves the cell's format and font,
 * lets only the top left cell of a merged area count, measures the text by its rotation and rounds
 * up. The result is returned, or added to the caller's list when the area spans several rows or
 * columns in the direction measured. Fonts met while measuring stay cached for later cells.
 */
#include "sarvex/workbook/AutofitCalc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/workbook/ExcelMetrics.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/Sheet.h"

namespace sarvex {

namespace {

// Pixels a cell keeps free beside its text, and per indentation level.
constexpr double CellMarginPixels = 5;
constexpr int32_t IndentDigits = 3;
// Twips per pixel at 96 dpi.
constexpr double TwipsPerPixel = 15;
// This rotation value means stacked characters, not an angle, so both calculators test for it
// before they call Angle.
constexpr uint8_t VerticalText = 255;

bool IsLineBreak(char16_t c) { return c == u'\n' || c == u'\r'; }

// The angle of rotated text in radians (0..90 degrees up or down), 0 for none or vertical text.
double Angle(uint8_t rotation) {
  // Values 91 to 180 are the other direction and fold back to 1 to 90, so 135 gives 45 degrees;
  // the space needed is the same either way.
  if (rotation == 0 || rotation > 180) return 0;
  const int32_t degrees = rotation <= 90 ? rotation : rotation - 90;
  return degrees * std::numbers::pi / 180;
}

int32_t Clamp(double value) {
  // Written as a negation so that NaN also ends up as 0.
  if (!(value > 0)) return 0;
  // The cap comes before the cast, since converting a double beyond the int range is undefined.
  // Fractions round up: 12.1 gives 13.
  return value > 1e9 ? 1000000000 : static_cast<int32_t>(std::ceil(value));
}

} // namespace

TCellTextMeasure::TCellTextMeasure(TExcelFile& workbook, TSheet& sheet, int32_t sheetIndex)
    : FWorkbook(workbook), FSheet(sheet), FSheetIndex(sheetIndex), FMerged(sheet.MergedAreas()) {
  RowColSize sizes(100, 1.0, 1.0, &sheet);
  FDigitWidth = TExcelMetrics::GetFont0Width(sizes);
  // At least 1, because CharWidth divides by it.
  FDefaultSize20 = std::max(1, sizes.GetDefaultFont().Size20);
}

TCellTextMeasure::~TCellTextMeasure() = default;

TXlsCellRange TCellTextMeasure::MergedBounds(int32_t row, int32_t col) const {
  for (const TXlsCellRange& area : FMerged)
    if (row >= area.Top && row <= area.Bottom && col >= area.Left && col <= area.Right) return area;
  return TXlsCellRange(row, col, row, col);
}

TVevFormat TCellTextMeasure::Format(int32_t xf) const { return FWorkbook.GetFormat(std::max(xf, 0)); }

TPlatformFont* TCellTextMeasure::PlatformFont(const TVevFont& font) {
  // Size20 is in twentieths of a point, so 220 asks for an 11 point font below.
  const auto key = std::make_tuple(font.Name, static_cast<int32_t>(TExcelFont::ConvertFontStyle(font)), font.Size20);
  auto found = FFonts.find(key);
  // A null font is stored too, so a failed lookup is not repeated for every character.
  if (found == FFonts.end())
    found = FFonts.emplace(key, TExcelFont::CreateFont(font.Name, TExcelFont::ConvertFontStyle(font), font.Size20 / 20.0))
                .first;
  return found->second.get();
}

// The last run starting at or before index wins, which relies on runs sorted by first character. A
// run without a font leaves the previous choice in place. The reference points into text or
// cellFont and lives no longer than they do.
const TVevFont& TCellTextMeasure::FontAt(const TRichString& text, const TVevFont& cellFont, size_t index) const {
  const TVevFont* font = &cellFont;
  for (const TRTFRun& run : text.GetRuns()) {
    if (run.FirstChar < 0 || static_cast<size_t>(run.FirstChar) > index) break;
    if (run.Font.HasValue()) font = &run.Font;
  }
  return *font;
}

double TCellTextMeasure::CharWidth(const TVevFont& font, char16_t c) {
  if (TPlatformFont* platform = PlatformFont(font)) return platform->ScreenTextWidth(std::u16string_view(&c, 1), 96);
  // No font service: every character as wide as a digit of the font's size.
  return FDigitWidth * font.Size20 / FDefaultSize20;
}

double TCellTextMeasure::TextWidth(const TRichString& text, const TVevFont& cellFont, size_t first, size_t last) {
  const std::u16string& value = text.Value();
  last = std::min(last, value.size());
  // Text in a single font is measured as one string; with runs, or without a platform font, the
  // widths of single characters are added up.
  if (text.Get_RTFRunCount() == 0) {
    if (first >= last) return 0;
    if (TPlatformFont* platform = PlatformFont(cellFont))
      return platform->ScreenTextWidth(std::u16string_view(value).substr(first, last - first), 96);
  }
  double width = 0;
  for (size_t i = first; i < last; ++i) width += CharWidth(FontAt(text, cellFont, i), value[i]);
  return width;
}

double TCellTextMeasure::WidestLine(const TRichString& text, const TVevFont& cellFont) {
  const std::u16string& value = text.Value();
  double widest = 0;
  size_t start = 0;
  // Running one step past the end closes the last line. The empty line between \r and \n has width
  // 0 and cannot change the maximum.
  for (size_t i = 0; i <= value.size(); ++i)
    if (i == value.size() || IsLineBreak(value[i])) {
      widest = std::max(widest, TextWidth(text, cellFont, start, i));
      start = i + 1;
    }
  return widest;
}

int32_t TCellTextMeasure::WrappedLines(const TRichString& text, const TVevFont& cellFont, double width) {
  const std::u16string& value = text.Value();
  int32_t lines = 0;
  size_t start = 0;
  for (size_t end = 0; end <= value.size(); ++end) {
    // Each break, and the end of the text, closes a paragraph. An empty one still counts as a
    // line, so "a\n" takes two.
    if (end < value.size() && !IsLineBreak(value[end])) continue;
    // One paragraph: words are added while the line still fits; a word wider than the cell
    // takes a line of its own.
    ++lines;
    double used = 0;
    size_t word = start;
    while (word < end) {
      size_t next = word;
      while (next < end && value[next] != u' ') ++next;
      const double w = TextWidth(text, cellFont, word, next);
      const double space = next < end ? TextWidth(text, cellFont, next, next + 1) : 0;
      // The space after the new word is left out of the test. With width 50, words of 20 and
      // spaces of 3, two words use 46 and the third starts a new line. The test for used keeps an
      // overlong first word from adding an empty line before it.
      if (used > 0 && used + w > width) {
        ++lines;
        used = 0;
      }
      used += w + space;
      word = next + 1;
    }
    // Skips the \n of a \r\n pair, which would otherwise count as a second break.
    if (end < value.size() && value[end] == u'\r' && end + 1 < value.size() && value[end + 1] == u'\n') ++end;
    start = end + 1;
  }
  return std::max(lines, 1);
}

int32_t TCellTextMeasure::LineHeight(const TRichString& text, const TVevFont& cellFont) const {
  // The cell font sets the minimum, even if runs cover the whole text. The value is used as twips:
  // CalcCellWidth divides it by TwipsPerPixel.
  int32_t height = TExcelMetrics::GetRowHeightInPixels(cellFont);
  for (const TRTFRun& run : text.GetRuns())
    if (run.Font.HasValue()) height = std::max(height, TExcelMetrics::GetRowHeightInPixels(run.Font));
  return height;
}

double TCellTextMeasure::IndentPixels(const TVevFormat& format) const {
  // With a digit 7 pixels wide, level 2 takes 2 * 3 * 7 = 42 pixels.
  return format.Indent * IndentDigits * FDigitWidth;
}

double TCellTextMeasure::ColumnsWidth(int32_t col1, int32_t col2) const {
  double units = 0;
  for (int32_t c = col1; c <= col2; ++c) units += FSheet.GetColWidth(c, true);
  return units * PixelsPerUnit();
}

int32_t TRowHeightCalc::CalcCellHeight(int32_t row, int32_t col, const TRichString& text, int32_t xf,
                                       TMultipleCellAutofitList& autofitList) {
  const TVevFormat format = Format(xf);
  const TVevFont& font = format.Font.HasValue() ? format.Font : FWorkbook.GetDefaultFont();
  const int32_t lineHeight = LineHeight(text, font);
  // An empty cell still needs one line of its font, and this returns before the merged area
  // lookup, which needs a real column.
  if (col < 0 || text.Value().empty()) return lineHeight;

  const TXlsCellRange area = MergedBounds(row - 1, col - 1);
  if (area.Top != row - 1 || area.Left != col - 1) return 0; // hidden under a merged area
  // The first line carries the row's padding once; each further line adds its bare height.
  const int32_t padding = 5;
  double height;
  if (format.Rotation == VerticalText) {
    int32_t characters = 0;
    for (char16_t c : text.Value())
      if (!IsLineBreak(c)) ++characters;
    // A line height of 300 and three characters give 295 * 3 + 5 = 890.
    height = static_cast<double>(lineHeight - padding) * std::max(characters, 1) + padding;
  } else {
    int32_t lines = 1;
    // Line breaks count even without WrapText; the huge width below then leaves them as the only
    // cause of new lines. Rotated text is taken as unwrapped.
    const bool wraps = format.WrapText || text.Value().find_first_of(u"\r\n") != std::u16string::npos;
    const double angle = Angle(format.Rotation);
    if (wraps && angle == 0) {
      const double available = ColumnsWidth(area.Left, area.Right) - CellMarginPixels - IndentPixels(format);
      lines = format.WrapText ? WrappedLines(text, font, std::max(available, 1.0))
                              : WrappedLines(text, font, 1e12);
    }
    height = static_cast<double>(lineHeight - padding) * lines + padding;
    // Height of the turned text box: 100 pixels of text and 300 twips at 30 degrees give 750 +
    // 259.8, rounded up to 1010.
    if (angle != 0) height = WidestLine(text, font) * TwipsPerPixel * std::sin(angle) + height * std::cos(angle);
  }
  const int32_t needed = Clamp(height);
  // Only areas over several rows are deferred; one merged across columns alone sizes its row as
  // usual.
  if (area.Bottom > area.Top) {
    // Areas are 0-based inside the class, while the caller's list is 1-based.
    autofitList.push_back({TXlsCellRange(area.Top + 1, area.Left + 1, area.Bottom + 1, area.Right + 1), needed});
    return 0;
  }
  return needed;
}

int32_t TColWidthCalc::CalcCellWidth(int32_t row, int32_t col, const TRichString& text, int32_t xf,
                                     TMultipleCellAutofitList& autofitList) {
  if (text.Value().empty()) return 0;
  const TXlsCellRange area = MergedBounds(row - 1, col - 1);
  if (area.Top != row - 1 || area.Left != col - 1) return 0;
  const TVevFormat format = Format(xf);
  const TVevFont& font = format.Font.HasValue() ? format.Font : FWorkbook.GetDefaultFont();
  double pixels;
  if (format.Rotation == VerticalText) {
    pixels = 0;
    // Stacked text is as wide as its widest single character.
    for (size_t i = 0; i < text.Value().size(); ++i) pixels = std::max(pixels, TextWidth(text, font, i, i + 1));
  } else {
    // WrapText plays no part here: the column is sized for the longest line between breaks.
    pixels = WidestLine(text, font);
    const double angle = Angle(format.Rotation);
    // The line height is turned from twips into pixels before it joins the width.
    if (angle != 0) pixels = pixels * std::cos(angle) + LineHeight(text, font) / TwipsPerPixel * std::sin(angle);
  }
  pixels += CellMarginPixels + IndentPixels(format);
  // With a 7 pixel digit, 70 pixels become 70 * 256 / 7 = 2560 units.
  const int32_t needed = Clamp(pixels / PixelsPerUnit());
  if (area.Right > area.Left) {
    autofitList.push_back({TXlsCellRange(area.Top + 1, area.Left + 1, area.Bottom + 1, area.Right + 1), needed});
    return 0;
  }
  return needed;
}

} // namespace sarvex
